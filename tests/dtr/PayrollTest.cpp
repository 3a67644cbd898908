/*
 * Checks the payroll arithmetic in centavos without a database (computePayroll, the amount formats
 * and parseDeduction), then PayrollCalculator against both test databases. For a worker, month and
 * period, inspect reads a status saying what, if anything, stops the posting; openLine makes or
 * finds the open payroll line; compute works out the figures; post writes them and locks the
 * period's days in the time record. The tests cover the order of halves that offer and inspect
 * allow, recomputation when the time record changed, two sessions posting one period, and locks
 * that failed after the payroll commit.
 */
#include "PayrollFixture.h"

#include "data/Errors.h"
#include "dtr/PayrollCalculator.h"

#include <gtest/gtest.h>

#include <pqxx/connection>
#include <pqxx/transaction>

#include <atomic>
#include <thread>

using namespace orv;
using namespace orv::test;

namespace {

// April 2024: 22 weekdays, Monday the 1st.
const DtrMonth April = DtrMonth::parse("2024-04");

TEST(PayrollFigures, ComputesThePayOfAPeriod) {
    struct Case {
        const char* name;
        DtrReportMode mode;
        PayrollRecord record;
        PayrollTerms terms;
        Centavos dayRate, periodRate, absent, tardy, gross, tax, total, net;
    };
    // Month case: day rate 1,500,000 / 22 = 68,181.8, so 68,182; gross 1,500,000 - 68,182 - 4,261
    // = 1,427,557; tax is ten per cent of the month, 150,000. Odd rate: the second half's rate is
    // 750,001, and two absent days are 2 × 1,500,001 / 21 = 142,857.2, so 142,857 rather than 2 ×
    // 71,429. Deductions above the gross give a negative net.
    const Case cases[] = {
        {"month, 1 absent day, 30 minutes",
         DtrReportMode::Monthly,
         {22, 1, 30, 20},
         {1500000, 7, true, 0, 0, 0},
         68182,
         1500000,
         68182,
         4261,
         1427557,
         150000,
         150000,
         1277557},
        {"first half: ten per cent of the half",
         DtrReportMode::FirstQuincena,
         {22, 0, 0, 11},
         {1500000, 7, true, 0, 0, 0},
         68182,
         750000,
         0,
         0,
         750000,
         75000,
         75000,
         675000},
        {"second half of an odd rate",
         DtrReportMode::SecondQuincena,
         {21, 2, 0, 9},
         {1500001, 7, true, 0, 0, 0},
         71429,
         750001,
         142857,
         0,
         607144,
         75000,
         75000,
         532144},
        {"no tax, three deductions",
         DtrReportMode::Monthly,
         {22, 0, 0, 22},
         {1500000, 7, false, 20000, 30050, 58125},
         68182,
         1500000,
         0,
         0,
         1500000,
         0,
         108175,
         1391825},
        {"no contract",
         DtrReportMode::Monthly,
         {22, 1, 10, 21},
         {0, 0, true, 0, 0, 0},
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         0},
        {"deductions above the gross",
         DtrReportMode::FirstQuincena,
         {20, 10, 0, 1},
         {1000000, 1, false, 600000, 0, 0},
         50000,
         500000,
         500000,
         0,
         0,
         0,
         600000,
         -600000},
    };
    // Compares all eight figures at once; the case name tells which case failed.
    for (const Case& c : cases) {
        const PayrollFigures f =
            computePayroll(DtrPeriod::of(April.first(), c.mode), c.mode, c.record, c.terms);
        const std::vector<Centavos> got = {f.dayRate, f.periodRate, f.absentDeduction, f.tardyDeduction,
                                           f.gross,   f.tax,        f.totalDeduction,  f.net};
        const std::vector<Centavos> want = {c.dayRate, c.periodRate, c.absent, c.tardy,
                                            c.gross,   c.tax,        c.total,  c.net};
        EXPECT_EQ(got, want) << c.name;
    }
    const PayrollFigures f =
        computePayroll(DtrPeriod::of(April.first(), DtrReportMode::Monthly), DtrReportMode::Monthly,
                       {22, 1, 30, 20}, {1500000, 7, true, 0, 0, 0});
    // The day rate is shown with two decimals, absence and tardiness as "count = amount".
    EXPECT_EQ(formatRate(f.dayRate), "681.82");
    EXPECT_EQ(f.absentText(), "1 = 681.82");
    EXPECT_EQ(f.tardyText(), "30 = 42.61");
    EXPECT_EQ(formatAmount(f.gross), "14,275.57");

    // Zero working days is refused with a UserError whose text asks for the DTR to be generated.
    try {
        computePayroll(DtrPeriod::of(April.first(), DtrReportMode::Monthly), DtrReportMode::Monthly,
                       {0, 0, 0, 0}, {1500000, 7, true, 0, 0, 0});
        ADD_FAILURE() << "no working days computed";
    } catch (const UserError& e) {
        EXPECT_EQ(e.text(), "No working days in this month: generate the DTR first.");
    }
    // Three deductions at the column's limit add up beyond it.
    EXPECT_THROW(computePayroll(DtrPeriod::of(April.first(), DtrReportMode::Monthly), DtrReportMode::Monthly,
                                {22, 0, 0, 22}, {0, 0, false, MaxPayrollAmount, MaxPayrollAmount, 0}),
                 UserError);
}

TEST(PayrollFigures, AmountsAsShownAndAsTyped) {
    // formatAmount always shows two decimals, thousands commas and a leading minus; formatRate
    // omits a leading zero, ".50" for 50 centavos; plainAmount drops commas and trailing zeros,
    // 125,050 giving "1250.5".
    EXPECT_EQ(formatAmount(0), "0.00");
    EXPECT_EQ(formatAmount(123456789), "1,234,567.89");
    EXPECT_EQ(formatAmount(-120050), "-1,200.50");
    EXPECT_EQ(formatRate(0), ".00");
    EXPECT_EQ(formatRate(50), ".50");
    EXPECT_EQ(formatRate(1500000), "15,000.00");
    EXPECT_EQ(plainAmount(150000), "1500");
    EXPECT_EQ(plainAmount(125050), "1250.5");
    EXPECT_EQ(plainAmount(75), "0.75");

    struct Typed {
        const char* text;
        Centavos amount; // -1: refused
    };
    // An empty text and a lone full stop count as 0; a third decimal rounds half up, "1.235" to
    // 124 centavos; signs, letters, exponents and a second stop are refused, and so is
    // "999999999999.995", whose rounding passes MaxPayrollAmount.
    const Typed typed[] = {{"", 0},
                           {".", 0},
                           {"0", 0},
                           {"150", 15000},
                           {"150.5", 15050},
                           {".25", 25},
                           {"007.5", 750},
                           {"1.235", 124},
                           {"1.234", 123},
                           {"1.2.3", -1},
                           {"12a", -1},
                           {"-5", -1},
                           {"1e3", -1},
                           {"999999999999.99", MaxPayrollAmount},
                           {"1000000000000", -1},
                           {"999999999999.995", -1}};
    for (const Typed& t : typed) {
        // A negative amount in the table marks a text that must be refused.
        if (t.amount < 0) {
            EXPECT_THROW(parseDeduction("Pag-ibig", t.text), UserError) << t.text;
            continue;
        }
        EXPECT_EQ(parseDeduction("Pag-ibig", t.text), t.amount) << t.text;
    }
    try {
        // The field name passed in starts the message.
        parseDeduction("Philhealth", "12a");
    } catch (const UserError& e) {
        EXPECT_TRUE(e.text().startsWith("Philhealth must be an amount")) << e.text().toStdString();
    }
}

class PayrollTest : public PayrollFixture {
protected:
    // A calculator on the fixture's attendance and payroll connections.
    PayrollCalculator calculator() { return PayrollCalculator(db(), payroll()); }
    // Computes and posts a period as Save does; returns what the posting did.
    PayrollPosting postPeriod(int employeeid, DtrReportMode mode, Centavos pagibig = 0) {
        PayrollCalculator calc = calculator();
        PayrollStatus status = calc.inspect(employeeid, April, mode);
        EXPECT_EQ(status.stopText(), "");
        calc.openLine(status);
        // Pag-ibig is passed through; the other two deductions are 0.
        return calc.post(status, calc.compute(status, pagibig, 0, 0));
    }
    // The day columns as_1 .. as_31 of a line: X, "." for empty, "~" for NULL.
    QString marks(qint64 id) {
        // One character per day, 1 to 31, from as_1 .. as_31 of the line; April's as_31 is NULL,
        // so its marks end in "~".
        QStringList days;
        for (int d = 1; d <= 31; ++d)
            days << QStringLiteral("CASE WHEN as_%1 IS NULL THEN '~' WHEN as_%1 = '' THEN '.' ELSE as_%1 END")
                        .arg(d);
        return payroll()
            .query(QStringLiteral("SELECT concat(%1) AS m FROM dtr_payroll WHERE dtr_payrollid = $1")
                       .arg(days.join(", ")),
                   params(id))
            .text(0, "m");
    }
};

TEST_F(PayrollTest, AMonthPostedInHalvesThroughTheOpenLineRules) {
    addWorker(1001, "2024-04");
    setDay(1001, "2024-04-03", "absents = 1, display_dtr = 'Absent'");
    setDay(1001, "2024-04-10", "tardy = 30");
    // Day 22 is off; it is left unmarked in the second half below.
    setDay(1001, "2024-04-22", "att_off = 1");
    PayrollCalculator calc = calculator();
    // Nothing posted yet: the whole month is offered.
    EXPECT_EQ(PayrollCalculator::offer(db(), 1001, April), PayrollOffer::Monthly);

    // Connect for the first half: one open line with the period and the rates.
    PayrollStatus status = calc.inspect(1001, April, DtrReportMode::FirstQuincena);
    EXPECT_EQ(status.stop(), PayrollStop::None);
    EXPECT_EQ(status.workingDays, 22);
    EXPECT_EQ(status.monthlyRate, 1500000);
    EXPECT_TRUE(status.taxWithheld);
    // The id of the new line, listed as "id|-1|1": duplicate_id is -1 while open, and modes is 1
    // for the first half, 2 for the second below.
    const qint64 first = calc.openLine(status);
    EXPECT_EQ(lines(1001), QStringList{QString("%1|-1|1").arg(first)});
    EXPECT_EQ(
        payroll().query("SELECT rate_day::text AS d, rate_month::text AS m FROM dtr_payroll").text(0, "d"),
        "681.82");
    // A second connect finds the same open line.
    PayrollStatus again = calc.inspect(1001, April, DtrReportMode::FirstQuincena);
    EXPECT_EQ(calc.openLine(again), first);

    // Pag-ibig 100.00, medicare 200.00 and SSS 300.00 in centavos, as the stored line shows.
    const PayrollFigures f = calc.compute(status, 10000, 20000, 30000);
    EXPECT_EQ(f.periodRate, 750000);
    EXPECT_EQ(f.tax, 75000);
    EXPECT_EQ(f.absentText(), "1 = 681.82");
    EXPECT_EQ(f.tardyText(), "30 = 42.61");
    // April 1 to 15 has 11 weekdays; less the absent 3rd, 10.
    EXPECT_EQ(f.workedDays, 10);
    const PayrollPosting posted = calc.post(status, f);
    EXPECT_EQ(posted.payrollId, first);
    // Every calendar day of the half is locked, weekends too: 15.
    EXPECT_EQ(posted.daysLocked, 15);
    EXPECT_TRUE(posted.lockFailure.isEmpty());
    // Posting sets duplicate_id to the line's own id.
    EXPECT_EQ(lines(1001), QStringList{QString("%1|%1|1").arg(first)});
    const QueryResult line = payroll().query(
        "SELECT num_worked, absents, tardy_deduc::text AS t, gross_pay::text AS g, pag_ibig::text AS p, "
        "sss::text AS s, medicare::text AS m, bir_deduct::text AS b, total_deduc::text AS td, net_pay::text "
        "AS n, "
        "contract_ids FROM dtr_payroll");
    EXPECT_EQ(line.toInt(0, "num_worked"), 10);
    EXPECT_EQ(line.toInt(0, "absents"), 1);
    // Deductions of 1,350.00 are 750.00 of tax plus 100, 200 and 300; net 6,775.57 - 1,350.00 =
    // 5,425.57.
    EXPECT_EQ(
        QStringList({line.text(0, "t"), line.text(0, "g"), line.text(0, "p"), line.text(0, "m"),
                     line.text(0, "s"), line.text(0, "b"), line.text(0, "td"), line.text(0, "n")}),
        QStringList({"42.61", "6775.57", "100.00", "200.00", "300.00", "750.00", "1350.00", "5425.57"}));
    // X for each day worked in the half; the absent 3rd and the weekends are ".", and 16 to 30
    // belong to the other half.
    EXPECT_EQ(marks(first), "XX.XX..XXXXX..X...............~");
    // The register row points at the posted line.
    EXPECT_EQ(payroll()
                  .query("SELECT dtr_data FROM dtr_final WHERE jo_employeeid = 1001")
                  .toLongLong(0, "dtr_data"),
              first);
    EXPECT_EQ(lockedDays(1001), "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");

    // The next pick offers the second half; connect makes its open line.
    EXPECT_EQ(PayrollCalculator::offer(db(), 1001, April), PayrollOffer::SecondQuincena);
    PayrollStatus second = calc.inspect(1001, April, DtrReportMode::SecondQuincena);
    EXPECT_EQ(second.stop(), PayrollStop::None);
    // With the first half posted, the period is forced to the second.
    EXPECT_TRUE(second.lines.modeForced);
    const qint64 secondId = calc.openLine(second);
    EXPECT_EQ(lines(1001), QStringList({QString("%1|%1|1").arg(first), QString("%1|-1|2").arg(secondId)}));
    EXPECT_EQ(calc.post(second, calc.compute(second, 0, 0, 0)).daysLocked, 15);
    // 16 to 19, 23 to 26 and 29 to 30; the 22nd is off and unmarked.
    EXPECT_EQ(marks(secondId), "...............XXXX...XXXX..XX~");
    EXPECT_EQ(PayrollCalculator::offer(db(), 1001, April), PayrollOffer::Posted);

    // Nothing more for this month, whichever period is asked.
    for (const DtrReportMode mode :
         {DtrReportMode::Monthly, DtrReportMode::FirstQuincena, DtrReportMode::SecondQuincena}) {
        PayrollStatus done = calc.inspect(1001, April, mode);
        EXPECT_EQ(done.stop(), PayrollStop::AlreadyPosted);
        EXPECT_TRUE(done.lines.monthPosted);
        EXPECT_THROW(calc.openLine(done), UserError);
    }
    EXPECT_EQ(lines(1001).size(), 2);
}

TEST_F(PayrollTest, APostedMonthIsRefusedAndAHalfLeavesOnlyTheOtherHalf) {
    addWorker(1001, "2024-04");
    addWorker(1002, "2024-04");
    PayrollCalculator calc = calculator();

    postPeriod(1001, DtrReportMode::Monthly);
    EXPECT_EQ(PayrollCalculator::offer(db(), 1001, April), PayrollOffer::Posted);
    PayrollStatus status = calc.inspect(1001, April, DtrReportMode::Monthly);
    EXPECT_EQ(status.stop(), PayrollStop::AlreadyPosted);
    // stopText gives the short reason; openLine refuses with a text of its own.
    EXPECT_EQ(status.stopText(), "April 2024 is already posted");
    try {
        calc.openLine(status);
        ADD_FAILURE() << "a posted month got an open line";
    } catch (const UserError& e) {
        EXPECT_EQ(e.text(), "This employee is already done for this process!");
    }

    // The second half posted first leaves the first half, and only it.
    postPeriod(1002, DtrReportMode::SecondQuincena);
    EXPECT_EQ(PayrollCalculator::offer(db(), 1002, April), PayrollOffer::FirstQuincena);
    PayrollStatus whole = calc.inspect(1002, April, DtrReportMode::Monthly);
    EXPECT_EQ(whole.stop(), PayrollStop::AlreadyPosted);
    // Asked for the month, inspect turns to the half still open.
    EXPECT_EQ(whole.mode(), DtrReportMode::FirstQuincena);
    EXPECT_EQ(whole.stopText(),
              "the second half of April 2024 is already posted; only the first half can be");
    postPeriod(1002, DtrReportMode::FirstQuincena);
    EXPECT_EQ(PayrollCalculator::offer(db(), 1002, April), PayrollOffer::Posted);
    // Both halves locked: 30 days.
    EXPECT_EQ(lockedDays(1002).count(',') + 1, 30);
}

TEST_F(PayrollTest, WhatStopsAPosting) {
    addWorker(1001, "2024-04");
    addWorker(1002, "2024-04", "12000", 2024); // exempt from tax this year
    addWorker(1003, "2024-04");
    payroll().execute("DELETE FROM dtr_final WHERE jo_employeeid = 1003");
    addWorker(1004, "2024-04");
    // The contract starts on the 16th, after the month's first day.
    payroll().execute("UPDATE contract_services SET cdate_from = '2024-04-16' WHERE jo_employeeid = 1004");
    PayrollCalculator calc = calculator();

    const PayrollStatus exempt = calc.inspect(1002, April, DtrReportMode::Monthly);
    EXPECT_FALSE(exempt.taxWithheld);
    EXPECT_EQ(calc.compute(exempt, 0, 0, 0).tax, 0);
    // Without exemption the month's tax is ten per cent of 15,000.00.
    EXPECT_EQ(calc.compute(calc.inspect(1001, April, DtrReportMode::Monthly), 0, 0, 0).tax, 150000);

    const PayrollStatus noFinal = calc.inspect(1003, April, DtrReportMode::Monthly);
    EXPECT_EQ(noFinal.stop(), PayrollStop::NoFinal);
    EXPECT_EQ(noFinal.stopText(),
              "no DTR register row (dtr_final) for April 2024: the HR office must make it");

    // The contract is taken on the day given: the month's first day unless another.
    const PayrollStatus noContract = calc.inspect(1004, April, DtrReportMode::Monthly);
    EXPECT_EQ(noContract.stop(), PayrollStop::NoContract);
    // The date is written as MM/dd/yyyy.
    EXPECT_EQ(noContract.stopText(), "no contract covering 04/01/2024");
    // A status stopped for want of a contract computes to a gross of 0.
    EXPECT_EQ(calc.compute(noContract, 0, 0, 0).gross, 0);
    // Given the 16th, inspect finds the contract and its rate.
    const PayrollStatus later = calc.inspect(1004, April, DtrReportMode::SecondQuincena, QDate(2024, 4, 16));
    EXPECT_EQ(later.stop(), PayrollStop::None);
    EXPECT_EQ(later.monthlyRate, 1500000);

    // A month not generated has no working days: nothing is written.
    addFinal(1001, QDate(2024, 5, 1));
    PayrollStatus may = calc.inspect(1001, DtrMonth::parse("2024-05"), DtrReportMode::Monthly);
    EXPECT_EQ(may.stop(), PayrollStop::NoWorkingDays);
    EXPECT_EQ(may.stopText(), "no working days in May 2024: generate the DTR first");
    EXPECT_THROW(calc.openLine(may), UserError);
    // Refused before any line is written.
    EXPECT_TRUE(lines(1001).isEmpty());
}

TEST_F(PayrollTest, WorkingDaysAreWeekdaysThatAreNoHoliday) {
    addHoliday(db(), "2024-04-06", "Special Holiday"); // a Saturday
    addHoliday(db(), "2024-04-09", "Regular Holiday"); // a Tuesday
    addWorker(1001, "2024-04");
    // 22 weekdays less the Tuesday holiday; the Saturday holiday changes nothing.
    EXPECT_EQ(PayrollCalculator::workingDays(db(), 1001, April), 21);
    const PayrollRecord r =
        PayrollCalculator::record(db(), 1001, DtrPeriod::of(April.first(), DtrReportMode::FirstQuincena));
    // 11 weekdays from the 1st to the 15th, less the 9th.
    EXPECT_EQ(r.workedDays, 10);
}

TEST_F(PayrollTest, AChangedTimeRecordIsComputedAgainBeforeItIsPosted) {
    addWorker(1001, "2024-04");
    PayrollCalculator calc = calculator();
    PayrollStatus status = calc.inspect(1001, April, DtrReportMode::Monthly);
    calc.openLine(status);
    // The figures are computed, then the time record changes under them.
    const PayrollFigures f = calc.compute(status, 0, 0, 0);
    setDay(1001, "2024-04-02", "absents = 1");
    // Figures older than the time record are refused; the line stays open and no day is locked.
    EXPECT_THROW(calc.post(status, f), UserError);
    EXPECT_EQ(lines(1001).front().section('|', 1, 1), "-1");
    EXPECT_EQ(lockedDays(1001), "");
    // Computed again, the month posts and locks all 30 days.
    EXPECT_EQ(calc.post(status, calc.compute(status, 0, 0, 0)).daysLocked, 30);
}

TEST_F(PayrollTest, TwoWorkstationsPostingTheSamePeriodPostItOnce) {
    addWorker(1001, "2024-04");
    // Second connections to both databases, as another workstation has.
    DataCon otherDb(database().settings());
    DataCon otherPayroll(payrollDatabase().settings());
    PayrollCalculator here(db(), payroll());
    PayrollCalculator there(otherDb, otherPayroll);
    PayrollStatus a = here.inspect(1001, April, DtrReportMode::Monthly);
    PayrollStatus b = there.inspect(1001, April, DtrReportMode::Monthly);
    // Both connects find the same open line.
    EXPECT_EQ(here.openLine(a), there.openLine(b));
    const PayrollFigures fa = here.compute(a, 0, 0, 0);
    const PayrollFigures fb = there.compute(b, 0, 0, 0);

    // A third session holds the line while both postings start, so both
    // meet the row lock; then it lets go.
    pqxx::connection holder(payrollDatabase().settings().conninfo());
    // The FOR UPDATE locks every dtr_payroll row until this transaction commits below.
    auto hold = std::make_unique<pqxx::work>(holder);
    hold->exec("SELECT 1 FROM dtr_payroll FOR UPDATE");
    // Atomic because both threads count.
    std::atomic<int> posted = 0, refused = 0;
    // Counts a posting or a refusal; a refusal must carry the meanwhile-posted message.
    const auto attempt = [&](PayrollCalculator& calc, const PayrollStatus& s, const PayrollFigures& f) {
        try {
            calc.post(s, f);
            ++posted;
        } catch (const UserError& e) {
            EXPECT_EQ(e.text(),
                      "This pay period was posted meanwhile at another workstation; nothing was written.");
            ++refused;
        }
    };
    // std::ref and std::cref pass the calculators, statuses and figures by reference; std::thread
    // would copy them otherwise.
    std::thread first(attempt, std::ref(here), std::cref(a), std::cref(fa));
    std::thread second(attempt, std::ref(there), std::cref(b), std::cref(fb));
    // Both are waiting for the lock before it is released.
    pqxx::connection watcher(payrollDatabase().settings().conninfo());
    bool bothWaiting = false;
    // Polls pg_locks for ungranted locks every 10 ms, about ten seconds at most.
    for (int i = 0; i < 1000 && !bothWaiting; ++i) {
        pqxx::work w(watcher);
        bothWaiting = w.exec("SELECT 1 FROM pg_locks WHERE NOT granted").size() >= 2;
        w.commit();
        if (!bothWaiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(bothWaiting);
    // Releasing the rows lets both postings go on; one posts and the other finds the period
    // posted.
    hold->commit();
    first.join();
    second.join();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(refused, 1);
    const QStringList l = lines(1001);
    ASSERT_EQ(l.size(), 1);
    // The one line is posted: its id equals its duplicate_id.
    EXPECT_EQ(l.front().section('|', 0, 0), l.front().section('|', 1, 1));

    // Postings without a connect before them (the command line's) make the
    // open line themselves, one session at a time: still one posting.
    addWorker(1002, "2024-04");
    PayrollStatus c = here.inspect(1002, April, DtrReportMode::FirstQuincena);
    PayrollStatus d = there.inspect(1002, April, DtrReportMode::FirstQuincena);
    posted = 0;
    refused = 0;
    // figures is computed from the status alone, and no openLine is called before these postings.
    std::thread third(attempt, std::ref(here), std::cref(c), c.figures(0, 0, 0));
    std::thread fourth(attempt, std::ref(there), std::cref(d), d.figures(0, 0, 0));
    third.join();
    fourth.join();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(lines(1002).size(), 1);
}

TEST_F(PayrollTest, DaysNotLockedAfterThePayrollCommitAreLockedAtTheNextPick) {
    addWorker(1001, "2024-04");
    // The time record refuses the lock: the failure comes after the payroll commit.
    database().exec("CREATE FUNCTION refuse_lock() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                    "RAISE EXCEPTION 'lock refused for the test'; END $$; "
                    "CREATE TRIGGER refuse_lock BEFORE UPDATE OF att_lock ON data_dtr "
                    "FOR EACH ROW EXECUTE FUNCTION refuse_lock();");
    // The posting still returns; lockFailure carries the message with the trigger's text.
    const PayrollPosting p = postPeriod(1001, DtrReportMode::FirstQuincena);
    EXPECT_TRUE(p.lockFailure.startsWith("The pay period was posted, but its days could not be locked"))
        << p.lockFailure.toStdString();
    EXPECT_TRUE(p.lockFailure.contains("lock refused for the test"));
    EXPECT_TRUE(p.lockFailure.endsWith("They will be locked the next time this employee is picked."));
    EXPECT_EQ(lines(1001), QStringList{QString("%1|%1|1").arg(p.payrollId)});
    EXPECT_EQ(lockedDays(1001), "");
    // offer takes only the attendance database, where no day is locked, so it still offers the
    // month.
    EXPECT_EQ(PayrollCalculator::offer(db(), 1001, April), PayrollOffer::Monthly);
    // Even so, connect offers only the second half now.
    EXPECT_EQ(calculator().inspect(1001, April, DtrReportMode::Monthly).mode(),
              DtrReportMode::SecondQuincena);

    database().exec("DROP TRIGGER refuse_lock ON data_dtr");
    PayrollCalculator calc = calculator();
    // With the trigger gone, lockPostedPeriods locks the 15 days of the posted half; a second call
    // finds none left.
    EXPECT_EQ(calc.lockPostedPeriods(1001), 15);
    EXPECT_EQ(lockedDays(1001), "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
    EXPECT_EQ(PayrollCalculator::offer(db(), 1001, April), PayrollOffer::SecondQuincena);
    EXPECT_EQ(calc.lockPostedPeriods(1001), 0);
}

} // namespace
