#pragma once

#include "PersonName.h"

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

    // The import dialog's list: register rows whose last or first name
    // matches :value (a pattern).
    static const NamedQuery& EmpImpList();

private:
    DataCon& m_db;
};

} // namespace orv
