#pragma once

#include "DtrReport.h"

#include "data/NamedQuery.h"
#include "data/QueryResult.h"
#include "registry/OfficeRegistry.h"
#include "registry/PersonnelRegister.h"

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

namespace orv {

class DataCon;
class Form48Document;

// The Form 48 pages of one period: of one employee, of the employees of one
// office, or of every office, in name order. This is the one source of the
// report's rows: a single employee's DTR is a batch of one. Everything is
// read with a few statements for the whole batch; each page is put together
// only when it is printed.
class DtrBatch {
public:
    struct Employee {
        QString employeeId;
        QString fullName;    // as printed
        QString sortName;    // "Last, First M." for lists
        QString regularDays; // empty when the period has no DTR rows
        QString verifierName, verifierPosition, verifierDesignation;
    };

    // office: an office's name or short name (as OfficeRegistry finds it);
    // nullopt for every office. Throws UserError for an unknown or ambiguous
    // office, or when no employee of the selection has a DTR in the period.
    DtrBatch(DataCon& db, const QDate& month, DtrReportMode mode, const std::optional<QString>& office);
    // The employees of one office; the same errors.
    static DtrBatch forOffice(DataCon& db, const QDate& month, DtrReportMode mode, int officeid);
    // One employee's page, also when the period was never generated (its rows
    // are then empty). Throws UserError when no employee has the id.
    static DtrBatch forEmployee(DataCon& db, const QDate& month, DtrReportMode mode, int employeeid);

    // The office of an employee (of the employee's first register row).
    // Throws UserError when the employee is unknown or belongs to no office.
    static int officeOf(DataCon& db, int employeeid);

    const DtrPeriod& period() const { return m_period; }
    // The office's name as stored, or empty for every office and for one employee.
    const QString& officeName() const { return m_officeName; }
    // Employees with a DTR in the period, one page each, in name order; for
    // one employee, that employee whether generated or not.
    const std::vector<Employee>& employees() const { return m_employees; }
    // Employees of an office or of all offices without any DTR row in the
    // period: no page.
    const std::vector<Employee>& notGenerated() const { return m_notGenerated; }
    int pageCount() const { return static_cast<int>(m_employees.size()); }

    DtrReport page(int index) const;

    // Paints every page in order; progress(done, total) is called after each
    // page and may return false to stop. Returns the pages painted.
    int print(Form48Document& document, const std::function<bool(int, int)>& progress = {}) const;
    // The same for the pages first to last (1-based, both included).
    int print(Form48Document& document, int first, int last,
              const std::function<bool(int, int)>& progress = {}) const;

    // The rows of the period for a list of employees (:value, an integer
    // array literal such as "{1001,1002}"), :value1 to :value2 the days
    // printed: what each day prints, and whether it is a regular day.
    static const NamedQuery& DTR_QueryReports();

private:
    // The employees of one office, or of every office (nullopt).
    static DtrBatch ofOffice(DataCon& db, const QDate& month, DtrReportMode mode,
                             const std::optional<Office>& office);
    DtrBatch(DataCon& db, DtrPeriod period, const std::vector<RegisteredEmployee>& people, QString officeName,
             bool onePerson);

    DtrPeriod m_period;
    QString m_officeName;
    std::vector<Employee> m_employees;
    std::vector<Employee> m_notGenerated;
    QueryResult m_rows;                           // data_dtr rows of the period, by employee and date
    QHash<QString, std::pair<int, int>> m_ranges; // employee -> [first, end) in m_rows
};

} // namespace orv
