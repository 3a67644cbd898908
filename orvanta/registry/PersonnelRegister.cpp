/*
 * Reads and writes bioemp_profile rows through DataCon: employees and their DTR verifier, the bio
 * IDs enrolled, new register rows, stored templates, and persons as a terminal gets them. Several
 * rows may share an employee id or a bio number. Each reader settles on the row with the lowest
 * bioemp_profileid, through enrolments(), DISTINCT ON, LIMIT 1 or min(), so every screen names the
 * same row. Steps that check and then write run in one m_db.transaction, and saveVerifier writes
 * its audit entry inside that same transaction. Rows whose bio_number is null are never returned;
 * when notes is given, they are named there instead.
 */
#include "PersonnelRegister.h"

#include "data/DataCon.h"
#include "data/Errors.h"
#include "dtr/AuditLog.h"

#include <map>

namespace orv {

namespace {

// These columns are shared by employees() and employee() so that employeeFrom finds the same
// names. They are prefixed with p., so both queries must alias the table as p.
const QString EmployeeColumns = QStringLiteral("p.employeeid, p.officeid, p.lname, p.fname, p.mname, "
                                               "p.suffixs, p.hfullname, p.hposition, p.hdesignation");

RegisteredEmployee employeeFrom(const QueryResult& r, int i) {
    return {r.toInt(i, "employeeid"),
            r.toInt(i, "officeid"),
            PersonName::from(r, i),
            {r.text(i, "hfullname"), r.text(i, "hposition"), r.text(i, "hdesignation")}};
}

// The result is the before and after text of the audit entry. An empty verifier gives " |  | ".
QString verifierText(const DtrVerifier& v) {
    return QStringList{v.fullname, v.position, v.designation}.join(QStringLiteral(" | "));
}

// Rows (bioemp_profileid, employeeid, bio_number, lname, fname, mname,
// suffixs) as one entry per employee id (none first) and bio ID; where
// several rows share both, the oldest names them.
struct Enrolment {
    qint64 profileid = 0;
    QString name;
};
using EnrolmentKey = std::pair<std::optional<int>, int>;

// std::map orders a nullopt employee id before every number, so rows with no employee id come
// first, and then each group is ordered by bio number. Within one key the lowest profile id wins
// whatever order the rows arrive in. For example, rows 7 and then 3 with one key leave entry 3,
// and rows 3 and then 7 also keep 3.
std::map<EnrolmentKey, Enrolment> enrolments(const QueryResult& rows) {
    std::map<EnrolmentKey, Enrolment> out;
    for (int i = 0; i < rows.rowCount(); ++i) {
        const EnrolmentKey key{rows.isNull(i, "employeeid") ? std::nullopt
                                                            : std::optional<int>(rows.toInt(i, "employeeid")),
                               rows.toInt(i, "bio_number")};
        const qint64 id = rows.toLongLong(i, "bioemp_profileid");
        const auto it = out.find(key);
        if (it != out.end() && it->second.profileid < id)
            continue;
        out[key] = {id, PersonName::from(rows, i).listed()};
    }
    return out;
}

} // namespace

// Returns one entry per distinct bio number of the employee, in ascending order. Finding none is a
// UserError, so a caller never gets an empty vector.
std::vector<EnrolledEmployee> PersonnelRegister::bioIdsOf(int employeeid) {
    const auto found = enrolments(m_db.query(
        QStringLiteral("SELECT bioemp_profileid, employeeid, bio_number, lname, fname, mname, suffixs "
                       "FROM bioemp_profile WHERE employeeid = $1 AND bio_number IS NOT NULL"),
        SqlParams().add(employeeid)));
    std::vector<EnrolledEmployee> out;
    for (const auto& [key, e] : found)
        out.push_back({employeeid, key.second, e.name});
    if (out.empty())
        throw UserError(
            QStringLiteral("Employee %1 has no bio ID in the personnel register.").arg(employeeid));
    return out;
}

// A null office parameter makes "$2::int IS NULL" true, which selects every office. The month
// window is half-open, from the first day up to but not including the first day of the next month,
// so the last day of the month is counted once. The query is unordered; enrolments() supplies the
// order.
std::vector<EnrolledEmployee>
PersonnelRegister::withPunchesIn(const DtrMonth& month, std::optional<int> officeid, QStringList* notes) {
    if (!month.isValid())
        throw UserError(QStringLiteral("Please select a month first."));
    const QVariant office = officeid ? QVariant(*officeid) : QVariant();
    // Unordered from the server (a sort there is costly with sorting switched
    // off for the planner); one entry per employee and bio ID, in order, here.
    const auto found = enrolments(m_db.query(
        QStringLiteral("SELECT p.bioemp_profileid, p.employeeid, p.bio_number, p.lname, p.fname, p.mname, "
                       "p.suffixs FROM bioemp_profile p WHERE ($2::int IS NULL OR p.officeid = $2::int) "
                       "AND EXISTS (SELECT 1 FROM attendance_read a WHERE a.bioid = p.bio_number "
                       "AND a.att_date >= $1::date AND a.att_date < $1::date + interval '1 month')"),
        SqlParams().add(month.first()).add(office)));
    std::vector<EnrolledEmployee> out;
    QStringList unlinked;
    for (const auto& [key, e] : found) {
        // A row with punches but no employee id cannot go into a time record. It is skipped here
        // and named in notes.
        if (!key.first) {
            unlinked << QStringLiteral("%1 (bio ID %2)").arg(e.name).arg(key.second);
            continue;
        }
        out.push_back({*key.first, key.second, e.name});
    }
    // With no notes the second query is not run at all.
    if (!notes)
        return out;
    if (!unlinked.isEmpty())
        *notes << QStringLiteral("Left out, as they have no employee id in the personnel register: %1.")
                      .arg(unlinked.join(QStringLiteral("; ")));
    // Rows with a null bio_number cannot match attendance_read.bioid, so this query lists every
    // such row of the office or offices, whether or not it has punches this month.
    const QueryResult odd =
        m_db.query(QStringLiteral("SELECT lname, fname, mname, suffixs, bioid FROM bioemp_profile "
                                  "WHERE bio_number IS NULL AND ($1::int IS NULL OR officeid = $1::int) "
                                  "ORDER BY lname, fname, bioemp_profileid"),
                   SqlParams().add(office));
    QStringList names;
    for (int i = 0; i < odd.rowCount(); ++i)
        names << QStringLiteral("%1 (bio ID \"%2\")")
                     .arg(PersonName::from(odd, i).listed(), odd.text(i, "bioid"));
    if (!names.isEmpty())
        *notes << QStringLiteral("Left out, as their bio ID in the personnel register is not a whole number: "
                                 "%1.")
                      .arg(names.join(QStringLiteral("; ")));
    return out;
}

// DISTINCT ON keeps the oldest row of each employee, because of the inner ORDER BY on
// bioemp_profileid. The outer query then sorts by upper-cased last, first and middle name,
// treating a null middle name as blank, and breaks ties by employee id.
std::vector<RegisteredEmployee> PersonnelRegister::employees(std::optional<int> officeid) {
    const QueryResult r = m_db.query(
        QStringLiteral("SELECT %1 FROM (SELECT DISTINCT ON (employeeid) * FROM bioemp_profile "
                       "WHERE employeeid IS NOT NULL AND ($1::int IS NULL OR officeid = $1::int) "
                       "ORDER BY employeeid, bioemp_profileid) p "
                       "ORDER BY upper(p.lname), upper(p.fname), upper(coalesce(p.mname, '')), p.employeeid")
            .arg(EmployeeColumns),
        SqlParams().add(officeid ? QVariant(*officeid) : QVariant()));
    std::vector<RegisteredEmployee> out;
    out.reserve(static_cast<size_t>(r.rowCount()));
    for (int i = 0; i < r.rowCount(); ++i)
        out.push_back(employeeFrom(r, i));
    return out;
}

// The oldest row stands for the employee, which is the same row that employees() keeps.
std::optional<RegisteredEmployee> PersonnelRegister::employee(int employeeid) {
    const QueryResult r = m_db.query(
        QStringLiteral(
            "SELECT %1 FROM bioemp_profile p WHERE p.employeeid = $1 ORDER BY p.bioemp_profileid LIMIT 1")
            .arg(EmployeeColumns),
        SqlParams().add(employeeid));
    if (r.empty())
        return std::nullopt;
    return employeeFrom(r, 0);
}

// An employee who is not in the register gets a blank verifier, not an error.
DtrVerifier PersonnelRegister::verifier(int employeeid) {
    const auto e = employee(employeeid);
    return e ? e->verifier : DtrVerifier{};
}

// FOR UPDATE locks the oldest row, which is the one that employee() reads, so two concurrent saves
// run one after the other and "before" is the value readers saw. The UPDATE then writes every row
// of the employee so that all rows agree. The audit entry is written only when the value changes,
// and it is in the same transaction, so it rolls back with the write.
void PersonnelRegister::saveVerifier(int employeeid, const DtrVerifier& v, const QString& userid) {
    m_db.transaction([&](Transaction& t) {
        const QueryResult row = t.query(
            QStringLiteral("SELECT hfullname, hposition, hdesignation FROM bioemp_profile "
                           "WHERE bioemp_profileid = (SELECT min(bioemp_profileid) FROM bioemp_profile "
                           "WHERE employeeid = $1) FOR UPDATE"),
            SqlParams().add(employeeid));
        if (row.empty())
            throw UserError(QStringLiteral("Employee %1 is not in the personnel register; nothing was saved.")
                                .arg(employeeid));
        const DtrVerifier before{row.text(0, "hfullname"), row.text(0, "hposition"),
                                 row.text(0, "hdesignation")};
        t.execute(
            QStringLiteral("UPDATE bioemp_profile SET hfullname = $2, hposition = $3, hdesignation = $4 "
                           "WHERE employeeid = $1"),
            SqlParams().add(employeeid).add(v.fullname).add(v.position).add(v.designation));
        if (!(before == v))
            AuditLog::record(t, userid, employeeid, {}, AuditLog::Verifier, verifierText(before),
                             verifierText(v));
    });
}

// The status choices are a fixed list and are not read from the database.
QStringList PersonnelRegister::statuses() {
    return {QStringLiteral("Job Order"), QStringLiteral("Permanent")};
}

// The bio ID is parsed before the transaction, so bad text never opens one. It is stored
// normalised through QString::number, so " 0042 " is written as "42". The new row gets an empty
// password, privilege 0 and usrbool -1, which personFrom reads as enabled.
qint64 PersonnelRegister::insert(const PersonnelEntry& e) {
    const std::optional<int> bioId = parseBioId(e.bioid);
    if (!bioId)
        throw UserError(
            QStringLiteral("The bio ID \"%1\" is not a whole number (digits only).").arg(e.bioid.trimmed()));
    return m_db.transaction([&](Transaction& t) {
        // Two workstations saving the same bio ID: the second waits here and
        // then finds it taken.
        t.query(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('bioemp_profile.bio_number'), $1)"),
                SqlParams().add(*bioId));
        const QueryResult holder = t.query(
            QStringLiteral("SELECT lname, fname, mname, suffixs FROM bioemp_profile WHERE bio_number = $1 "
                           "ORDER BY bioemp_profileid LIMIT 1"),
            SqlParams().add(*bioId));
        if (!holder.empty())
            throw UserError(QStringLiteral("%1 already holds bio ID %2; please choose another.")
                                .arg(PersonName::from(holder, 0).listed())
                                .arg(*bioId));
        // Empty or all-blank text is stored as null. Any other text is stored as typed, without
        // trimming.
        const auto blankAsNull = [](const QString& text) {
            return text.trimmed().isEmpty() ? QVariant() : QVariant(text);
        };
        return t
            .query(QStringLiteral(
                       "INSERT INTO bioemp_profile (employeeid, bioid, namess, lname, fname, mname, suffixs, "
                       "officeid, emp_type, pass, privilege, usrbool) "
                       "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, '', 0, -1) RETURNING bioemp_profileid"),
                   SqlParams()
                       .add(e.employeeid)
                       .add(QString::number(*bioId))
                       .add(e.displayName)
                       .add(e.name.last)
                       .add(e.name.first)
                       .add(blankAsNull(e.name.middle))
                       .add(blankAsNull(e.name.suffix))
                       .add(e.officeid)
                       .add(e.status))
            .toLongLong(0, QStringLiteral("bioemp_profileid"));
    });
}

