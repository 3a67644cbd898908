/*
 * Builds the Form 48 pages of one period for one employee, one office or every office. Each public
 * path ends in the private constructor, which runs one query for all listed employees, splits the
 * sorted rows into per-employee ranges, counts regular days, and splits people into those with a
 * page and those without. page() assembles one employee's DtrReport from its range when asked, and
 * print() feeds pages in order to a Form48Document, reporting progress after each.
 */
#include "DtrBatch.h"

#include "Form48Document.h"

#include "data/DataCon.h"
#include "data/Errors.h"
#include "registry/OfficeRegistry.h"

#include <QStringList>

#include <algorithm>

namespace orv {

namespace {

// A regular day of the period: a weekday that is no holiday. Days marked
// absent or off still count.
bool regularDay(const QueryResult& rows, int row, int works, int holidays) {
    // The flags are compared as the text the query returns, so only exactly "1" for works and "0"
    // for holidays make a regular day.
    return rows.text(row, works) == QLatin1String("1") && rows.text(row, holidays) == QLatin1String("0");
}

} // namespace

const NamedQuery& DtrBatch::DTR_QueryReports() {
    // Built once on first use and shared by every batch. A day with no punch at all prints
    // display_dtr in the first column instead of a time, and the ORDER BY keeps each employee's
    // rows together, which the range split in the constructor relies on.
    static const NamedQuery query(
        QStringLiteral("DTR_QueryReports"),
        {QStringLiteral(
             "SELECT employeeid, att_dates, works, holidays, to_char(att_dates, 'fmdd.') as days, "),
         QStringLiteral("case when att_time1::TIMESTAMP ISNULL and att_time2::TIMESTAMP isnull and "
                        "att_time3::TIMESTAMP isnull and att_time4::TIMESTAMP isnull then display_dtr else "
                        "to_char(att_time1, 'fmHH:MI am') end as as_1, "),
         QStringLiteral("to_char(att_time2, 'fmHH:MI am') as as_2, to_char(att_time3, 'fmHH:MI am') as as_3, "
                        "to_char(att_time4, 'fmHH:MI am') as as_4 "),
         QStringLiteral("FROM data_dtr WHERE employeeid = ANY(:value::int[]) and att_dates BETWEEN "
                        ":value1::date and :value2::date"),
         QStringLiteral("ORDER BY employeeid, att_dates")});
    return query;
}

namespace {

// The office of a batch: found by name, or nullopt for every office.
std::optional<Office> officeNamed(DataCon& db, const std::optional<QString>& name) {
    if (!name)
        return std::nullopt;
    return OfficeRegistry(db).find(*name);
}

} // namespace

DtrBatch::DtrBatch(DataCon& db, const QDate& month, DtrReportMode mode, const std::optional<QString>& office)
    : DtrBatch(ofOffice(db, month, mode, officeNamed(db, office))) {}

DtrBatch DtrBatch::ofOffice(DataCon& db, const QDate& month, DtrReportMode mode,
                            const std::optional<Office>& office) {
    // With no office the register is asked for every employee and the office name stays empty;
    // onePerson is false, so employees without rows go to notGenerated.
    return DtrBatch(
        db, DtrPeriod::of(month, mode),
        PersonnelRegister(db).employees(office ? std::optional<int>(office->officeid) : std::nullopt),
        office ? office->name : QString(), false);
}

DtrBatch DtrBatch::forOffice(DataCon& db, const QDate& month, DtrReportMode mode, int officeid) {
    const auto office = OfficeRegistry(db).byId(officeid);
    if (!office)
        throw UserError(QStringLiteral("There is no office with the id %1.").arg(officeid));
    return ofOffice(db, month, mode, office);
}

DtrBatch DtrBatch::forEmployee(DataCon& db, const QDate& month, DtrReportMode mode, int employeeid) {
    if (!month.isValid())
        throw UserError(QStringLiteral("Please select an employee first."));
    const auto person = PersonnelRegister(db).employee(employeeid);
    if (!person)
        throw UserError(QStringLiteral("No employee has the id %1.").arg(employeeid));
    // onePerson is true, so this employee keeps a page even with no DTR row in the period.
    return DtrBatch(db, DtrPeriod::of(month, mode), {*person}, QString(), true);
}

int DtrBatch::officeOf(DataCon& db, int employeeid) {
    const auto person = PersonnelRegister(db).employee(employeeid);
    if (!person || !OfficeRegistry(db).byId(person->officeid))
        throw UserError(QStringLiteral("The employee %1 belongs to no office.").arg(employeeid));
    return person->officeid;
}

DtrBatch::DtrBatch(DataCon& db, DtrPeriod period, const std::vector<RegisteredEmployee>& people,
                   QString officeName, bool onePerson)
    : m_period(std::move(period)), m_officeName(std::move(officeName)) {
    QStringList ids;
    for (const RegisteredEmployee& p : people)
        ids << QString::number(p.employeeid);
    // The ids go as one Postgres array literal, e.g. employees 1001 and 1002 give "{1001,1002}";
    // only days from period.first to period.last are read.
    m_rows = DTR_QueryReports().run(
        db, SqlParams()
                .bind(QStringLiteral("value"), QStringLiteral("{%1}").arg(ids.join(',')))
                .bind(QStringLiteral("value1"), m_period.first)
                .bind(QStringLiteral("value2"), m_period.last));
    const int idColumn = m_rows.requireColumn(QStringLiteral("employeeid"));
    const int works = m_rows.requireColumn(QStringLiteral("works"));
    const int holidays = m_rows.requireColumn(QStringLiteral("holidays"));
    QHash<QString, int> regular;
    // Walks runs of equal employee id: for rows A,A,B the first pass records A -> [0,2) with its
    // regular count, then i jumps to 2 for B. Only employees with at least one row get a run.
    for (int i = 0; i < m_rows.rowCount();) {
        const QString id = m_rows.text(i, idColumn);
        int end = i;
        int count = 0;
        for (; end < m_rows.rowCount() && m_rows.text(end, idColumn) == id; ++end)
            count += regularDay(m_rows, end, works, holidays) ? 1 : 0;
        m_ranges.insert(id, {i, end});
        regular.insert(id, count);
        i = end;
    }

    for (const RegisteredEmployee& p : people) {
        Employee e;
        e.employeeId = QString::number(p.employeeid);
        e.fullName = p.name.printed();
        e.sortName = p.name.listed();
        e.verifierName = p.verifier.fullname;
        e.verifierPosition = p.verifier.position;
        e.verifierDesignation = p.verifier.designation;
        // An employee with rows gets a count, possibly "0"; one without rows keeps an empty
        // regularDays, which page() reads as not generated.
        const auto count = regular.constFind(e.employeeId);
        if (count != regular.cend())
            e.regularDays = QString::number(*count);
        if (count == regular.cend() && !onePerson)
            m_notGenerated.push_back(std::move(e));
        else
            m_employees.push_back(std::move(e));
    }
    // An empty people list, or one whose members all lack rows, ends here, e.g. "No employee of
    // Finance has a DTR for March 01 - 31, 2024. Generate the month first."
    if (m_employees.empty()) {
        const QString where = m_officeName.isEmpty() ? QString() : QStringLiteral("of %1 ").arg(m_officeName);
        throw UserError(QStringLiteral("No employee %1has a DTR for %2. Generate the month first.")
                            .arg(where, m_period.text()));
    }
}

DtrReport DtrBatch::page(int index) const {
    const Employee& e = m_employees.at(static_cast<size_t>(index));
    DtrReport r;
    r.employeeId = e.employeeId;
    r.fullName = e.fullName;
    r.period = m_period;
    r.periodText = m_period.text();
    r.regularDays = e.regularDays;
    r.verifierName = e.verifierName;
    r.verifierPosition = e.verifierPosition;
    r.verifierDesignation = e.verifierDesignation;
    r.generated = !e.regularDays.isEmpty();
    // One row per calendar day whatever the mode, so a first-quincena page of March still has 31
    // rows, days 16 to 31 left empty because the query never read them.
    r.rows.resize(static_cast<size_t>(m_period.daysInMonth()));
    const auto range = m_ranges.value(e.employeeId, {0, 0});
    const int dateColumn = m_rows.requireColumn(QStringLiteral("att_dates"));
    for (int i = range.first; i < range.second; ++i) {
        const QDate day = QDate::fromString(m_rows.text(i, dateColumn), Qt::ISODate);
        // Unreadable dates and dates outside the month are skipped, so day.day() - 1 always
        // indexes inside rows.
        if (!day.isValid() || day < m_period.monthFirst || day > m_period.monthLast)
            continue;
        r.rows[static_cast<size_t>(day.day() - 1)] = {m_rows.text(i, "days"), m_rows.text(i, "as_1"),
                                                      m_rows.text(i, "as_2"), m_rows.text(i, "as_3"),
                                                      m_rows.text(i, "as_4")};
    }
    return r;
}

int DtrBatch::print(Form48Document& document, const std::function<bool(int, int)>& progress) const {
    return print(document, 1, pageCount(), progress);
}

int DtrBatch::print(Form48Document& document, int first, int last,
                    const std::function<bool(int, int)>& progress) const {
    first = std::max(first, 1);
    last = std::min(last, pageCount());
    // first and last are clamped to 1..pageCount(); pages 3 to 20 of 12 give total 10, and a range
    // past the end gives 0 and paints nothing.
    const int total = std::max(0, last - first + 1);
    for (int done = 1; done <= total; ++done) {
        // done counts from 1 and page() is 0-based, so page number first + done - 1 is index first
        // + done - 2: first 3, done 1 paints index 2.
        document.addPage(page(first + done - 2));
        // A false from progress stops after the page just added, whose count is returned.
        if (progress && !progress(done, total))
            return done;
    }
    return total;
}

} // namespace orv
