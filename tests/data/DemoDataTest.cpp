// The demo data set that run.sh loads: it must load into the schemas as they
// are, and give the demo what it promises.
#include "data/DataCon.h"

#include "fixtures/TestDatabase.h"
#include "fixtures/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>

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

TEST(DemoData, LoadsIntoBothSchemasWithWhatTheDemoNeeds) {
    QFile file(test::sourceDir() + QStringLiteral("/db/demo.sql"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(file.readAll());
    // psql switches to the payroll database half-way.
    const QString marker = QStringLiteral("\\connect kestrelbook");
    const qsizetype split = script.indexOf(marker);
    ASSERT_GT(split, 0);

    test::TestDatabase attendance;
    test::TestDatabase payroll(test::TestDatabase::Kind::Payroll);
    attendance.exec(script.left(split));
    payroll.exec(script.mid(split + marker.size()));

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

} // namespace
