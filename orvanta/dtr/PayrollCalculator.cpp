/*
 * Computes and posts a JO worker's pay for a month or half month, reading day rows from the
 * attendance database and contract, register and line rows from the payroll database. inspect
 * gathers a PayrollStatus without writing; openLine finds or makes the month's open dtr_payroll
 * line; compute turns the period's counts and the typed deductions into figures. post checks the
 * counts again, writes the figures and day marks into the line in one payroll transaction, then
 * locks the period's days in the attendance database. PayrollLines::from decides which lines are
 * open or posted, and each writing step runs it again on fresh rows; lockPostedPeriods locks days
 * left unlocked when that last step failed.
 */
#include "PayrollCalculator.h"

#include "data/DataCon.h"
#include "data/Dates.h"
#include "data/Errors.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace orv {

namespace {

// Serialises the creation of a worker's open line across workstations
// (pg_advisory_xact_lock(PayrollLineLock, employee id) in the payroll database).
constexpr int PayrollLineLock = 0x4F525650; // "ORVP"

// One day of a generated month as the pay reads it.
struct RecordDay {
    QDate date;
    int works = 0, holidays = 0, absents = 0, off = 0, tardy = 0;

    // A working day: a weekday that is no holiday.
    bool working() const { return works == 1 && holidays == 0; }
    // A day worked: a working day neither absent nor off; punches are not required.
    bool worked() const { return working() && absents == 0 && off == 0; }
};

// Reads the data_dtr rows of the whole month. A date with no row is simply absent. With no ORDER
// BY the database picks the order, and recordOf does not depend on it.
std::vector<RecordDay> monthDays(DataCon& db, int employeeid, const DtrMonth& month) {
    const QueryResult r = db.query(
        QStringLiteral(
            "SELECT to_char(att_dates, 'yyyy-mm-dd') AS day, works, holidays, absents, att_off, tardy "
            "FROM data_dtr WHERE employeeid = $1 AND att_dates BETWEEN $2::date AND $3::date"),
        SqlParams().add(employeeid).add(month.first()).add(month.last()));
    std::vector<RecordDay> days;
    days.reserve(static_cast<size_t>(r.rowCount()));
    for (int i = 0; i < r.rowCount(); ++i)
        days.push_back({QDate::fromString(r.text(i, QStringLiteral("day")), Qt::ISODate),
                        r.toInt(i, QStringLiteral("works")), r.toInt(i, QStringLiteral("holidays")),
                        r.toInt(i, QStringLiteral("absents")), r.toInt(i, QStringLiteral("att_off")),
                        r.toInt(i, QStringLiteral("tardy"))});
    return days;
}

// workingDays counts every working day passed in, even outside the period, while absences, tardy
// minutes and worked days count only inside it. Example: a month of 22 working days posted as its
// first half, where that half has 11 working days and one absence, gives workingDays 22,
// absentDays 1 and workedDays 10.
PayrollRecord recordOf(const std::vector<RecordDay>& days, const DtrPeriod& period) {
    PayrollRecord r;
    for (const RecordDay& d : days) {
        if (d.working())
            ++r.workingDays;
        if (d.date < period.first || d.date > period.last)
            continue;
        r.absentDays += d.absents;
        r.tardyMinutes += d.tardy;
        if (d.worked())
            ++r.workedDays;
    }
    return r;
}

// Only the four counts are compared; the rates and amounts held in the figures are not part of the
// check.
bool sameCounts(const PayrollRecord& r, const PayrollFigures& f) {
    return r.workingDays == f.workingDays && r.absentDays == f.absentDays &&
           r.tardyMinutes == f.tardyMinutes && r.workedDays == f.workedDays;
}

// The day columns of a payroll line, as_1 .. as_31: the only column names a
// statement here builds from data.
QString dayColumn(const QDate& day) {
    // The set is built once, on the first call. Any valid date's day number (1..31) matches, so
    // the throw is reached only by a date whose day number falls outside that range, such as an
    // invalid QDate.
    static const QSet<QString> columns = [] {
        QSet<QString> names;
        for (int d = 1; d <= 31; ++d)
            names.insert(QStringLiteral("as_%1").arg(d));
        return names;
    }();
    const QString name = QStringLiteral("as_%1").arg(day.day());
    if (!columns.contains(name))
        throw std::logic_error("not a day column of dtr_payroll: " + name.toStdString());
    return name;
}

// The lines of a month; a line without duplicate_id is none of ours (the
// payroll system's own) and is left alone.
std::vector<PayrollLines::Row> linesOf(const QueryResult& r) {
    std::vector<PayrollLines::Row> rows;
    for (int i = 0; i < r.rowCount(); ++i)
        if (!r.isNull(i, QStringLiteral("duplicate_id")))
            rows.push_back({r.toLongLong(i, QStringLiteral("dtr_payrollid")),
                            r.toLongLong(i, QStringLiteral("duplicate_id")),
                            r.toInt(i, QStringLiteral("modes"))});
    return rows;
}

// insertOpenLine writes -1, and post sets duplicate_id to the line's own key, so any other value
// marks a posted line.
bool isOpen(const PayrollLines::Row& row) {
    return row.duplicateId == -1 || row.duplicateId == 0;
}

// Shared by inspect, openLine and post; post appends ORDER BY and FOR UPDATE so that the rows it
// reads stay locked until its commit.
const QString MonthLines = QStringLiteral(
    "SELECT dtr_payrollid, duplicate_id, modes FROM dtr_payroll WHERE jo_employeeid = $1 AND date_pay = $2");

// A leading minus is stripped and the parsed amount negated, so "-1500.50" gives minus the amount
// parsed from "1500.50".
Centavos centavosOf(const QString& numericText) {
    // The rate as the database prints a numeric: digits, an optional point and decimals.
    const QString text = numericText.trimmed();
    if (text.startsWith(QLatin1Char('-')))
        return -parseDeduction(QStringLiteral("The contract's rate"), text.mid(1));
    return parseDeduction(QStringLiteral("The contract's rate"), text);
}

QString monthWord(const DtrMonth& m) {
    return m.label();
}

} // namespace

