#pragma once

#include "DtrGenerator.h"
#include "DtrMonth.h"

#include "registry/OfficeRegistry.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace orv {

class DataCon;

// The months of many employees at once: everyone of an office (or of every
// office) who punched in the month, or one employee under every bio ID the
// personnel register gives them. orvanta-cli generate and the Report tab's
// "Batch DTR" run the same steps through it.
class BatchGeneration {
public:
    // Everyone of the office with punches in the month; nullopt: of every office.
    static BatchGeneration ofOffice(DataCon& db, const DtrMonth& month, const std::optional<Office>& office);
    // One employee, from the punches of all of their bio IDs. Throws
    // UserError when the employee has no bio ID in the register.
    static BatchGeneration ofEmployee(DataCon& db, const DtrMonth& month, int employeeid);

    const DtrMonth& month() const { return m_month; }
    // Whom the batch is for: "office "Municipal Mayor's Office"",
    // "everyone with punches", "employee 1001".
    const QString& who() const { return m_who; }
    const std::vector<DtrEmployee>& people() const { return m_people; }
    bool empty() const { return m_people.empty(); }
    // Who was left out before the generation, and why.
    const QStringList& notes() const { return m_notes; }

    // Generates the months (several employees per statement). progress counts
    // employees; stop, asked before each statement, ends the run early. The
    // result's notes hold these notes and the generation's own.
    DtrBatchResult run(const DtrGenerator::Progress& progress = {}, const std::function<bool()>& stop = {});

    // The latest month with punches; nullopt when there is no punch.
    static std::optional<DtrMonth> latestMonthWithPunches(DataCon& db);

private:
    BatchGeneration(DataCon& db, const DtrMonth& month) : m_db(db), m_month(month) {}

    DataCon& m_db;
    DtrMonth m_month;
    QString m_who;
    std::vector<DtrEmployee> m_people;
    QStringList m_notes;
};

} // namespace orv
