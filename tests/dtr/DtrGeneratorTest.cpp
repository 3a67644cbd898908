/*
 * Checks how DtrGenerator turns raw punches, holidays and stored marks into data_dtr day rows for
 * a month. Each test seeds people, punches, holidays or ready-made rows through the DatabaseTest
 * helpers, calls generation, and reads rows back with dayRow, dayRows or wholeTable. The fixture
 * links employee 1001 to bio ID 7, so punch() and generate() always refer to the same person.
 * Later tests cover repeat runs, round-trip counts, rollback after a failed month, and the batch
 * path from PersonnelRegister::withPunchesIn into generateMany.
 */
#include "DtrTestData.h"

#include "data/Errors.h"
#include "dtr/DtrGenerator.h"
#include "fixtures/TestDatabase.h"
#include "registry/PersonnelRegister.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

namespace {

// Every test generates this month, so the weekday and holiday dates in the cases below are picked
// against its calendar, for example 2, 3, 9 and 10 March are weekend days.
const DtrMonth March2024(QDate(2024, 3, 1)); // Friday the 1st; 31 days

class DtrGeneratorTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // Bio ID 7 here must match the 7 that punch() and generate() pass, or the punches would
        // belong to nobody.
        addPerson(db(), 1001, "7", "Santos", "Juan");
    }
    void punch(const QString& stamp, const QString& mode) { addPunch(db(), 7, stamp, mode); }
    // A row that exists before the generation, with hand-set flags and times.
    void existing(const QString& day, const QString& columns, const QString& values) {
        // The column list and values are pasted into the SQL text as given. works is always 1, so
        // a seeded row starts as a working day and the generator decides the rest.
        database().exec(
            QStringLiteral("INSERT INTO data_dtr (employeeid, bioid, att_dates, works, %1) VALUES (1001, "
                           "7, '%2', 1, %3)")
                .arg(columns, day, values));
    }
    // Returns the number of day rows written, which the first test expects to equal the days in
    // the month.
    qint64 generate() { return DtrGenerator(db()).generateMonth(1001, 7, March2024); }
};

TEST_F(DtrGeneratorTest, FirstGenerationCreatesOneRowPerDayWithWeekends) {
    EXPECT_EQ(generate(), 31);
    const auto rows = dayRows(db(), 1001);
    ASSERT_EQ(rows.size(), 31u);
    for (const DayRow& r : rows) {
        const int dow = QDate::fromString(r.day, "yyyy-MM-dd").dayOfWeek();
        // In Qt, dayOfWeek() returns 6 for Saturday and 7 for Sunday. Weekend rows are stored as
        // non-working and show the day name.
        EXPECT_EQ(r.works, dow >= 6 ? 0 : 1) << r.day.toStdString();
        EXPECT_EQ(r.display, dow == 6 ? "Saturday" : dow == 7 ? "Sunday" : "") << r.day.toStdString();
        EXPECT_EQ(r.bioid, 7);
        EXPECT_EQ(r.tardy, 0);
    }
    // A 29-day February and a 30-day April as well.
    EXPECT_EQ(DtrGenerator(db()).generateMonth(1001, 7, DtrMonth(QDate(2024, 2, 1))), 29);
    // Any date inside the month selects the whole month: 17 April still yields 30 rows.
    EXPECT_EQ(DtrGenerator(db()).generateMonth(1001, 7, DtrMonth(QDate(2023, 4, 17))), 30);
}