// Worked example: the status's highest is 120, and others hold 121 and 122. The candidates are 121
// (120 plus one) and each number above 120 plus one, which gives 122 and 123. 121 and 122 are
// taken, so the result is 123. A status with no numbered rows makes top.m null, so no row comes
// back. Status names are compared ignoring letter case.
std::optional<int> PersonnelRegister::nextFreeBioId(const QString& status) {
    // The first free number above the status's highest is that highest plus
    // one, or one above a number someone else holds beyond it.
    const QueryResult r = m_db.query(
        QStringLiteral(
            "WITH top AS (SELECT max(bio_number) AS m FROM bioemp_profile WHERE lower(emp_type) = lower($1)) "
            "SELECT (SELECT min(c.n) FROM (SELECT top.m + 1 AS n UNION ALL SELECT b.bio_number + 1 "
            "FROM bioemp_profile b WHERE b.bio_number > top.m) c WHERE NOT EXISTS (SELECT 1 FROM "
            "bioemp_profile x WHERE x.bio_number = c.n)) AS results FROM top WHERE top.m IS NOT NULL"),
        SqlParams().add(status.trimmed()));
    // An empty result means the status has no numbered rows; a null result means no candidate was
    // free.
    if (r.empty() || r.isNull(0, "results"))
        return std::nullopt;
    return r.toInt(0, "results");
}

