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

// The choices of the office frame's three address lists (spec_locations),
// each sorted and without repeats.
struct AddressChoices {
    QStringList barangays;
    QStringList citymuns;
    QStringList provinces;
};

// What an office frame's save did.
struct OfficeSave {
    enum class Outcome {
        Blank,     // the name or the short name is blank: nothing was done
        Duplicate, // another office has that name or short name: nothing was stored
        Saved,
    };
    Outcome outcome = Outcome::Blank;
    int officeid = 0; // the office stored
};

// The rows that refer to an office.
struct OfficeReferences {
    int users = 0;     // end_user accounts
    int persons = 0;   // bioemp_profile rows
    int terminals = 0; // zkteco_devices rows
    bool any() const { return users + persons + terminals > 0; }
    // "2 user accounts, 15 registered persons and 1 terminal" (the kinds present).
    QString described() const;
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

    // The office frame's save. A new office stores every value trimmed; an
    // update (typed.officeid) trims only the four address fields, as the
    // frame always has. Street, barangay, city or municipality and province
    // get initial capitals (the database's initcap). The duplicate test (the
    // name or the short name of another office, letter case and blanks at
    // either end ignored) and the write are one transaction, and the
    // database's unique indexes refuse the second of two workstations that
    // save one name at the same moment: both come back as Duplicate. Throws
    // UserError when the office being updated no longer exists.
    OfficeSave insert(const Office& typed);
    OfficeSave update(const Office& typed);

    // The rows that refer to the office.
    OfficeReferences references(int officeid);
    // Removes an office that nothing refers to. Throws UserError, saying why,
    // for the office of the logged-in user (loggedInOffice), an office that a
    // user account, a registered person or a terminal refers to (with how many
    // of each), or an office that is gone. The count and the delete are one
    // transaction that holds off new references meanwhile.
    void remove(int officeid, int loggedInOffice);
    // The same test without removing (before the confirmation): the office's
    // name when it may be removed, else the UserError remove() would throw.
    QString checkRemovable(int officeid, int loggedInOffice);

    // A terminal row as typed: the address (an IPv4 address or a host name;
    // blanks at either end dropped), the port (1 to 65535) and the machine
    // number (1 to 255). Throws UserError naming what is wrong.
    static TerminalAddress parseTerminal(const QString& address, const QString& port,
                                         const QString& machineNumber);
    // The same checks on a row already in numbers.
    static void validateTerminal(const TerminalAddress& terminal);
    // Adds the terminal row of terminal.officeid. An office has at most one
    // terminal row (every terminal screen picks the terminal by the office):
    // a second is a UserError, also when two workstations add one at once.
    void addTerminal(const TerminalAddress& terminal);
    // Replaces the terminal row of officeid by terminal (which may belong to
    // another office: the terminal moves there, if that office has none).
    void updateTerminal(int officeid, const TerminalAddress& terminal);
    // Removes the terminal row of officeid; UserError when it has none.
    void removeTerminal(int officeid);

    // The office frame's address lists.
    AddressChoices addressChoices();

    // The office frame's list: offices whose name or short name matches
    // :value (a pattern).
    static const NamedQuery& officeList();

private:
    DataCon& m_db;
};

} // namespace orv