// Open lines are set aside, keeping the lowest id (ids 7 and 5 give 5). Posted lines mark which
// halves are taken: modes 1 is the first half, 2 the second, anything else the whole month.
// Example: one posted line with modes 1 and asked Monthly gives monthPosted false, mode
// SecondQuincena and modeForced true; a second posted line with modes 2 would make monthPosted
// true.
PayrollLines PayrollLines::from(const std::vector<Row>& rows, DtrReportMode asked) {
    PayrollLines lines;
    bool first = false, second = false, whole = false;
    for (const Row& row : rows) {
        if (isOpen(row)) {
            if (!lines.openRowId || row.id < *lines.openRowId)
                lines.openRowId = row.id;
            continue;
        }
        switch (row.modes) {
        case 1:
            first = true;
            break;
        case 2:
            second = true;
            break;
        default:
            whole = true;
        }
    }
    // A forced mode ignores asked, so a caller asking for the half already posted gets the other
    // half back. stop() and post find this case by comparing the mode with what was asked.
    lines.monthPosted = whole || (first && second);
    lines.mode = asked;
    if (!lines.monthPosted && (first || second)) {
        lines.mode = first ? DtrReportMode::SecondQuincena : DtrReportMode::FirstQuincena;
        lines.modeForced = true;
    }
    return lines;
}

// The checks run in a fixed order, so a month that lacks both a register row and a contract
// reports NoFinal.
PayrollStop PayrollStatus::stop() const {
    if (!hasFinal)
        return PayrollStop::NoFinal;
    if (workingDays <= 0)
        return PayrollStop::NoWorkingDays;
    // With the first half posted, asking for FirstQuincena leaves mode SecondQuincena and stops
    // here. Asking for SecondQuincena matches the forced mode and passes.
    if (lines.monthPosted || (lines.modeForced && lines.mode != asked))
        return PayrollStop::AlreadyPosted;
    if (!hasContract)
        return PayrollStop::NoContract;
    return PayrollStop::None;
}