// This is the same test that insert() makes inside its lock. Outside a transaction it may be out
// of date by the time the row is saved.
std::optional<QString> PersonnelRegister::bioIdHolder(int bioId) {
    const QueryResult r =
        m_db.query(QStringLiteral("SELECT lname, fname, mname, suffixs FROM bioemp_profile "
                                  "WHERE bio_number = $1 ORDER BY bioemp_profileid LIMIT 1"),
                   SqlParams().add(bioId));
    if (r.empty())
        return std::nullopt;
    return PersonName::from(r, 0).listed();
}

// Builds one UPDATE statement. $1 is the bio number and $2 the fingerprint version; an unknown
// version stores null. The following parameters are numbered from $3 in the order they are
// assigned. The face columns are written only when the face is known, so a terminal without face
// support leaves the stored face in place. All ten finger slots are always written, so an empty
// slot clears what was stored. The result is the number of rows changed: 0 when no row holds the
// bio number, and more than 1 when several do.
int PersonnelRegister::storeTemplates(int bioId, const PersonTemplates& t) {
    QStringList set{QStringLiteral("pass = ''"), QStringLiteral("privilege = 0"),
                    QStringLiteral("usrbool = -1"), QStringLiteral("fpversion = $2")};
    SqlParams params;
    params.add(bioId).add(t.fpVersion ? QVariant(*t.fpVersion) : QVariant());
    int n = 3;
    const auto assign = [&](const QString& column, const QVariant& value) {
        // The number is read before it is incremented, so each column gets the placeholder that
        // matches the position of its value in params.
        set << QStringLiteral("%1 = $%2").arg(column).arg(n++);
        params.add(value);
    };
    if (t.face) {
        assign(QStringLiteral("fcindex"), t.face->index);
        assign(QStringLiteral("fcdata"), t.face->data);
        assign(QStringLiteral("fclngth"), t.face->length);
    }
    for (int i = 0; i < PersonTemplates::kFingers; ++i) {
        const FingerTemplate& f = t.fingers[static_cast<size_t>(i)];
        assign(QStringLiteral("findex%1").arg(i), f.index);
        assign(QStringLiteral("flag%1").arg(i), f.flag);
        assign(QStringLiteral("fdata%1").arg(i), f.data);
        assign(QStringLiteral("flngth%1").arg(i), f.length);
    }
    return static_cast<int>(m_db.execute(QStringLiteral("UPDATE bioemp_profile SET %1 WHERE bio_number = $1")
                                             .arg(set.join(QStringLiteral(", "))),
                                         params));
}