TEST_F(DtrGeneratorTest, PunchesBecomeTimesAndMinutesByTheRules) {
    struct Case {
        QString day;
        std::vector<std::pair<QString, QString>> punches; // time, mode
        QString t1, t2, t3, t4;
        int tardy;
        const char* why;
    };
    // Worked minutes from the cases below, all against 08:00, 12:00, 13:00 and 17:00 with seconds
    // dropped. Two check-ins at 08:10 and 08:20 give 10 + 20 = 30. A check-in at 10:59:59 gives
    // 10:59 - 08:00 = 179. A check-out at 11:45 is 15 early. A check-out at 13:00 lands in PM-OUT,
    // so 17:00 - 13:00 = 240. On the 20th, 13:30 is 30 late and 16:50 is 10 early, so 40.
    const std::vector<Case> cases = {
        {"2024-03-04",
         {{"08:10:00", "check-in"}, {"08:20:00", "check-in"}},
         "08:20:00",
         "-",
         "-",
         "-",
         30,
         "the last check-in is kept; both count"},
        {"2024-03-05", {{"08:00:59", "check-in"}}, "08:00:59", "-", "-", "-", 0, "seconds are dropped"},
        {"2024-03-06", {{"08:01:00", "check-in"}}, "08:01:00", "-", "-", "-", 1, "one minute late"},
        {"2024-03-07", {{"10:59:59", "check-in"}}, "10:59:59", "-", "-", "-", 179, "last AM-IN second"},
        {"2024-03-08", {{"11:00:00", "check-in"}}, "-", "-", "11:00:00", "-", 0, "11:00 is PM-IN"},
        {"2024-03-11", {{"11:45:00", "check-out"}}, "-", "11:45:00", "-", "-", 15, "left 15 minutes early"},
        {"2024-03-12", {{"12:30:00", "check-out"}}, "-", "12:30:00", "-", "-", 0, "after noon"},
        {"2024-03-13", {{"13:00:00", "check-out"}}, "-", "-", "-", "13:00:00", 240, "13:00 is PM-OUT"},
        {"2024-03-14", {{"18:30:00", "check-out"}}, "-", "-", "-", "18:30:00", 0, "late check-out"},
        {"2024-03-15",
         {{"16:00:00", "check-in"},
          {"19:00:00", "check-out"},
          {"09:00:00", "break-out"},
          {"07:00:00", "overtime-in"}},
         "-",
         "-",
         "-",
         "-",
         0,
         "past the limits or other modes"},
        {"2024-03-18", {{"08:05:00", "CHECK-IN"}}, "08:05:00", "-", "-", "-", 5, "mode in capitals"},
        {"2024-03-19",
         {{"07:55:00", "Check-In"},
          {"12:00:00", "check-out"},
          {"12:55:00", "check-in"},
          {"17:00:00", "Check-out"}},
         "07:55:00",
         "12:00:00",
         "12:55:00",
         "17:00:00",
         0,
         "a full day on time"},
        {"2024-03-20",
         {{"13:30:59", "check-in"}, {"16:50:00", "check-out"}},
         "-",
         "-",
         "13:30:59",
         "16:50:00",
         40,
         "afternoon late in and early out"},
    };
    // All punches go in first, then one generation run fills every case day at once.
    for (const Case& c : cases)
        for (const auto& [time, mode] : c.punches)
            punch(c.day + " " + time, mode);
    punch("2024-03-31 23:59:59", "check-in");             // a Sunday night punch: no mode
    punch("2024-04-01 08:30:00", "check-in");             // next month: not this month's business
    // Bio 8 is not in the register. Its 07:00 punch must not replace the 08:20 arrival expected on
    // the 4th.
    addPunch(db(), 8, "2024-03-04 07:00:00", "check-in"); // someone else's

    generate();
    for (const Case& c : cases) {
        const DayRow r = dayRow(db(), 1001, c.day);
        EXPECT_EQ(QStringList({r.time1, r.time2, r.time3, r.time4}), QStringList({c.t1, c.t2, c.t3, c.t4}))
            << c.day.toStdString() << ": " << c.why;
        EXPECT_EQ(r.tardy, c.tardy) << c.day.toStdString() << ": " << c.why;
    }
    EXPECT_EQ(dayRow(db(), 1001, "2024-03-31").time1, "-");
    // The April punch must not add a 32nd row.
    EXPECT_EQ(dayRows(db(), 1001).size(), 31u);
}

TEST_F(DtrGeneratorTest, MinutesAreCountedOnTheClockWhateverTheServersTimeZone) {
    db().execute("SET TIME ZONE 'America/New_York'"); // clocks go forward at 02:00 on 2024-03-10
    punch("2024-03-10 01:30:00", "check-out");        // 12:00 - 01:30 on the clock: 630 minutes
    punch("2024-03-10 17:30:00", "check-out");        // 0
    generate();
    // Because clocks jump forward an hour that morning, elapsed time from 01:30 to 12:00 is only
    // 570 minutes. The expected 630 proves minutes come from wall-clock times.
    EXPECT_EQ(dayRow(db(), 1001, "2024-03-10").tardy, 630);
    // A check-out before noon is stored as AM-OUT, time2.
    EXPECT_EQ(dayRow(db(), 1001, "2024-03-10").time2, "01:30:00");
}

