#pragma once

#include "PersonName.h"
#include "PersonTemplates.h"

#include "data/NamedQuery.h"
#include "dtr/DtrMonth.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace orv {

class DataCon;

// Someone whose punches make a time record: the payroll employee id that
// keys the record and one bio ID under which the person punches.
struct EnrolledEmployee {
    int employeeid = 0;
    int bioid = 0;
    QString name; // PersonName::listed(), for progress lines and notes
};

// The person who verifies an employee's time record, printed on it.
struct DtrVerifier {
    QString fullname;
    QString position;
    QString designation;
    bool operator==(const DtrVerifier&) const = default;
};

// An employee of the register as the time record shows them: the first
// register row of the employee id.
struct RegisteredEmployee {
    int employeeid = 0;
    int officeid = 0; // 0 when the row names no office
    PersonName name;
    DtrVerifier verifier;
};

// A new row of the register, as the personnel frame saves it.
struct PersonnelEntry {
    int employeeid = 0;  // the payroll employee (jo_emplyee.jo_employeeid)
    QString bioid;       // digits only
    QString displayName; // namess: "Bio name display"
    PersonName name;
    int officeid = 0;
    QString status; // emp_type: "Job Order" or "Permanent"
};

// One line of the register's list.
struct RegisterEntry {
    qint64 profileid = 0;
    QString bioid;
    PersonName name;
    QString office; // off_name; empty when the row names no office
    QString status;
    QList<int> fingers; // the finger slots with a stored template
    bool face = false;
    std::optional<int> fpVersion;
};

// The personnel register (bioemp_profile): the one owner of its rows.
//
// A bio ID is kept as text; only a whole number can match a punch. The
// table's generated column bio_number holds it as a number (null for any
// other text), so no statement casts the text: a row whose bio ID is not a
// number is left out of searches and named where a batch meets it.
class PersonnelRegister {
public:
    explicit PersonnelRegister(DataCon& db) : m_db(db) {}

    // The bio IDs an employee id has in the register (each once). Throws
    // UserError when it has none.
    std::vector<EnrolledEmployee> bioIdsOf(int employeeid);

    // Everyone registered (of one office, or of all) who punched in the
    // month, one entry per employee id and bio ID. Register rows without an
    // employee id, or whose bio ID is not a number, cannot make a record:
    // they are named in notes.
    std::vector<EnrolledEmployee> withPunchesIn(const DtrMonth& month, std::optional<int> officeid,
                                                QStringList* notes = nullptr);

    // One entry per employee id (its first register row), of one office or of
    // all, by name.
    std::vector<RegisteredEmployee> employees(std::optional<int> officeid);
    std::optional<RegisteredEmployee> employee(int employeeid);

    DtrVerifier verifier(int employeeid);
    // Writes the verifier into every register row of the employee, with its
    // audit entry (userid: end_userid of the logged-in user, empty before a
    // login). Throws UserError when the employee is not in the register.
    void saveVerifier(int employeeid, const DtrVerifier& verifier, const QString& userid);

    // Statuses of the register, in the order the personnel frame lists them.
    static QStringList statuses();

    // Stores a new person (with an empty terminal password, privilege 0 and
    // enabled, as the enrolment creates the user) and returns its
    // bioemp_profileid. Throws UserError when the bio ID is not a whole
    // number or another person holds it already.
    qint64 insert(const PersonnelEntry& entry);
    // The next free bio ID of a status: the first number above the highest
    // bio ID of that status that nobody (of any status) holds; nullopt when
    // nobody of the status is registered yet.
    std::optional<int> nextFreeBioId(const QString& status);
    // The person holding a bio ID (of any status), as listed; nullopt when
    // the bio ID is free.
    std::optional<QString> bioIdHolder(int bioId);

    // Stores what a terminal read back into every row of the bio ID:
    // templates, face (unless the terminal had no face support), the
    // fingerprint algorithm version, and the user as the enrolment created
    // it (empty password, privilege 0, enabled). One statement. Returns the
    // number of rows written.
    int storeTemplates(int bioId, const PersonTemplates& templates);

    // A row with its templates, as a terminal gets it.
    std::optional<TerminalPerson> person(qint64 profileid);
    // The (oldest) row of a bio ID.
    std::optional<TerminalPerson> personWithBioId(int bioId);
    // The people registered to an office, one per bio ID (its oldest row), by
    // bio ID. Rows whose bio ID is not a whole number cannot be written to a
    // terminal: they are named in notes.
    std::vector<TerminalPerson> peopleOf(int officeid, QStringList* notes = nullptr);

    // The register's rows (of one office, or all) by bio ID, without the
    // template texts.
    std::vector<RegisterEntry> list(std::optional<int> officeid);

private:
    DataCon& m_db;
};

} // namespace orv