namespace {

// The column list must match what personFrom reads, including the four columns of each finger from
// 0 to 9.
QString personColumns() {
    QStringList c{QStringLiteral("p.bioemp_profileid, p.bioid, p.namess, p.pass, p.privilege, p.usrbool, "
                                 "p.lname, p.fname, p.mname, p.suffixs, p.officeid, p.emp_type, p.fpversion, "
                                 "p.fcindex, p.fcdata, p.fclngth")};
    for (int i = 0; i < PersonTemplates::kFingers; ++i)
        c << QStringLiteral("p.findex%1, p.flag%1, p.fdata%1, p.flngth%1").arg(i);
    return c.join(QStringLiteral(", "));
}

TerminalPerson personFrom(const QueryResult& r, int row) {
    TerminalPerson p;
    p.profileid = r.toLongLong(row, "bioemp_profileid");
    p.bioid = r.text(row, "bioid").trimmed();
    p.displayName = r.text(row, "namess");
    p.password = r.text(row, "pass");
    p.privilege = r.toInt(row, "privilege");
    // Enabled is -1; a row never read back (null) was created enabled by its enrolment.
    p.enabled = r.isNull(row, "usrbool") || r.toInt(row, "usrbool") == -1;
    p.name = PersonName::from(r, row);
    p.officeid = r.toInt(row, "officeid");
    p.status = r.text(row, "emp_type");
    PersonTemplates& t = p.templates;
    if (!r.isNull(row, "fpversion"))
        t.fpVersion = r.toInt(row, "fpversion");
    // The register always gives a face template, never nullopt. A null fcindex falls back to 12,
    // the same default as FaceTemplate.
    t.face = FaceTemplate{r.isNull(row, "fcindex") ? 12 : r.toInt(row, "fcindex"), r.text(row, "fcdata"),
                          r.toInt(row, "fclngth")};
    for (int i = 0; i < PersonTemplates::kFingers; ++i)
        t.fingers[static_cast<size_t>(i)] = {
            r.toInt(row, QStringLiteral("findex%1").arg(i)), r.toInt(row, QStringLiteral("flag%1").arg(i)),
            r.text(row, QStringLiteral("fdata%1").arg(i)), r.toInt(row, QStringLiteral("flngth%1").arg(i))};
    return p;
}

} // namespace

