// Wall time of orvanta-cli payroll --post for an office of 500 workers, and of
// orvanta-cli export-dat for a month of 100,000 punches, each the whole
// command (start, connect, work, exit) on a freshly seeded database. The
// figures replace the payroll section of bench/RESULTS.md.
//   bench_payroll [--workers N] [--punches N] [--runs N] [--results FILE]
#include "BenchSupport.h"
#include "fixtures/TestDatabase.h"
#include "fixtures/TestEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orv;

namespace {

// One command's outcome: status is -1 when the process did not exit normally, and out is stdout
// followed by stderr.
struct Run {
    double seconds = 0;
    int status = -1;
    QString out;
};

Run run(const QStringList& args) {
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(test::binDir() + "/orvanta-cli", args);
    // The command is given up to ten minutes, and its status is read whatever the wait returned.
    p.waitForFinished(600000);
    Run r;
    r.seconds = timer.nsecsElapsed() / 1e9;
    // Mapping a crash to -1 keeps it apart from any real exit code, which is 0 or higher.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    return r;
}

// With the default three runs this takes index 1, the middle time.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// An office of workers with a generated March 2024 (weekends, a holiday,
// a few absences and minutes late) and, in the payroll database, their
// employee rows, contracts and DTR register rows.
void seedPayroll(test::TestDatabase& db, test::TestDatabase& payroll, int workers) {
    // Every worker gets 31 data_dtr rows. Weekends have works 0, the 28th is the holiday, and a
    // weekday is an absence when (g + day) % 23 is 0: g=22 on Friday the 1st gives 23 and an
    // absence. tardy is (g + day) % 7, 0 to 6 minutes, so g=1 on the 1st gives 2.
    db.exec(
        QStringLiteral(
            "INSERT INTO offices (officeid, off_name, off_short) VALUES (1, 'Bench Office', 'BO');"
            "INSERT INTO bioemp_profile (employeeid, bioid, lname, fname, officeid, emp_type) "
            "SELECT 10000 + g, g::text, 'Lastname' || lpad(g::text, 4, '0'), 'Firstname', 1, 'Job Order' "
            "FROM generate_series(1, %1) g;"
            "INSERT INTO data_dtr (employeeid, bioid, att_dates, display_dtr, works, holidays, absents, "
            "tardy) "
            "SELECT 10000 + g, g, d::date, '', CASE WHEN extract(isodow FROM d) IN (6, 7) THEN 0 ELSE 1 END, "
            "CASE WHEN d = '2024-03-28' THEN 1 ELSE 0 END, "
            "CASE WHEN (g + extract(day FROM d)::int) % 23 = 0 AND extract(isodow FROM d) < 6 THEN 1 ELSE 0 "
            "END, "
            "(g + extract(day FROM d)::int) % 7 "
            "FROM generate_series(1, %1) g, generate_series('2024-03-01'::date, '2024-03-31'::date, "
            "interval '1 day') d;")
            .arg(workers));
    // Every tenth worker gets reg_bir 2024 and the rest NULL; rates step from 12000 to 21000, so
    // g=7 gets 19000. Each worker gets one March dtr_final row.
    payroll.exec(
        QStringLiteral("INSERT INTO jo_emplyee (jo_employeeid, employee_lname, employee_fname, reg_bir) "
                       "SELECT 10000 + g, 'Lastname', 'Firstname', CASE WHEN g % 10 = 0 THEN 2024 END "
                       "FROM generate_series(1, %1) g;"
                       "INSERT INTO contract_services (jo_employeeid, cdate_from, cdate_to, jo_rate) "
                       "SELECT 10000 + g, '2024-01-01', '2024-12-31', 12000 + (g % 10) * 1000 "
                       "FROM generate_series(1, %1) g;"
                       "INSERT INTO dtr_final (jo_employeeid, date_start) SELECT 10000 + g, '2024-03-01' "
                       "FROM generate_series(1, %1) g;")
            .arg(workers));
}

// Punches of March 2024: the given number of bio IDs 1 to 4999, and a tenth
// as many more at 5000 and above, which the export leaves out.
void seedPunches(test::TestDatabase& db, int punches) {
    // The first batch cycles bio IDs 1 to 4999, one second apart within a cycle, and each cycle
    // starts 7 h 13 min later. For 100,000 punches the last cycle starts 20 × 7 h 13 min ≈ 6 days
    // in, still in March. The second batch adds 10,000 check-ins for IDs 5000 to 5499, one minute
    // apart from the 2nd, about 7 days.
    db.exec(
        QStringLiteral(
            "INSERT INTO attendance_read (bioid, att_date, check_mode, verify_mode) "
            "SELECT 1 + n % 4999, '2024-03-01'::timestamp + (n / 4999) * interval '7 hours 13 minutes' + "
            "(n % 4999) * interval '1 second', CASE WHEN n % 2 = 0 THEN 'check-in' ELSE 'check-out' END, "
            "'finger' FROM generate_series(0, %1 - 1) n;"
            "INSERT INTO attendance_read (bioid, att_date, check_mode, verify_mode) "
            "SELECT 5000 + n % 500, '2024-03-02'::timestamp + n * interval '1 minute', 'check-in', 'finger' "
            "FROM generate_series(0, %1 / 10 - 1) n;")
            .arg(punches));
}

QString machine() {
    return QStringLiteral("%1, %2 logical CPUs, %3")
        .arg(bench::cpuModel())
        .arg(QThread::idealThreadCount())
        .arg(QSysInfo::prettyProductName());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The value following "--name" is used. A missing flag, or a flag that is the last argument,
    // gives the fallback; a non-numeric count converts to 0 through toInt.
    const auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype i = args.indexOf("--" + name);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const int workers = option("workers", "500").toInt();
    const int punches = option("punches", "100000").toInt();
    // runs is at least 1, so median always has a value to pick.
    const int runs = std::max(1, option("runs", "3").toInt());
    const QString results = option("results", test::sourceDir() + "/bench/RESULTS.md");
    QTemporaryDir dir;

    // Posting: a fresh pair of databases per run, since a posted period stays posted.
    std::vector<double> posting;
    QString postedLine;
    for (int r = 0; r < runs; ++r) {
        test::TestDatabase db;
        test::TestDatabase payroll(test::TestDatabase::Kind::Payroll);
        seedPayroll(db, payroll, workers);
        ConnectionSettings settings = db.settings();
        // Both test databases go into one settings file, with the payroll one named separately.
        settings.payrollDatabase = payroll.name();
        const QString ini = test::writeSettingsFile(dir.path(), settings);
        const Run p = run({"--settings", ini, "payroll", "--month", "2024-03", "--mode", "monthly",
                           "--office", "Bench Office", "--pagibig", "100", "--post"});
        // The output must contain, for example, "Posted 500 of 500 workers" for the default office
        // size.
        const QString expected = QStringLiteral("Posted %1 of %1 workers").arg(workers);
        if (p.status != 0 || !p.out.contains(expected)) {
            std::fprintf(stderr, "the posting failed (status %d):\n%s\n", p.status,
                         qPrintable(p.out.right(2000)));
            return 1;
        }
        posting.push_back(p.seconds);
        std::printf("posting run %d: %.2f s\n", r + 1, p.seconds);
    }

    // One seeded database serves every export run, and each run overwrites the same march.dat.
    test::TestDatabase db;
    seedPunches(db, punches);
    const QString ini = test::writeSettingsFile(dir.path(), db.settings());
    const QString file = dir.filePath("march.dat");
    std::vector<double> exporting;
    QString wrote;
    for (int r = 0; r < runs; ++r) {
        const Run e = run({"--settings", ini, "export-dat", "--month", "2024-03", "--out", file});
        if (e.status != 0) {
            std::fprintf(stderr, "the export failed (status %d): %s\n", e.status, qPrintable(e.out));
            return 1;
        }
        exporting.push_back(e.seconds);
        // The second space-separated word of the export's output is reported as the number of
        // punches written.
        wrote = e.out.section(' ', 1, 1);
        std::printf("export run %d: %.2f s\n", r + 1, e.seconds);
    }
    const double post = median(posting), exp = median(exporting);
    const QString section =
        QStringLiteral(
            "## Payroll posting and permanent export (bench/payroll)\n\n"
            "Measured %1 on %2.\n"
            "Each figure is the median wall time of %3 runs of the whole command (start, connect, work, "
            "exit), "
            "on a throwaway cluster started as ./test.sh starts it (fsync off). `bench/payroll/run.sh` "
            "repeats it.\n\n"
            "| Run | Work | Wall time | Target |\n|---|---|---|---|\n"
            "| `payroll --month 2024-03 --mode monthly --office NAME --post` | %4 workers posted and locked "
            "| "
            "%5 s | under 10 s (%6) |\n"
            "| `export-dat --month 2024-03 --out FILE` | %7 punches written (%8 in the month, bio IDs from "
            "5000 "
            "left out), %9 MB | %10 s | under 3 s (%11) |\n\n")
            .arg(QDate::currentDate().toString(Qt::ISODate), machine())
            .arg(runs)
            .arg(workers)
            .arg(post, 0, 'f', 2)
            .arg(post < 10 ? "met" : "missed")
            .arg(wrote)
            .arg(punches + punches / 10)
            .arg(QFileInfo(file).size() / 1024.0 / 1024.0, 0, 'f', 1)
            .arg(exp, 0, 'f', 2)
            .arg(exp < 3 ? "met" : "missed");
    // The section is written before it is printed; a write failure exits with status 1 and prints
    // nothing.
    try {
        bench::writeResultsSection(results, QStringLiteral("payroll"), section);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_payroll: %s\n", e.what());
        return 1;
    }
    std::printf("%s", qPrintable(section));
    // A missed target gives status 1 even though the section has already been written.
    return post < 10 && exp < 3 ? 0 : 1;
}
