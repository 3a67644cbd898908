/*
 * Loads one employee's report for a picked month and mode, refusing a blank id or invalid month,
 * as the first page of a one-employee batch.
 */
#include "DtrReportLoader.h"

#include "DtrBatch.h"

#include "data/Errors.h"
#include "registry/PersonName.h"

namespace orv {

DtrReport DtrReportLoader::load(DataCon& db, const QString& employeeId, const QDate& month,
                                DtrReportMode mode) {
    if (employeeId.trimmed().isEmpty() || !month.isValid())
        throw UserError(QStringLiteral("Please select an employee first."));
    return DtrBatch::forEmployee(db, month, mode, parseEmployeeId(employeeId)).page(0);
}

} // namespace orv