std::optional<TerminalPerson> PersonnelRegister::person(qint64 profileid) {
    const QueryResult r = m_db.query(
        QStringLiteral("SELECT %1 FROM bioemp_profile p WHERE p.bioemp_profileid = $1").arg(personColumns()),
        SqlParams().add(profileid));
    if (r.empty())
        return std::nullopt;
    return personFrom(r, 0);
}

std::optional<TerminalPerson> PersonnelRegister::personWithBioId(int bioId) {
    const QueryResult r = m_db.query(QStringLiteral("SELECT %1 FROM bioemp_profile p WHERE p.bio_number = $1 "
                                                    "ORDER BY p.bioemp_profileid LIMIT 1")
                                         .arg(personColumns()),
                                     SqlParams().add(bioId));
    if (r.empty())
        return std::nullopt;
    return personFrom(r, 0);
}

// Returns one person per bio number, taking the oldest row of each. The result is ordered by bio
// number, so a terminal gets each enrol number once.
std::vector<TerminalPerson> PersonnelRegister::peopleOf(int officeid, QStringList* notes) {
    const QueryResult r =
        m_db.query(QStringLiteral("SELECT DISTINCT ON (p.bio_number) %1 FROM bioemp_profile p "
                                  "WHERE p.officeid = $1 AND p.bio_number IS NOT NULL ORDER BY p.bio_number, "
                                  "p.bioemp_profileid")
                       .arg(personColumns()),
                   SqlParams().add(officeid));
    std::vector<TerminalPerson> out;
    out.reserve(static_cast<size_t>(r.rowCount()));
    for (int i = 0; i < r.rowCount(); ++i)
        out.push_back(personFrom(r, i));
    if (notes) {
        // Rows with no numeric bio number cannot be written to a terminal, so they are listed by
        // name only when notes is asked for.
        const QueryResult odd = m_db.query(
            QStringLiteral(
                "SELECT lname, fname, mname, suffixs, bioid FROM bioemp_profile "
                "WHERE officeid = $1 AND bio_number IS NULL ORDER BY lname, fname, bioemp_profileid"),
            SqlParams().add(officeid));
        QStringList names;
        for (int i = 0; i < odd.rowCount(); ++i)
            names << QStringLiteral("%1 (bio ID \"%2\")")
                         .arg(PersonName::from(odd, i).listed(), odd.text(i, "bioid"));
        if (!names.isEmpty())
            *notes << QStringLiteral("Not written, as their bio ID in the personnel register is not a whole "
                                     "number: %1.")
                          .arg(names.join(QStringLiteral("; ")));
    }
    return out;
}

