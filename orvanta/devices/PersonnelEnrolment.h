#pragma once

#include "data/ConnectionSettings.h"
#include "data/NamedQuery.h"
#include "data/QueryResult.h"
#include "registry/OfficeRegistry.h"
#include "registry/PersonName.h"

#include <QString>

#include <memory>
#include <optional>

namespace orv {

class DataCon;
class Terminal;

// What the personnel frame's boxes hold when "Save" is pressed.
struct PersonnelForm {
    std::optional<int> employeeid; // the payroll employee picked since the last "Next"
    QString bioid;
    QString displayName; // "Bio name display :"
    PersonName name;
    std::optional<int> officeid; // the office picked in "Office : "
    QString status;
};

// The logic of the personnel frame (TPersonnel_Frames): registering a
// payroll employee for the terminals and starting the enrolment of fingers.
// The read-back and "Trans" are TemplateTransfer's.
class PersonnelEnrolment {
public:
    explicit PersonnelEnrolment(DataCon& db) : m_db(db) {}

    // The frame's payroll employee search, on the payroll connection:
    // employees whose last or first name matches :value (a pattern).
    static const NamedQuery& employeeSearch();
    // Runs it for the typed text (a prefix, letter case ignored).
    static QueryResult searchEmployees(DataCon& payroll, const QString& typed);

    // The payroll connection as the frame's "Configuration" boxes first show
    // it: the server, user and password of the program's own connection, and
    // the payroll database ([Sql_config] PayrollDatabase, kestrelbook).
    static ConnectionSettings payrollDefaults(const ConnectionSettings& main);
    // Connects with these settings and checks that the payroll database
    // answers (its table end_users). Throws ConnectionError or UserError.
    static std::unique_ptr<DataCon> openPayroll(const ConnectionSettings& settings);

    // "Bio name display :": last name, a comma, first name, a blank, suffix.
    static QString bioNameDisplay(const QString& last, const QString& first, const QString& suffix);

    // The next free bio ID of the status, as text; empty when nobody of the
    // status is registered yet.
    QString nextFreeBioId(const QString& status);
    // Whether another person holds the typed bio ID (the red "taken" text).
    bool isTaken(const QString& bioid);

    // Save's checks and the insert: a payroll employee picked, the office,
    // status, first and last name, bio ID and bio name display given, a bio
    // ID of digits only that nobody holds. Throws UserError saying what is
    // missing or wrong; returns the new bioemp_profileid.
    qint64 save(const PersonnelForm& form);

    // Starts the enrolment of a finger (0-9, or 111) of the bio ID on the
    // terminal and creates its user there (empty password, privilege 0,
    // enabled): connect, StartEnrollEx, SSR_SetUserInfo. Throws UserError
    // when a step fails.
    static void enrol(Terminal& terminal, const TerminalAddress& address, int bioId, int finger,
                      const QString& name);
    // The number of punches in the terminal's log.
    static int countPunches(Terminal& terminal, const TerminalAddress& address);
    // Sets the terminal's clock to this workstation's time.
    static void setDeviceTime(Terminal& terminal, const TerminalAddress& address);

private:
    DataCon& m_db;
};

} // namespace orv
