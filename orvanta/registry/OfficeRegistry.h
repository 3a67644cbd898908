#pragma once

#include "data/NamedQuery.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orv {

class DataCon;

// One row of offices.
struct Office {
    int officeid = 0;
    QString name;      // off_name
    QString shortName; // off_short
    QString address;   // off_address
    QString contact;   // off_contact
    QString barangay;  // off_barangay
    QString citymun;   // off_citymun
    QString province;  // off_province
    QString zipcode;   // off_zipcode
};

// One terminal row of zkteco_devices with its office's name.
struct TerminalAddress {
    QString officeName;
    QString address;
    int port = 4370;
    int machineNumber = 1;
    int officeid = 0;
};

// The offices and their terminals: the one place where an office is found
// by what a person typed or picked.
//
// An office answers to its name and to its short name, compared as whole
// texts with blanks at either end and letter case ignored; "%" and "_" are
// plain characters. A name that two offices answer to is refused, naming
// both, instead of taking one of them (or both) silently.
class OfficeRegistry {
public:
    explicit OfficeRegistry(DataCon& db) : m_db(db) {}

    // The office that answers to name; nullopt when none does. Throws
    // UserError when several do.
    std::optional<Office> lookup(const QString& name);
    // The same; no office is a UserError too ("There is no office named ...").
    Office find(const QString& name);
    std::optional<Office> byId(int officeid);
    // Every office, by name.
    std::vector<Office> offices();

    // Every terminal row with its office, by office name.
    std::vector<TerminalAddress> terminals();
    // The terminal rows of one office.
    std::vector<TerminalAddress> terminalsOf(int officeid);
    // The office names of the terminal rows, by name: the device lists of
    // the terminal screens.
    QStringList terminalOfficeNames();
    // The first terminal row of the office that answers to name; nullopt
    // when that office has none. Throws UserError for an unknown or
    // ambiguous name.
    std::optional<TerminalAddress> terminalOf(const QString& name);

    // The office frame's list: offices whose name or short name matches
    // :value (a pattern).
    static const NamedQuery& officeList();

private:
    DataCon& m_db;
};

} // namespace orv