TEST_F(DtrGeneratorTest, MarksAndHolidaysDecideTheShownText) {
    addHoliday(db(), "2024-03-21", "Regular Holiday"); // Thursday
    addHoliday(db(), "2024-03-24", "Special Holiday"); // Sunday
    addHoliday(db(), "2024-03-29", "absent");          // owned by the mark: cleared
    // With both marks set, Absent wins over the off-day text.
    existing("2024-03-22", "absents, att_off", "1, 1");
    existing("2024-03-25", "att_off", "1");
    // The mark decides the shown text, but the holiday flag below is still set.
    existing("2024-03-21", "absents", "1"); // absent on a holiday
    // The stored 'Absent' text has no absents flag behind it, so generation replaces it. The 15
    // added minutes are kept and added to the 10 computed from the 08:10 punch.
    existing("2024-03-26", "add_tardy, display_dtr", "15, 'Absent'");
    // The stored tardy of 99 is thrown away. With no punches, the stored times stay, but they
    // yield no minutes; the 08:03 arrival would otherwise add 3.
    existing("2024-03-27", "add_tardy, att_time1, att_time4, tardy",
             "7, '2024-03-27 08:03:00', '2024-03-27 17:00:00', 99");
    database().exec(
        "INSERT INTO data_dtr (employeeid, bioid, att_dates, works, display_dtr) VALUES (1001, 7, "
        "'2024-03-28', 0, '--:--')"); // works stays as stored
    punch("2024-03-26 08:10:00", "check-in");

    generate();
    const auto row = [&](const char* day) { return dayRow(db(), 1001, day); };
    EXPECT_EQ(row("2024-03-22").display, "Absent");
    EXPECT_EQ(row("2024-03-25").display, "--:--");
    EXPECT_EQ(row("2024-03-21").display, "Absent");
    EXPECT_EQ(row("2024-03-21").holidays, 1);
    // A holiday that falls on a Sunday keeps showing the day name, yet it is still flagged as a
    // holiday.
    EXPECT_EQ(row("2024-03-24").display, "Sunday");
    EXPECT_EQ(row("2024-03-24").holidays, 1);
    // A holiday named like the mark shows no text of its own but still sets the flag.
    EXPECT_EQ(row("2024-03-29").display, "");
    EXPECT_EQ(row("2024-03-29").holidays, 1);
    EXPECT_EQ(row("2024-03-26").display, "");
    EXPECT_EQ(row("2024-03-26").tardy, 25); // 10 computed + 15 added
    const DayRow kept = row("2024-03-27");
    EXPECT_EQ(kept.time1, "08:03:00"); // no punches: stored times stay
    EXPECT_EQ(kept.time4, "17:00:00");
    EXPECT_EQ(kept.tardy, 7); // only the added minutes
    EXPECT_EQ(row("2024-03-28").works, 0);
    // The stored '--:--' has no off flag behind it, so it is cleared.
    EXPECT_EQ(row("2024-03-28").display, "");
    EXPECT_EQ(row("2024-03-20").holidays, 0);
}

TEST_F(DtrGeneratorTest, RemovedHolidayIsClearedAndASecondRunChangesNothing) {
    addHoliday(db(), "2024-03-28", "Town Fiesta");
    punch("2024-03-04 08:10:00", "check-in");
    generate();
    EXPECT_EQ(dayRow(db(), 1001, "2024-03-28").display, "Town Fiesta");
    EXPECT_EQ(dayRow(db(), 1001, "2024-03-28").holidays, 1);
    // A snapshot of the whole table. An identical second run proves generation repeats to the same
    // result.
    const QStringList once = wholeTable(db());
    generate();
    EXPECT_EQ(wholeTable(db()), once);

    // Once the holiday rows are gone, regeneration must clear both the text and the flag on rows
    // it wrote earlier.
    db().execute("DELETE FROM holidays");
    generate();
    EXPECT_EQ(dayRow(db(), 1001, "2024-03-28").display, "");
    EXPECT_EQ(dayRow(db(), 1001, "2024-03-28").holidays, 0);
}