QString PayrollStatus::stopText() const {
    switch (stop()) {
    case PayrollStop::None:
        return {};
    case PayrollStop::NoFinal:
        return QStringLiteral("no DTR register row (dtr_final) for %1: the HR office must make it")
            .arg(monthWord(month));
    case PayrollStop::NoWorkingDays:
        return QStringLiteral("no working days in %1: generate the DTR first").arg(monthWord(month));
    case PayrollStop::AlreadyPosted:
        if (lines.monthPosted)
            return QStringLiteral("%1 is already posted").arg(monthWord(month));
        // Here mode is the half still open, so SecondQuincena means the first half is the posted
        // one.
        return lines.mode == DtrReportMode::SecondQuincena
                   ? QStringLiteral("the first half of %1 is already posted; only the second half can be")
                         .arg(monthWord(month))
                   : QStringLiteral("the second half of %1 is already posted; only the first half can be")
                         .arg(monthWord(month));
    case PayrollStop::NoContract:
        return QStringLiteral("no contract covering %1").arg(toShortDate(contractDay));
    }
    return {};
}

PayrollTerms PayrollStatus::terms(Centavos pagibig, Centavos philhealth, Centavos sss) const {
    return {monthlyRate, contractId, taxWithheld, pagibig, philhealth, sss};
}

const QString& PayrollCalculator::noFinalText() {
    static const QString text = QStringLiteral("Please contact HR OFFICE to generate dtr.");
    return text;
}

const QString& PayrollCalculator::alreadyPostedText() {
    static const QString text = QStringLiteral("This employee is already done for this process!");
    return text;
}

// Reads att_lock of the 1st and of the 1st plus 15 days (the 16th), each coalesced to 0 when that
// day has no row. A set lock is taken to mean that half is posted.
PayrollOffer PayrollCalculator::offer(DataCon& db, int employeeid, const DtrMonth& month) {
    const QueryResult r =
        db.query(QStringLiteral(
                     "SELECT coalesce((SELECT att_lock FROM data_dtr WHERE employeeid = $1 AND att_dates = "
                     "$2::date), 0) AS fs, coalesce((SELECT att_lock FROM data_dtr WHERE employeeid = $1 AND "
                     "att_dates = $3::date), 0) AS sc"),
                 SqlParams().add(employeeid).add(month.first()).add(month.first().addDays(15)));
    const bool first = r.toInt(0, QStringLiteral("fs")) != 0;
    const bool second = r.toInt(0, QStringLiteral("sc")) != 0;
    if (first && second)
        return PayrollOffer::Posted;
    if (first)
        return PayrollOffer::SecondQuincena;
    if (second)
        return PayrollOffer::FirstQuincena;
    return PayrollOffer::Monthly;
}

// Passes the whole month as the period, so the count covers every generated day of the month.
int PayrollCalculator::workingDays(DataCon& db, int employeeid, const DtrMonth& month) {
    const std::vector<RecordDay> days = monthDays(db, employeeid, month);
    return recordOf(days, DtrPeriod::of(month.first(), DtrReportMode::Monthly)).workingDays;
}

PayrollRecord PayrollCalculator::record(DataCon& db, int employeeid, const DtrPeriod& period) {
    return recordOf(monthDays(db, employeeid, DtrMonth(period.monthFirst)), period);
}

// Covers every posted line of the worker, not only one whose lock failed. The att_lock <> 1 test
// skips rows already locked, so the returned count covers only the days changed here.
qint64 PayrollCalculator::lockPostedPeriods(int employeeid) {
    const QueryResult posted = m_payroll.query(
        QStringLiteral("SELECT to_char(date_pay, 'yyyy-mm-dd') AS date_pay, modes FROM dtr_payroll "
                       "WHERE jo_employeeid = $1 AND duplicate_id NOT IN (-1, 0)"),
        SqlParams().add(employeeid));
    if (posted.empty())
        return 0;
    QStringList firsts, lasts;
    for (int i = 0; i < posted.rowCount(); ++i) {
        const QDate month = QDate::fromString(posted.text(i, QStringLiteral("date_pay")), Qt::ISODate);
        // A line whose date_pay does not parse adds no period; if none remain, both arrays are
        // empty and the update matches nothing.
        if (!month.isValid())
            continue;
        const int modes = posted.toInt(i, QStringLiteral("modes"));
        // Maps modes to a period the same way PayrollLines::from reads them: 1 is the first half,
        // 2 the second half, anything else the whole month.
        const DtrPeriod p = DtrPeriod::of(month, modes == 1   ? DtrReportMode::FirstQuincena
                                                 : modes == 2 ? DtrReportMode::SecondQuincena
                                                              : DtrReportMode::Monthly);
        firsts << toSqlDate(p.first);
        lasts << toSqlDate(p.last);
    }
    // Builds a PostgreSQL array literal from the date texts; unnest over the two arrays pairs the
    // nth first day with the nth last day.
    const auto array = [](const QStringList& days) {
        return QLatin1Char('{') + days.join(QLatin1Char(',')) + QLatin1Char('}');
    };
    return m_db.execute(
        QStringLiteral(
            "UPDATE data_dtr d SET att_lock = 1 FROM unnest($2::date[], $3::date[]) AS p(first_day, "
            "last_day) WHERE d.employeeid = $1 AND d.att_lock <> 1 AND d.att_dates BETWEEN p.first_day "
            "AND p.last_day"),
        SqlParams().add(employeeid).add(array(firsts)).add(array(lasts)));
}

