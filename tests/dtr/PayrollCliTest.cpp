/*
 * Runs the command line through runCli against the attendance test database and a payroll test
 * database, with a settings file written into a temporary directory, and checks exit status,
 * standard output, standard error and what was written. The payroll command is run without --post,
 * which only reports, then with it, which posts. Unclear requests end with status 2 and a message.
 * export-dat is checked byte for byte against the file it writes.
 */
#include "PayrollFixture.h"

#include "fixtures/CliRunner.h"
#include "fixtures/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace orv;
using namespace orv::test;

namespace {

class PayrollCliTest : public PayrollFixture {
protected:
    void SetUp() override {
        PayrollFixture::SetUp();
        // The attendance database's settings with the payroll database pointed at the test's own,
        // so both halves of a run use test data.
        ConnectionSettings settings = database().settings();
        settings.payrollDatabase = payrollDatabase().name();
        m_settings = writeSettingsFile(m_dir.path(), settings);
        // Office 1 is where addWorker puts workers unless told otherwise; "--office mmo" below
        // matches the short name MMO in lower case.
        database().exec(
            "INSERT INTO offices (officeid, off_name, off_short) VALUES (1, 'Mayor''s Office', 'MMO'), "
            "(2, 'Treasury', 'MTO')");
    }
    // --settings and its file go ahead of the subcommand and its options.
    CliRun cli(const QStringList& args) { return runCli(QStringList{"--settings", m_settings} + args); }
    // The output line of a worker.
    static QString rowOf(const CliRun& r, int employeeid) {
        // The first output line containing "(id)", or an empty string when none does, as for a
        // worker of another office.
        for (const QString& line : r.out.split('\n'))
            if (line.contains(QStringLiteral("(%1)").arg(employeeid)))
                return line;
        return {};
    }
    QTemporaryDir m_dir;
    QString m_settings;
};

TEST_F(PayrollCliTest, ShowsAnOfficesPeriodAndPostsWhatCanBePosted) {
    // 1001 can be posted; 1002 has no register row, 1003's contract ends before April, 1004
    // belongs to the Treasury and 1005 has a register row but no generated month.
    addWorker(1001, "2024-04");
    setDay(1001, "2024-04-03", "absents = 1");
    setDay(1001, "2024-04-10", "tardy = 30");
    addWorker(1002, "2024-04");
    payroll().execute("DELETE FROM dtr_final WHERE jo_employeeid = 1002");
    addWorker(1003, "2024-04");
    payroll().execute("UPDATE contract_services SET cdate_to = '2024-03-31' WHERE jo_employeeid = 1003");
    addWorker(1004, "2024-04", "15000", {}, 2);       // another office
    addPerson(db(), 1005, "5", "Worker1005", "Juan"); // never generated
    addFinal(1005, QDate(2024, 4, 1));

    // Without --post the run reports each worker and writes nothing.
    CliRun r = cli({"payroll", "--month", "2024-04", "--mode", "first", "--office", "mmo", "--sss", "300"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(
        r.out.startsWith("Payroll of office \"Mayor's Office\", April 01 - 15, 2024 (First Quincena)\n"))
        << r.out.toStdString();
    const QString first = rowOf(r, 1001);
    // 22 working days; day rate 681.82 is 15,000.00 / 22 rounded; gross 6,775.57 is the half's
    // 7,500.00 less 681.82 and 42.61; deductions 1,050.00 are 750.00 of tax and the 300.00 of SSS;
    // net 5,725.57.
    for (const char* cell : {"22", "15,000.00", "681.82", "1 = 681.82", "30 = 42.61", "6,775.57", "750.00",
                             "1,050.00", "5,725.57", "can be posted"})
        EXPECT_TRUE(first.contains(cell)) << cell << " in " << first.toStdString();
    EXPECT_TRUE(rowOf(r, 1002).endsWith(
        "no DTR register row (dtr_final) for April 2024: the HR office must make it"));
    EXPECT_TRUE(rowOf(r, 1003).endsWith("no contract covering 04/01/2024")) << rowOf(r, 1003).toStdString();
    EXPECT_TRUE(rowOf(r, 1005).endsWith("no working days in April 2024: generate the DTR first"));
    EXPECT_EQ(rowOf(r, 1004), "");
    // Four workers of the office are counted, 1001, 1002, 1003 and 1005; only 1001 can be posted.
    EXPECT_TRUE(
        r.out.contains("1 of 4 workers can be posted; nothing was written (add --post to post them).\n"));
    EXPECT_TRUE(lines(1001).isEmpty());

    r = cli(
        {"payroll", "--month", "2024-04", "--mode", "first", "--office", "mmo", "--sss", "300", "--post"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(rowOf(r, 1001).endsWith("posted")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Posted 1 of 4 workers in ")) << r.out.toStdString();
    // The net shown by the dry run is the net that --post stores.
    EXPECT_EQ(payroll().query("SELECT sss::text AS s, net_pay::text AS n FROM dtr_payroll").text(0, "n"),
              "5725.57");
    // Posting the first half locks days 1 to 15 of the time record.
    EXPECT_EQ(lockedDays(1001), "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
    EXPECT_EQ(lines(1002).size() + lines(1003).size() + lines(1005).size(), 0);

    // Posted once: a second run leaves it, and says so.
    r = cli({"payroll", "--month", "2024-04", "--mode", "first", "--employee", "1001", "--post"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(rowOf(r, 1001).endsWith(
        "the first half of April 2024 is already posted; only the second half can be"))
        << r.out.toStdString();
    // "worker" in the singular when the count is one.
    EXPECT_TRUE(r.out.contains("Posted 0 of 1 worker in "));
    r = cli({"payroll", "--month", "2024-04", "--mode", "second", "--employee", "1001", "--post"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(lines(1001).size(), 2);
    // The second half locks days 16 to 30, thirty locked days in all.
    EXPECT_EQ(lockedDays(1001).count(',') + 1, 30);
}

TEST_F(PayrollCliTest, RefusesUnclearRequests) {
    struct Case {
        QStringList args;
        const char* says;
    };
    // Each case must end with status 2 and a message on standard error that contains its text.
    const Case cases[] = {
        {{"payroll", "--month", "2024-04", "--employee", "1001"}, "--mode is required"},
        {{"payroll", "--month", "2024-04", "--mode", "weekly", "--employee", "1001"},
         "monthly, first or second"},
        {{"payroll", "--month", "2024-04", "--mode", "first"}, "one of --employee ID or --office NAME"},
        {{"payroll", "--month", "2024-04", "--mode", "first", "--employee", "1", "--office", "MMO"},
         "one of"},
        {{"payroll", "--month", "2024-04", "--mode", "first", "--office", "Nowhere"}, "no office named"},
        {{"payroll", "--month", "2024-04", "--mode", "first", "--employee", "1", "--pagibig", "1.2.3"},
         "--pagibig must be an amount"},
        {{"payroll", "--month", "2024-04", "--mode", "first", "--employee", "1", "--sss", "10000000000000"},
         "--sss is too large"},
        {{"export-dat", "--month", "2024-13", "--out", "x.dat"}, "is not a month"},
        {{"export-dat", "--month", "2024-03"}, "--out is required"},
    };
    for (const Case& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
}

TEST_F(PayrollCliTest, ExportDatWritesExactlyTheFileNamed) {
    addPunch(db(), 7, "2024-03-04 07:58:12", "check-in");
    addPunch(db(), 7, "2024-03-04 17:01:00", "check-out");
    const QString path = m_dir.filePath("march.dat");
    const CliRun r = cli({"export-dat", "--month", "2024-03", "--out", path});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Wrote 2 punches of March 2024 to ")) << r.out.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // One line per punch ending in CR LF, fields separated by tabs and the id right-aligned in
    // nine characters; the fourth field is 0 for the check-in and 1 for the check-out.
    EXPECT_EQ(f.readAll(), QByteArray("        7\t2024-03-04 07:58:12\t1\t0\t1\t0\r\n"
                                      "        7\t2024-03-04 17:01:00\t1\t1\t1\t0\r\n"));
    // The path is used as given: no second .dat is added to it.
    EXPECT_FALSE(QFile::exists(path + ".dat"));
}

} // namespace