TEST_F(DtrGeneratorTest, LockedDaysAreRecomputedButKeepTheirFlags) {
    // A locked row that is also marked absent.
    existing("2024-03-04", "att_lock, absents", "1, 1");
    punch("2024-03-05 08:15:00", "check-in");
    database().exec("INSERT INTO data_dtr (employeeid, bioid, att_dates, works, att_lock) VALUES (1001, 7, "
                    "'2024-03-05', 1, 1)");
    generate();
    EXPECT_EQ(dayRow(db(), 1001, "2024-03-04").display, "Absent");
    EXPECT_EQ(dayRow(db(), 1001, "2024-03-04").lock, 1);
    // The locked 5th still gets 08:15 - 08:00 = 15 minutes from its punch.
    EXPECT_EQ(dayRow(db(), 1001, "2024-03-05").tardy, 15);
}

TEST_F(DtrGeneratorTest, OneEmployeeMonthIsOneStatementInOneTransaction) {
    for (int d = 1; d <= 31; ++d)
        punch(QStringLiteral("2024-03-%1 08:0%2:00").arg(d, 2, 10, QLatin1Char('0')).arg(d % 10), "check-in");
    db().resetRoundTrips();
    generate();
    EXPECT_EQ(db().roundTrips(), 3); // begin, the statement, commit
    db().resetRoundTrips();
    generate();
    // The second run updates existing rows and still costs just one statement.
    EXPECT_EQ(db().roundTrips(), 3);
}

TEST_F(DtrGeneratorTest, AFailedMonthLeavesNothingBehind) {
    existing("2024-03-05", "add_tardy", "2147483600");
    // 2147483600 + 120 = 2147483720, which is above the 32-bit maximum of 2147483647.
    punch("2024-03-05 10:00:00", "check-in"); // 120 minutes + the added ones overflow the column
    punch("2024-03-04 08:30:00", "check-in");
    const QStringList before = wholeTable(db());
    EXPECT_ANY_THROW(generate());
    // The 4th, which would succeed alone, must also be absent afterwards: the month is written
    // whole or not at all.
    EXPECT_EQ(wholeTable(db()), before);
}

class DtrBatchTest : public DatabaseTest {};