// The fingers column is built in SQL as a comma-separated list of the slot numbers that hold data,
// for example "0,5". concat_ws skips the nulls of empty slots, so no blank entries appear. The
// LEFT JOIN keeps rows whose office no longer exists, with a blank office name. Rows with a bio
// number come first, in numeric order, and the rest follow ordered by their bioid text.
std::vector<RegisterEntry> PersonnelRegister::list(std::optional<int> officeid) {
    QStringList fingers;
    for (int i = 0; i < PersonTemplates::kFingers; ++i)
        fingers << QStringLiteral("CASE WHEN coalesce(p.fdata%1, '') <> '' THEN '%1' END").arg(i);
    const QueryResult r = m_db.query(
        QStringLiteral(
            "SELECT p.bioemp_profileid, p.bioid, p.lname, p.fname, p.mname, p.suffixs, o.off_name, "
            "p.emp_type, p.fpversion, concat_ws(',', %1) AS fingers, "
            "coalesce(p.fcdata, '') <> '' AS face FROM bioemp_profile p "
            "LEFT JOIN offices o ON o.officeid = p.officeid "
            "WHERE ($1::int IS NULL OR p.officeid = $1::int) "
            "ORDER BY p.bio_number NULLS LAST, p.bioid, p.bioemp_profileid")
            .arg(fingers.join(QStringLiteral(", "))),
        SqlParams().add(officeid ? QVariant(*officeid) : QVariant()));
    std::vector<RegisterEntry> out;
    out.reserve(static_cast<size_t>(r.rowCount()));
    for (int i = 0; i < r.rowCount(); ++i) {
        RegisterEntry e;
        e.profileid = r.toLongLong(i, "bioemp_profileid");
        e.bioid = r.text(i, "bioid");
        e.name = PersonName::from(r, i);
        e.office = r.text(i, "off_name");
        e.status = r.text(i, "emp_type");
        for (const QString& f : r.text(i, "fingers").split(u',', Qt::SkipEmptyParts))
            e.fingers << f.toInt();
        // The face counts as present only when the boolean column's text is exactly "t".
        e.face = r.text(i, "face") == QLatin1String("t");
        if (!r.isNull(i, "fpversion"))
            e.fpVersion = r.toInt(i, "fpversion");
        out.push_back(e);
    }
    return out;
}

} // namespace orv
