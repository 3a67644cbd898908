#include "PersonnelRegister.h"

#include "data/DataCon.h"
#include "data/Errors.h"
#include "dtr/AuditLog.h"

#include <map>

namespace orv {

namespace {

const QString EmployeeColumns = QStringLiteral("p.employeeid, p.officeid, p.lname, p.fname, p.mname, "
                                               "p.suffixs, p.hfullname, p.hposition, p.hdesignation");

RegisteredEmployee employeeFrom(const QueryResult& r, int i) {
    return {r.toInt(i, "employeeid"),
            r.toInt(i, "officeid"),
            PersonName::from(r, i),
            {r.text(i, "hfullname"), r.text(i, "hposition"), r.text(i, "hdesignation")}};
}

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
        if (!key.first) {
            unlinked << QStringLiteral("%1 (bio ID %2)").arg(e.name).arg(key.second);
            continue;
        }
        out.push_back({*key.first, key.second, e.name});
    }
    if (!notes)
        return out;
    if (!unlinked.isEmpty())
        *notes << QStringLiteral("Left out, as they have no employee id in the personnel register: %1.")
                      .arg(unlinked.join(QStringLiteral("; ")));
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

DtrVerifier PersonnelRegister::verifier(int employeeid) {
    const auto e = employee(employeeid);
    return e ? e->verifier : DtrVerifier{};
}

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

const NamedQuery& PersonnelRegister::EmpImpList() {
    static const NamedQuery query(
        QStringLiteral("EmpImpList"),
        {QStringLiteral(
            "SELECT bioemp_profileid,lname,fname,mname,suffixs from bioemp_profile WHERE lname ilike "
            ":value or fname ilike :value")});
    return query;
}

} // namespace orv