// Throws UserError before any read when the month is invalid. Otherwise it runs one attendance
// read and two payroll reads, and then fills the record for the period that the lines decide.
PayrollStatus PayrollCalculator::inspect(int employeeid, const DtrMonth& month, DtrReportMode asked,
                                         const QDate& contractDay) {
    if (!month.isValid())
        throw UserError(QStringLiteral("Please select a month first."));
    PayrollStatus s;
    s.employeeid = employeeid;
    s.month = month;
    s.asked = asked;
    // An invalid contractDay falls back to the month's first day, which then picks the contract
    // covering that day.
    s.contractDay = contractDay.isValid() ? contractDay : month.first();
    const std::vector<RecordDay> days = monthDays(m_db, employeeid, month);
    s.workingDays = recordOf(days, DtrPeriod::of(month.first(), DtrReportMode::Monthly)).workingDays;

    // Takes the covering contract with the latest cdate_from, with the highest contract_ids
    // breaking ties. withheld is 0 when the month's year equals reg_bir and 1 otherwise. The
    // lateral joins on one constant row keep a single result row even when no contract or employee
    // row is found.
    const QueryResult r = m_payroll.query(
        QStringLiteral(
            "SELECT EXISTS (SELECT 1 FROM dtr_final WHERE jo_employeeid = $1 AND date_start BETWEEN $2::date "
            "AND "
            "$3::date) AS has_final, c.jo_rate::text AS jo_rate, c.contract_ids, t.withheld "
            "FROM (SELECT 1) AS one "
            "LEFT JOIN LATERAL (SELECT jo_rate, contract_ids FROM contract_services WHERE jo_employeeid = $1 "
            "AND $4::date BETWEEN cdate_from AND cdate_to ORDER BY cdate_from DESC, contract_ids DESC LIMIT "
            "1) c "
            "ON true "
            "LEFT JOIN LATERAL (SELECT CASE WHEN EXTRACT(year FROM $2::date) = reg_bir THEN 0 ELSE 1 END AS "
            "withheld FROM jo_emplyee WHERE jo_employeeid = $1 LIMIT 1) t ON true"),
        SqlParams().add(employeeid).add(month.first()).add(month.last()).add(s.contractDay));
    // PostgreSQL returns the boolean as the text "t" or "f" here.
    s.hasFinal = r.text(0, QStringLiteral("has_final")) == QLatin1String("t");
    // jo_rate is NULL only when no covering contract was joined, which tells a missing contract
    // apart from a zero rate.
    s.hasContract = !r.isNull(0, QStringLiteral("jo_rate"));
    if (s.hasContract) {
        s.monthlyRate = centavosOf(r.text(0, QStringLiteral("jo_rate")));
        s.contractId = r.toInt(0, QStringLiteral("contract_ids"));
    }
    s.taxWithheld = r.toInt(0, QStringLiteral("withheld")) != 0;
    s.lines = PayrollLines::from(
        linesOf(m_payroll.query(MonthLines, SqlParams().add(employeeid).add(month.first()))), asked);
    // Computed last, because the period depends on the mode that PayrollLines::from may have
    // forced.
    s.record = recordOf(days, s.period());
    return s;
}