TEST_F(DtrBatchTest, AnOfficeOrEveryoneWithPunchesInOneRun) {
    database().exec(
        "INSERT INTO offices (officeid, off_name, off_short) VALUES (1, 'Mayor''s Office', 'MMO'), "
        "(2, 'Treasury', 'MTO')");
    // The trailing argument is the office ID used by withPunchesIn below.
    addPerson(db(), 1001, "1", "Santos", "Juan", {}, {}, 1);
    addPerson(db(), 1002, "2", "Reyes", "Ana", {}, {}, 1);
    addPerson(db(), 1003, "3", "Cruz", "Nestor", {}, {}, 2);
    addPerson(db(), 1004, "4", "Lim", "Jo", {}, {}, 2);       // no punches in March
    addPerson(db(), 0, "5", "Unlinked", "Pat", {}, {}, 2);    // no employee id
    addPerson(db(), 1003, "33", "Cruz", "Nestor", {}, {}, 2); // re-enrolled under a second bio ID
    // Each person's minute equals the bio ID, so bio 1 arrives at 08:01 and bio 33 at 08:33. Tardy
    // minutes can then be read straight off the ID.
    for (int bio : {1, 2, 3, 5, 33})
        addPunch(db(), bio, QStringLiteral("2024-03-04 08:%1:00").arg(bio, 2, 10, QLatin1Char('0')),
                 "check-in");
    addPunch(db(), 33, "2024-03-05 13:10:00", "check-in");
    addPunch(db(), 3, "2024-03-06 08:20:00", "check-in"); // only under the first bio ID
    addPunch(db(), 4, "2024-04-01 08:00:00", "check-in");

    addPerson(db(), 1005, "A12", "Odd", "Bio", {}, {}, 2); // a bio ID that is no number: named, left out
    addPunch(db(), 12, "2024-03-04 08:00:00", "check-in");

    DtrGenerator generator(db());
    PersonnelRegister people(db());
    const auto mayor = people.withPunchesIn(March2024, 1);
    ASSERT_EQ(mayor.size(), 2u);
    EXPECT_EQ(mayor[0].employeeid, 1001);
    EXPECT_EQ(mayor[0].name, "Santos, Juan");

    QStringList notes;
    const auto all = people.withPunchesIn(March2024, std::nullopt, &notes);
    // Bio 5, with no employee ID, and bio A12, which is not a number, go into notes instead of the
    // list. 1004 only has April punches, so it does not appear.
    ASSERT_EQ(all.size(), 4u); // 1001, 1002, 1003 twice
    ASSERT_EQ(notes.size(), 2);
    EXPECT_TRUE(notes[0].contains("Unlinked, Pat (bio ID 5)")) << notes[0].toStdString();
    EXPECT_TRUE(notes[1].contains("Odd, Bio (bio ID \"A12\")")) << notes[1].toStdString();

    std::vector<std::pair<int, int>> progress;
    db().resetRoundTrips();
    const DtrBatchResult result = generator.generateMany(
        all, March2024, [&](int done, int total) { progress.emplace_back(done, total); });
    // 1003 appears twice in the list but counts as one employee.
    EXPECT_EQ(result.employees, 3);
    EXPECT_EQ(result.days, 3 * 31);
    EXPECT_EQ(db().roundTrips(), 3); // one statement, 1003's two bio IDs in it together
    EXPECT_EQ(progress.back(), std::make_pair(3, 3));
    ASSERT_EQ(result.notes.size(), 1);
    // The single batch note names 1003, the employee listed under two bio IDs.
    EXPECT_TRUE(result.notes[0].contains("1003")) << result.notes[0].toStdString();
    EXPECT_EQ(dayRow(db(), 1001, "2024-03-04").tardy, 1);
    EXPECT_EQ(dayRow(db(), 1002, "2024-03-04").tardy, 2);
    // Both bio IDs of 1003 feed one month: the latest arrival of the two, the
    // minutes of both, and a day punched under one of them only keeps its minutes.
    const auto expectCruzMonth = [&](const char* how) {
        EXPECT_EQ(dayRow(db(), 1003, "2024-03-04").time1, "08:33:00") << how;
        // Both arrivals count, 3 + 33, while time1 keeps the later 08:33, as with two check-ins on
        // one bio ID.
        EXPECT_EQ(dayRow(db(), 1003, "2024-03-04").tardy, 3 + 33) << how;
        EXPECT_EQ(dayRow(db(), 1003, "2024-03-05").time3, "13:10:00") << how;
        // The 13:10 check-in is PM-IN, 10 minutes after 13:00.
        EXPECT_EQ(dayRow(db(), 1003, "2024-03-05").tardy, 10) << how;
        EXPECT_EQ(dayRow(db(), 1003, "2024-03-06").time1, "08:20:00") << how;
        EXPECT_EQ(dayRow(db(), 1003, "2024-03-06").tardy, 20) << how;
        EXPECT_EQ(dayRows(db(), 1003).size(), 31u) << how;
        // The month's rows are stored under the first bio ID, 3.
        EXPECT_EQ(dayRows(db(), 1003).front().bioid, 3) << how;
    };
    expectCruzMonth("everyone");
    // With no March punches, 1004 gets no rows at all.
    EXPECT_TRUE(dayRows(db(), 1004).empty());

    // One employee by id: every bio ID in the register, also one without punches.
    addPerson(db(), 1003, "99", "Cruz", "Nestor", {}, {}, 2);
    const auto profiles = people.bioIdsOf(1003);
    // bioIdsOf lists all three profiles, including bio 99, which has no punches.
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[1].bioid, 33);
    // Regenerating from the profile list gives the same month as the batch run. The punchless bio
    // 99 changes nothing.
    EXPECT_EQ(generator.generateMany(profiles, March2024).employees, 1);
    expectCruzMonth("by employee id");
    // An employee ID with no profile throws UserError.
    EXPECT_THROW(people.bioIdsOf(4242), UserError);
}

} // namespace
