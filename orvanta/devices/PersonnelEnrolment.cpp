/*
 * Keeps the personnel frame's work apart from its widgets. It covers the payroll search and
 * connection, the checks and insert behind Save, bio ID lookups in the register, and the terminal
 * steps of enrolment, punch count and clock setting. Register methods use the DataCon given at
 * construction through a new PersonnelRegister on each call. Each static terminal method first
 * connects through connectTo, so it needs no earlier connect, and throws UserError with the
 * terminal's last error when a step fails.
 */
#include "PersonnelEnrolment.h"

#include "Terminal.h"
#include "data/DataCon.h"
#include "data/Errors.h"
#include "registry/PersonnelRegister.h"

namespace orv {

namespace {

// The shared first step of the terminal methods: a failed connect becomes a UserError naming the
// office, with the terminal's own error text on a second line.
void connectTo(Terminal& terminal, const TerminalAddress& address) {
    if (!terminal.Connect_Net(address.address, address.port))
        throw UserError(QStringLiteral("Unable to connect on %1 device.\n%2")
                            .arg(address.officeName, terminal.lastError()));
}

} // namespace

const NamedQuery& PersonnelEnrolment::employeeSearch() {
    // Built once on first use and shared by every later call; the same :value pattern is matched
    // against both the last and the first name.
    static const NamedQuery query(
        QStringLiteral("EmployeeSearch"),
        {QStringLiteral(
            "SELECT jo_employeeid, employee_lname,employee_fname,employee_mname,employee_ext from "
            "jo_emplyee WHERE employee_lname ilike :value or employee_fname ilike :value")});
    return query;
}

QueryResult PersonnelEnrolment::searchEmployees(DataCon& payroll, const QString& typed) {
    // A '%' is appended so the typed text matches as a prefix: typing "gar" binds "gar%", which
    // ilike matches in either name column without regard to case.
    return employeeSearch().run(payroll, SqlParams().bind(QStringLiteral("value"), typed + QLatin1Char('%')));
}

ConnectionSettings PersonnelEnrolment::payrollDefaults(const ConnectionSettings& main) {
    return main.payroll();
}

std::unique_ptr<DataCon> PersonnelEnrolment::openPayroll(const ConnectionSettings& settings) {
    auto payroll = std::make_unique<DataCon>(settings);
    try {
        // A ConnectionError is rethrown with a sentence saying the payroll side failed, so the
        // user can tell it apart from a failure of the program's own database.
        payroll->connect();
    } catch (const ConnectionError& e) {
        throw ConnectionError(QStringLiteral("The payroll database could not be reached. %1").arg(e.text()));
    }
    // The payroll system's own table: this is its database.
    payroll->query(QStringLiteral("Select * from end_users LIMIT 0"));
    return payroll;
}

// Example: last "LAST", first "FIRST" and an empty suffix give "LAST,FIRST ", trimmed to
// "LAST,FIRST"; with suffix "JR" the result is "LAST,FIRST JR".
QString PersonnelEnrolment::bioNameDisplay(const QString& last, const QString& first, const QString& suffix) {
    // No blank after the comma, no middle name; a blank left by an empty
    // suffix is not kept.
    return (last + QLatin1Char(',') + first + QLatin1Char(' ') + suffix).trimmed();
}

QString PersonnelEnrolment::nextFreeBioId(const QString& status) {
    const std::optional<int> next = PersonnelRegister(m_db).nextFreeBioId(status);
    // An empty optional from the register becomes an empty string, which callers treat as nothing
    // to suggest.
    return next ? QString::number(*next) : QString();
}

bool PersonnelEnrolment::isTaken(const QString& bioid) {
    const std::optional<int> id = parseBioId(bioid);
    // Text that parseBioId rejects, empty text included, is never reported as taken; only a parsed
    // number is looked up.
    return id && PersonnelRegister(m_db).bioIdHolder(*id).has_value();
}

qint64 PersonnelEnrolment::save(const PersonnelForm& f) {
    // The payroll pick is checked first and on its own, so its longer instructions are not folded
    // into the list of missing fields.
    if (!f.employeeid)
        throw UserError(
            QStringLiteral("Please pick the employee from the payroll database first: \"Connect to "
                           "other data source\", search by name and double-click the employee."));
    // Collects every blank field so that one message names them all in form order: with office and
    // status empty the user sees "Please fill in: Office, Status."
    QStringList missing;
    if (!f.officeid)
        missing << QStringLiteral("Office");
    if (f.status.trimmed().isEmpty())
        missing << QStringLiteral("Status");
    if (f.name.first.trimmed().isEmpty())
        missing << QStringLiteral("Firstname");
    if (f.name.last.trimmed().isEmpty())
        missing << QStringLiteral("Lastname");
    if (f.bioid.trimmed().isEmpty())
        missing << QStringLiteral("BIO ID");
    if (f.displayName.trimmed().isEmpty())
        missing << QStringLiteral("Bio name display");
    if (!missing.isEmpty())
        throw UserError(QStringLiteral("Please fill in: %1.").arg(missing.join(QStringLiteral(", "))));
    // Runs only once nothing is blank, so a blank bio ID is reported as missing rather than as
    // malformed.
    if (!parseBioId(f.bioid))
        throw UserError(QStringLiteral("The bio ID must be a whole number of digits only (at most nine)."));
    PersonnelEntry e;
    e.employeeid = *f.employeeid;
    e.bioid = f.bioid.trimmed();
    e.displayName = f.displayName.trimmed();
    e.name = f.name;
    e.officeid = *f.officeid;
    e.status = f.status.trimmed();
    return PersonnelRegister(m_db).insert(e);
}

void PersonnelEnrolment::enrol(Terminal& terminal, const TerminalAddress& address, int bioId, int finger,
                               const QString& name) {
    connectTo(terminal, address);
    // The bio ID as decimal text identifies the user on the terminal, both for the enrolment and
    // for the user record.
    const QString enrol = QString::number(bioId);
    if (!terminal.StartEnrollEx(enrol, finger, 1))
        throw UserError(
            QStringLiteral("The terminal did not start the enrolment: %1").arg(terminal.lastError()));
    if (!terminal.SSR_SetUserInfo(address.machineNumber, enrol, name, QString(), 0, true))
        throw UserError(
            QStringLiteral("The terminal did not store the user %1: %2").arg(enrol, terminal.lastError()));
}

int PersonnelEnrolment::countPunches(Terminal& terminal, const TerminalAddress& address) {
    connectTo(terminal, address);
    // The log must be read into the terminal object before GeneralLogCount can report it.
    if (!terminal.ReadGeneralLogData(address.machineNumber))
        throw UserError(
            QStringLiteral("The terminal's punches could not be read: %1").arg(terminal.lastError()));
    return terminal.GeneralLogCount();
}

void PersonnelEnrolment::setDeviceTime(Terminal& terminal, const TerminalAddress& address) {
    connectTo(terminal, address);
    if (!terminal.SetDeviceTime(address.machineNumber))
        throw UserError(QStringLiteral("The terminal's clock was not set: %1").arg(terminal.lastError()));
}

} // namespace orv
