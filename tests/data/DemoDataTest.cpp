// The demo data set that run.sh loads: it must load into the schemas as they
// are, and give the demo what it promises.
#include "data/DataCon.h"
#include "devices/AttendanceDownloader.h"
#include "dtr/BatchGeneration.h"
#include "dtr/DtrGenerator.h"
#include "dtr/DtrReview.h"
#include "registry/OfficeRegistry.h"

#include "fixtures/TestDatabase.h"
#include "fixtures/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QProcess>

#include <algorithm>

using namespace orv;

namespace {

// Easter Sunday of the Gregorian calendar (the anonymous algorithm, as
// published by Meeus), worked here apart from the demo data's own SQL.
QDate easterSunday(int y) {
    const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4;
    const int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7, m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(y, month, day);
}

// Loads db/demo.sql as run.sh does: psql switches to the payroll database half-way.
void loadDemo(const test::TestDatabase& attendance, const test::TestDatabase& payroll) {
    QFile file(test::sourceDir() + QStringLiteral("/db/demo.sql"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(file.readAll());
    const QString marker = QStringLiteral("\\connect kestrelbook");
    const qsizetype split = script.indexOf(marker);
    ASSERT_GT(split, 0);
    attendance.exec(script.left(split));
    payroll.exec(script.mid(split + marker.size()));
}

TEST(DemoData, LoadsIntoBothSchemasWithWhatTheDemoNeeds) {
    test::TestDatabase attendance;
    test::TestDatabase payroll(test::TestDatabase::Kind::Payroll);
    ASSERT_NO_FATAL_FAILURE(loadDemo(attendance, payroll));

    DataCon db(attendance.settings());
    const auto count = [](DataCon& on, const QString& sql, const SqlParams& params = {}) {
        return on.query(sql, params).text(0, 0).toInt();
    };
    EXPECT_EQ(count(db, "SELECT count(*) FROM offices"), 3);
    EXPECT_EQ(count(db, "SELECT count(*) FROM zkteco_devices d JOIN offices o ON o.officeid = d.officeid "
                        "WHERE zkteco_ipadd = '127.0.0.1'"),
              2);
    EXPECT_EQ(count(db, "SELECT count(DISTINCT bioid::int) FROM bioemp_profile WHERE employeeid IS NOT NULL"),
              30);
    EXPECT_EQ(count(db, "SELECT count(*) FROM end_user WHERE usernames = 'admin' AND activate_status = 1"),
              1);
    EXPECT_EQ(count(db, "SELECT count(*) FROM accounts_nofi"), 1);

    // The regular holidays of this year: the fixed ones, Maundy Thursday and
    // Good Friday, National Heroes Day.
    const QueryResult holidays = db.query(
        "SELECT hol_date FROM holidays WHERE extract(year from hol_date) = extract(year from current_date) "
        "ORDER BY hol_date");
    QList<QDate> days;
    for (int i = 0; i < holidays.rowCount(); ++i)
        days << QDate::fromString(holidays.text(i, 0), Qt::ISODate);
    const int year = QDate::currentDate().year();
    EXPECT_TRUE(days.contains(QDate(year, 1, 1)));
    EXPECT_TRUE(days.contains(QDate(year, 12, 30)));
    EXPECT_GE(days.size(), 9);
    const QDate easter = easterSunday(year);
    EXPECT_TRUE(days.contains(easter.addDays(-3))) << "Maundy Thursday";
    EXPECT_TRUE(days.contains(easter.addDays(-2))) << "Good Friday";

    // Every employee of the register is a payroll employee with a contract for
    // today; two new hires are not registered yet.
    DataCon pay(payroll.settings());
    EXPECT_EQ(count(pay, "SELECT count(*) FROM jo_emplyee"), 32);
    EXPECT_EQ(count(pay, "SELECT count(DISTINCT jo_employeeid) FROM contract_services "
                         "WHERE current_date BETWEEN cdate_from AND cdate_to"),
              32);
    // The month of the demo's punches (the previous one, last December in
    // January) can be posted: a contract and a register row for everyone.
    const QDate punched = QDate::currentDate().addMonths(-1);
    const SqlParams month = SqlParams().add(QDate(punched.year(), punched.month(), 1));
    EXPECT_EQ(count(pay,
                    "SELECT count(DISTINCT jo_employeeid) FROM contract_services WHERE $1::date BETWEEN "
                    "cdate_from AND cdate_to",
                    month),
              32);
    EXPECT_EQ(count(pay, "SELECT count(DISTINCT jo_employeeid) FROM dtr_final WHERE date_start = $1", month),
              32);
    const QueryResult ids = db.query("SELECT string_agg(DISTINCT employeeid::text, ',') FROM bioemp_profile");
    EXPECT_EQ(
        count(pay,
              "SELECT count(*) FROM jo_emplyee WHERE jo_employeeid = ANY (string_to_array($1, ',')::int[])",
              SqlParams().add(ids.text(0, 0))),
        30);
}

// The demo month as the demo terminals hold it (scripts/demo-punches.py, for
// the Mayor's Office terminal), downloaded and generated: it has something
// for every review step.
TEST(DemoData, TheDemoMonthHasSomethingToReview) {
    test::TestDatabase attendance;
    test::TestDatabase payroll(test::TestDatabase::Kind::Payroll);
    ASSERT_NO_FATAL_FAILURE(loadDemo(attendance, payroll));
    DataCon db(attendance.settings());
    const DtrMonth month(QDate::currentDate().addMonths(-1)); // the demo month
    const QueryResult holidays = db.query("SELECT to_char(hol_date, 'YYYY-MM-DD') AS day, extract(isodow "
                                          "from hol_date)::int AS dow FROM holidays "
                                          "WHERE hol_date BETWEEN $1 AND $2",
                                          SqlParams().add(month.first()).add(month.last()));
    QStringList holidayDays;
    bool weekdayHoliday = false, weekendHoliday = false;
    for (int i = 0; i < holidays.rowCount(); ++i) {
        holidayDays << holidays.text(i, "day");
        (holidays.toInt(i, "dow") <= 5 ? weekdayHoliday : weekendHoliday) = true;
    }
    EXPECT_TRUE(weekdayHoliday);
    EXPECT_TRUE(weekendHoliday);

    // The terminal's punches, stored as the download stores them.
    QProcess script;
    script.start("/usr/bin/python3",
                 {test::sourceDir() + "/scripts/demo-punches.py", "--month", month.key(), "--ids",
                  "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15", "--holidays", holidayDays.join(',')});
    ASSERT_TRUE(script.waitForFinished(30000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(script.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 15 * 4 * 10);
    EXPECT_EQ(lines.front(), "enrol,time,verify,state");
    QStringList bioids, stamps, checks, verifies;
    for (const QString& line : lines.mid(1)) {
        const QStringList f = line.split(',');
        ASSERT_EQ(f.size(), 4) << line.toStdString();
        EXPECT_FALSE(holidayDays.contains(f[1].left(10))) << "a punch on a holiday: " << line.toStdString();
        bioids << f[0];
        stamps << f[1];
        verifies << AttendanceDownloader::verifyWord(f[2].toInt());
        checks << AttendanceDownloader::checkWord(f[3].toInt());
    }
    const auto array = [](const QStringList& items) {
        QStringList quoted;
        for (const QString& item : items)
            quoted << '"' + item + '"';
        return '{' + quoted.join(',') + '}';
    };
    db.execute("INSERT INTO attendance_read (bioid, att_date, check_mode, verify_mode) "
               "SELECT * FROM unnest($1::int[], $2::timestamp[], $3::text[], $4::text[])",
               SqlParams().add(array(bioids)).add(array(stamps)).add(array(checks)).add(array(verifies)));

    const DtrBatchResult generated = BatchGeneration::ofOffice(db, month, OfficeRegistry(db).byId(1)).run();
    EXPECT_EQ(generated.employees, 15);

    DtrReview review(db, QString());
    int markable = 0, late = 0, missing = 0;
    for (int employee = 1001; employee <= 1015; ++employee)
        for (const DtrDay& day : review.days(employee, month).items) {
            const bool workday =
                day.date.dayOfWeek() <= 5 && !holidayDays.contains(day.date.toString(Qt::ISODate));
            if (workday && day.canMark(DayMark::Absent))
                ++markable;
            if (workday && day.hasAnyTime() && day.takesMinutes())
                ++missing;
        }
    late = db.query("SELECT count(*) AS n FROM data_dtr WHERE tardy > 0").toInt(0, "n");
    EXPECT_GE(markable, 2) << "weekdays without punches, to mark absent";
    EXPECT_GE(late, 5) << "late arrivals and early departures";
    EXPECT_GE(missing, 1) << "a day with a missing punch";
    // Juan Santos, the first on the terminal, shows each on his own days.
    const std::vector<DtrDay> juan = review.days(1001, month).items;
    EXPECT_GE(std::count_if(juan.begin(), juan.end(),
                            [&](const DtrDay& d) {
                                return d.date.dayOfWeek() <= 5 && d.canMark(DayMark::Absent) &&
                                       !holidayDays.contains(d.date.toString(Qt::ISODate));
                            }),
              2);
    // The holidays show on the record: the weekday one by its name, the weekend one by its day's.
    for (const DtrDay& d : juan) {
        if (holidayDays.contains(d.date.toString(Qt::ISODate))) {
            EXPECT_FALSE(d.shown.isEmpty()) << d.date.toString(Qt::ISODate).toStdString();
        }
    }

    // A departure punched as a check-in: re-labelled, the day is whole.
    const QueryResult wrong = db.query(
        "SELECT att_readid, to_char(att_date, 'YYYY-MM-DD') AS day FROM attendance_read WHERE bioid = 1 AND "
        "check_mode = 'check-in' AND att_date::time >= '16:00' ORDER BY att_date LIMIT 1");
    ASSERT_EQ(wrong.rowCount(), 1) << "a punch with the wrong mode";
    const QDate day = QDate::fromString(wrong.text(0, "day"), Qt::ISODate);
    const auto dayOf = [&](const QDate& date) {
        for (const DtrDay& d : review.days(1001, month).items)
            if (d.date == date)
                return d;
        return DtrDay{};
    };
    EXPECT_FALSE(dayOf(day).hasAllTimes());
    EXPECT_TRUE(review.relabelPunch(1001, day, wrong.toLongLong(0, "att_readid"), "check-out"));
    DtrGenerator(db).generateMonth(1001, 1, month);
    EXPECT_TRUE(dayOf(day).hasAllTimes());
}

} // namespace