namespace {

// Stores the line as open (duplicate_id -1) with only its period and rates, and returns the key
// the database assigned.
qint64 insertOpenLine(Transaction& t, int employeeid, const DtrMonth& month, DtrReportMode mode,
                      Centavos dayRate, Centavos monthlyRate) {
    return t
        .query(
            QStringLiteral("INSERT INTO dtr_payroll (jo_employeeid, date_pay, duplicate_id, modes, rate_day, "
                           "rate_month) VALUES ($1, $2, -1, $3, $4, $5) RETURNING dtr_payrollid"),
            SqlParams()
                .add(employeeid)
                .add(month.first())
                .add(static_cast<int>(mode))
                .add(plainAmount(dayRate))
                .add(plainAmount(monthlyRate)))
        .toLongLong(0, QStringLiteral("dtr_payrollid"));
}

// Only one session at a time makes a worker's open line.
void lockLineCreation(Transaction& t, int employeeid) {
    // The transaction-scoped advisory lock is held until the enclosing transaction ends. A second
    // session waits here until the first commits, and then sees the first session's line.
    t.query(QStringLiteral("SELECT pg_advisory_xact_lock($1::int, $2::int)"),
            SqlParams().add(PayrollLineLock).add(employeeid));
}

} // namespace

// The rates for a new line come from the working days alone with zero deductions; only dayRate and
// monthlyRate of those figures are used.
qint64 PayrollCalculator::openLine(PayrollStatus& status) {
    if (status.workingDays <= 0)
        throw UserError(QString::fromLatin1(NoWorkingDaysText));
    const PayrollFigures rates =
        computePayroll(status.period(), status.mode(), {status.workingDays, 0, 0, 0}, status.terms(0, 0, 0));
    // The lock is taken before the lines are read, so the read already sees any line another
    // session committed. An existing open line is reused; a new one is stored with the mode the
    // fresh lines give, which may be forced.
    const qint64 id = m_payroll.transaction([&](Transaction& t) -> qint64 {
        lockLineCreation(t, status.employeeid);
        const PayrollLines lines = PayrollLines::from(
            linesOf(t.query(MonthLines, SqlParams().add(status.employeeid).add(status.month.first()))),
            status.asked);
        // Only a fully posted month stops here. A forced half still gets its open line, and
        // lines.mode records which half.
        if (lines.monthPosted)
            throw UserError(alreadyPostedText());
        status.lines = lines;
        if (lines.openRowId)
            return *lines.openRowId;
        return insertOpenLine(t, status.employeeid, status.month, lines.mode, rates.dayRate,
                              rates.monthlyRate);
    });
    status.lines.openRowId = id;
    return id;
}

// Reads the time record again instead of using status.record, so the figures follow the current
// day rows.
PayrollFigures PayrollCalculator::compute(const PayrollStatus& status, Centavos pagibig, Centavos philhealth,
                                          Centavos sss) {
    const DtrPeriod period = status.period();
    return computePayroll(period, status.mode(), record(m_db, status.employeeid, period),
                          status.terms(pagibig, philhealth, sss));
}

