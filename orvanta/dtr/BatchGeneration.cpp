/*
 * Picks the employees for a month's DTR generation, either by office punches or by one employee's
 * bio IDs, then runs DtrGenerator over them. The two factories read the personnel register once,
 * when the batch is made. They fill m_people and any exclusion notes before run(). run() generates
 * for the stored list and puts those notes ahead of the generator's own.
 */
#include "BatchGeneration.h"

#include "data/DataCon.h"
#include "registry/PersonnelRegister.h"

namespace orv {

BatchGeneration BatchGeneration::ofOffice(DataCon& db, const DtrMonth& month,
                                          const std::optional<Office>& office) {
    BatchGeneration batch(db, month);
    batch.m_who =
        office ? QStringLiteral("office \"%1\"").arg(office->name) : QStringLiteral("everyone with punches");
    // A nullopt office passes no office id, so everyone with punches in the month is taken. The
    // register adds whom it left out, with the reason, to m_notes through the pointer.
    batch.m_people = PersonnelRegister(db).withPunchesIn(
        month, office ? std::optional<int>(office->officeid) : std::nullopt, &batch.m_notes);
    return batch;
}

BatchGeneration BatchGeneration::ofEmployee(DataCon& db, const DtrMonth& month, int employeeid) {
    BatchGeneration batch(db, month);
    batch.m_who = QStringLiteral("employee %1").arg(employeeid);
    batch.m_people = PersonnelRegister(db).bioIdsOf(employeeid);
    return batch;
}

DtrBatchResult BatchGeneration::run(const DtrGenerator::Progress& progress,
                                    const std::function<bool()>& stop) {
    DtrBatchResult result = DtrGenerator(m_db).generateMany(m_people, m_month, progress, stop);
    // The selection notes come first, so the exclusions read before any generation messages.
    result.notes = m_notes + result.notes;
    return result;
}

std::optional<DtrMonth> BatchGeneration::latestMonthWithPunches(DataCon& db) {
    // The index on the punch dates answers this without reading the punches.
    const QueryResult r = db.query(
        QStringLiteral("SELECT to_char(max(att_date), 'YYYY-MM-DD') AS latest FROM attendance_read"));
    const QDate latest = QDate::fromString(r.text(0, QStringLiteral("latest")), QStringLiteral("yyyy-MM-dd"));
    if (!latest.isValid())
        return std::nullopt;
    return DtrMonth(latest);
}

} // namespace orv
