#pragma once

#include "DtrReport.h"

namespace orv {

class DataCon;

// One employee's Form 48 of a period: a batch of one (DtrBatch), from what
// the generation stored in data_dtr.
class DtrReportLoader {
public:
    // Throws UserError when nothing is picked, employeeId is not an employee
    // id or no employee has it. A month never generated gives empty rows and
    // an empty regular-days count.
    static DtrReport load(DataCon& db, const QString& employeeId, const QDate& month, DtrReportMode mode);
};

} // namespace orv