// The days are read once, before the transaction, and serve both the count check and the day
// marks, so both describe the same rows.
PayrollPosting PayrollCalculator::post(const PayrollStatus& status, const PayrollFigures& f) {
    const std::vector<RecordDay> days = monthDays(m_db, status.employeeid, status.month);
    // recordOf over f.period must give exactly the counts the figures hold. Any change in working
    // days, absences, tardiness or days worked refuses the posting before anything is written.
    if (!sameCounts(recordOf(days, f.period), f))
        throw UserError(QStringLiteral("The time record of this period changed since the pay was computed: "
                                       "compute it again and check the figures before saving."));
    const QString postedMeanwhile =
        QStringLiteral("This pay period was posted meanwhile at another workstation; nothing was written.");

    PayrollPosting result;
    result.payrollId = m_payroll.transaction([&](Transaction& t) -> qint64 {
        // The month's lines again, locked until the commit: of two postings
        // of the same line, the second waits here and then finds it posted.
        const auto lockedLines = [&] {
            return linesOf(t.query(MonthLines + QStringLiteral(" ORDER BY dtr_payrollid FOR UPDATE"),
                                   SqlParams().add(status.employeeid).add(status.month.first())));
        };
        std::vector<PayrollLines::Row> rows = lockedLines();
        PayrollLines lines = PayrollLines::from(rows, f.mode);
        // Runs only when neither the status nor the locked read knows an open line. The advisory
        // lock plus a second locked read keeps two sessions from both inserting one.
        if (!status.lines.openRowId && !lines.openRowId) {
            // No open line yet (a posting without a connect before it): made
            // here, by one session at a time, after a fresh look.
            lockLineCreation(t, status.employeeid);
            rows = lockedLines();
            lines = PayrollLines::from(rows, f.mode);
        }
        // Same test as PayrollStatus::stop, applied to the locked rows and to the mode the figures
        // were computed for.
        if (lines.monthPosted || (lines.modeForced && lines.mode != f.mode))
            throw UserError(postedMeanwhile);
        qint64 id = 0;
        // The prepared line must still appear among the locked rows as open; if another session
        // posted it, its duplicate_id is no longer -1 or 0 and the posting is refused.
        if (status.lines.openRowId) {
            // The line this posting was prepared on must still be open.
            id = *status.lines.openRowId;
            if (std::none_of(rows.begin(), rows.end(),
                             [id](const PayrollLines::Row& r) { return r.id == id && isOpen(r); }))
                throw UserError(postedMeanwhile);
        } else if (lines.openRowId) {
            id = *lines.openRowId;
        } else {
            id = insertOpenLine(t, status.employeeid, status.month, f.mode, f.dayRate, f.monthlyRate);
        }

        // Parameters $1 to $15 follow the SET list below; the day columns take $16 onward.
        SqlParams values;
        values.add(id)
            .add(f.workedDays)
            .add(static_cast<int>(f.mode))
            .add(plainAmount(f.dayRate))
            .add(plainAmount(f.monthlyRate))
            .add(plainAmount(f.tardyDeduction))
            .add(f.absentDays)
            .add(plainAmount(f.gross))
            .add(plainAmount(f.pagibig))
            .add(plainAmount(f.sss))
            .add(plainAmount(f.philhealth))
            .add(plainAmount(f.tax))
            .add(plainAmount(f.totalDeduction))
            .add(plainAmount(f.net))
            .add(f.contractId);
        // Setting duplicate_id to the line's own key is what marks the line as posted for isOpen.
        QString sql = QStringLiteral(
            "UPDATE dtr_payroll SET num_worked = $2, duplicate_id = dtr_payrollid, modes = $3, rate_day = "
            "$4, "
            "rate_month = $5, tardy_deduc = $6, absents = $7, gross_pay = $8, pag_ibig = $9, sss = $10, "
            "medicare = $11, bir_deduct = $12, total_deduc = $13, net_pay = $14, contract_ids = $15");
        // Every day of the month with a record: "X" on a day worked in the
        // period, empty otherwise.
        int n = 15;
        // Each day read adds one column and one parameter, so a month with 30 day rows adds $16
        // through $45. Days outside the period are written empty on this line.
        for (const RecordDay& d : days) {
            const bool inPeriod = d.date >= f.period.first && d.date <= f.period.last;
            // Column names come only from dayColumn's fixed set; the data travels as parameters.
            sql += QStringLiteral(", %1 = $%2").arg(dayColumn(d.date)).arg(++n);
            values.add(inPeriod && d.worked() ? QStringLiteral("X") : QString(QLatin1String("")));
        }
        sql += QStringLiteral(" WHERE dtr_payrollid = $1");
        t.execute(sql, values);
        // Links the period's register rows to the posted line by its key.
        t.execute(QStringLiteral("UPDATE dtr_final SET dtr_data = $1 WHERE jo_employeeid = $2 AND date_start "
                                 "BETWEEN $3::date AND $4::date"),
                  SqlParams().add(id).add(status.employeeid).add(f.period.first).add(f.period.last));
        return id;
    });

    // Runs after the payroll commit and on the other database, so a failure here cannot undo the
    // posting. It is caught and reported in lockFailure, and lockPostedPeriods locks these days
    // later.
    try {
        result.daysLocked = m_db.execute(
            QStringLiteral("UPDATE data_dtr SET att_lock = 1 WHERE employeeid = $1 AND att_dates "
                           "BETWEEN $2::date AND $3::date AND att_lock <> 1"),
            SqlParams().add(status.employeeid).add(f.period.first).add(f.period.last));
    } catch (...) {
        result.lockFailure =
            QStringLiteral(
                "The pay period was posted, but its days could not be locked in the time record (%1). "
                "They will be locked the next time this employee is picked.")
                .arg(errorText(std::current_exception()));
    }
    return result;
}

} // namespace orv
