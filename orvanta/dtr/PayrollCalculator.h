#pragma once

#include "DtrMonth.h"
#include "PayrollFigures.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orv {

class DataCon;

// The period the payroll group offers when a worker is picked, read from the
// locks of the month's 1st and 16th (a posted period's days are locked).
enum class PayrollOffer {
    Monthly,        // nothing posted: any period, the list free
    SecondQuincena, // the first half is posted
    FirstQuincena,  // the second half is posted
    Posted,         // the month is posted: nothing more to do
};

// Why a pay period cannot be posted.
enum class PayrollStop { None, NoFinal, NoWorkingDays, AlreadyPosted, NoContract };

// The payroll lines (dtr_payroll) of a worker's month, as the posting sees them.
struct PayrollLines {
    DtrReportMode mode = DtrReportMode::Monthly; // the period to post
    bool modeForced = false;                     // a half is posted: only the other half can be
    bool monthPosted = false;                    // the whole month, or both halves, are posted
    std::optional<qint64> openRowId;             // the open line (duplicate_id -1 or 0), lowest id

    // One line as stored: its key, duplicate_id and modes.
    struct Row {
        qint64 id = 0;
        qint64 duplicateId = -1;
        int modes = 0;
    };
    // The rules: a line whose duplicate_id is neither -1 nor 0 is posted, for
    // the period its modes names (an unknown mode counts as the whole month).
    // A posted half leaves only the other half; a posted month, or both
    // halves, leave nothing. Otherwise the period asked for is posted.
    static PayrollLines from(const std::vector<Row>& rows, DtrReportMode asked);
};

// What a worker's pay period needs from both databases, read before
// anything is written: the payroll system's register row, the contract,
// the tax rule, the lines of the month and the month's working days.
struct PayrollStatus {
    int employeeid = 0;
    DtrMonth month;
    DtrReportMode asked = DtrReportMode::Monthly;
    PayrollLines lines;
    bool hasFinal = false; // dtr_final has the month
    int workingDays = 0;
    QDate contractDay;
    bool hasContract = false;
    Centavos monthlyRate = 0; // 0 without a contract
    int contractId = 0;       // 0 without a contract
    bool taxWithheld = false;
    PayrollRecord record; // the time record's counts of the period, as read

    DtrReportMode mode() const { return lines.mode; }
    DtrPeriod period() const { return DtrPeriod::of(month.first(), lines.mode); }
    // The first reason that stops a posting, in this order: no dtr_final row,
    // no working days, already posted, no contract (None: it can be posted).
    PayrollStop stop() const;
    // The reason in words, for a list of workers ("no contract covering ...").
    QString stopText() const;
    PayrollTerms terms(Centavos pagibig, Centavos philhealth, Centavos sss) const;
    // The figures of the period from the record as read (PayrollCalculator::compute reads it again).
    PayrollFigures figures(Centavos pagibig, Centavos philhealth, Centavos sss) const {
        return computePayroll(period(), mode(), record, terms(pagibig, philhealth, sss));
    }
};

// What a posting did.
struct PayrollPosting {
    qint64 payrollId = 0;  // the posted dtr_payroll line
    qint64 daysLocked = 0; // days of the period locked in the time record
    QString lockFailure;   // empty when the days were locked
};

// The pay of a worker of the payroll system (a "JO" worker) for a month or a
// half month, from the daily time record (attendance database, db) and the
// payroll system's contract and register (payroll database, payroll), and
// its posting into the payroll database. The DTR frame's payroll group and
// orvanta-cli payroll both use it.
//
// Posting: the payroll database's writes (the day marks, the figures, the
// register's link) are one transaction, in which the month's lines are read
// again under row locks: a period posted meanwhile at another workstation is
// refused and nothing is written. The period's days are then locked in the
// attendance database; if that fails, the period stays posted and
// lockPostedPeriods() locks its days at the worker's next pick.
class PayrollCalculator {
public:
    PayrollCalculator(DataCon& db, DataCon& payroll) : m_db(db), m_payroll(payroll) {}

    // The period offered for a worker's month, from the locks of its 1st and 16th.
    static PayrollOffer offer(DataCon& db, int employeeid, const DtrMonth& month);
    // Weekdays of the worker's generated month that are no holiday.
    static int workingDays(DataCon& db, int employeeid, const DtrMonth& month);
    // The counts of a period of the worker's generated month.
    static PayrollRecord record(DataCon& db, int employeeid, const DtrPeriod& period);

    // Locks the days of every posted period of the worker whose days are not
    // all locked (a posting whose lock failed). Returns the days locked.
    qint64 lockPostedPeriods(int employeeid);

    // Reads everything a posting of the period asked for needs; writes nothing.
    // contractDay picks the contract (the month's first day when invalid).
    PayrollStatus inspect(int employeeid, const DtrMonth& month, DtrReportMode asked,
                          const QDate& contractDay = {});
    // The open line of the month, created (duplicate_id -1, the period, the
    // rates) when there is none; its id is stored in status. Two
    // workstations doing this at once get one line. Throws UserError when
    // the month is posted meanwhile.
    qint64 openLine(PayrollStatus& status);
    // The figures of the status's period with the deductions typed.
    PayrollFigures compute(const PayrollStatus& status, Centavos pagibig, Centavos philhealth, Centavos sss);
    // Posts the figures into the open line (made here when there is none,
    // as connect makes it) and locks the period's days. The
    // time record is read again first: if its counts differ from those the
    // figures were computed from, nothing is written (UserError: compute
    // again). A period posted meanwhile is a UserError too, with nothing
    // written. A failed lock is reported in the result, not thrown.
    PayrollPosting post(const PayrollStatus& status, const PayrollFigures& figures);

    // The texts a clerk sees.
    static const QString& noFinalText();       // "Please contact HR OFFICE to generate dtr."
    static const QString& alreadyPostedText(); // "This employee is already done for this process!"

private:
    DataCon& m_db;
    DataCon& m_payroll;
};

} // namespace orv
