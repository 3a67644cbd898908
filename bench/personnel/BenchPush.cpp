// Personnel push: `orvanta-cli personnel push --office B --all` of 500
// registered people with two fingerprint templates each into a zksim
// terminal on loopback; wall time of the whole command and the requests the
// terminal answered (each one round trip). Once with the terminal's state in
// memory, once with its state file (as the demo's terminals keep it). Writes
// its section of bench/RESULTS.md. Started by run.sh, which provides the
// database server.
#include "BenchSupport.h"
#include "ZkSimulator.h"

#include "fixtures/TestDatabase.h"
#include "fixtures/TestEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace orv;

namespace {

constexpr int kPeople = 500;

struct Figures {
    QString terminal;
    double seconds = 0;
    qint64 requests = 0;
    size_t users = 0;
    size_t templates = 0;
};

// 500 people of office B, each with the templates of fingers 0 and 6 as a
// v10 terminal gives them (about 1.1 to 1.6 KB each).
void fillRegister(test::TestDatabase& database) {
    // A fixed seed makes every run produce the same templates.
    QRandomGenerator random(4370);
    const auto templateText = [&] {
        // The explicit length of 6 makes the array hold exactly the six literal bytes as each
        // template's fixed start.
        QByteArray bytes("\x4D\xFD"
                         "SS21",
                         6);
        // A template is 1100 to 1599 raw bytes. The raw size is returned alongside the Base64
        // text, so size 1200 gives a 1600-character string and a length of 1200.
        const int size = 1100 + static_cast<int>(random.bounded(500u));
        while (bytes.size() < size)
            bytes.append(static_cast<char>(random.bounded(256u)));
        return std::make_pair(QString::fromLatin1(bytes.toBase64()), size);
    };
    QStringList rows;
    for (int i = 1; i <= kPeople; ++i) {
        const auto [f0, l0] = templateText();
        const auto [f6, l6] = templateText();
        // Person i gets employeeid 5000 + i and bioid i, so i=1 gives 5001 and '1'. Office 2 is
        // "Office B", which the push selects with --office B; fingers 0 and 6 fill the two
        // template column groups.
        rows << QStringLiteral(
                    "(%1, '%2', 'PERSON %2', 'Person', 'Number %2', 2, 'Job Order', '', 0, -1, 10, "
                    "0, 1, '%3', %4, 6, 1, '%5', %6)")
                    .arg(5000 + i)
                    .arg(i)
                    .arg(f0)
                    .arg(l0)
                    .arg(f6)
                    .arg(l6);
    }
    // All 500 people go in one INSERT with 500 value rows.
    database.exec(
        QStringLiteral("INSERT INTO offices (officeid, off_name, off_short) VALUES (1, 'Office A', "
                       "'A'), (2, 'Office B', 'B');"
                       "INSERT INTO bioemp_profile (employeeid, bioid, namess, lname, fname, officeid, "
                       "emp_type, pass, privilege, usrbool, fpversion, findex0, flag0, fdata0, "
                       "flngth0, findex6, flag6, fdata6, flngth6) VALUES %1")
            .arg(rows.join(u',')));
}

Figures measure(test::TestDatabase& database, const QString& settings, const QString& stateFile) {
    sim::SimulatorOptions options;
    options.stateFile = stateFile;
    sim::ZkSimulator terminal(options);
    terminal.start();
    // The device table is emptied first, so each run points the CLI only at the simulator just
    // started on its own port.
    database.exec(QStringLiteral("DELETE FROM zkteco_devices; INSERT INTO zkteco_devices VALUES "
                                 "(2, '127.0.0.1', %1, 1)")
                      .arg(terminal.port()));
    QProcess cli;
    QElapsedTimer clock;
    clock.start();
    cli.start(test::binDir() + QStringLiteral("/orvanta-cli"),
              {"--settings", settings, "personnel", "push", "--office", "B", "--all"});
    // A timeout, a crash or a nonzero exit code each throw, carrying the command's output.
    if (!cli.waitForFinished(600000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0)
        throw std::runtime_error(
            ("the push failed: " + cli.readAllStandardOutput() + cli.readAllStandardError()).toStdString());
    Figures f;
    f.terminal = stateFile.isEmpty() ? QStringLiteral("zksim, state in memory")
                                     : QStringLiteral("zksim with its state file (as in the demo)");
    // The time is read after the process exits, so it includes CLI start-up and database work as
    // well as the terminal traffic.
    f.seconds = clock.nsecsElapsed() / 1e9;
    // Each command the simulator saw counts as one round trip.
    f.requests = static_cast<qint64>(terminal.commandsSeen().size());
    const sim::SimulatorState s = terminal.state();
    f.users = s.users.size();
    f.templates = s.templates.size();
    // The run must leave exactly 500 users and 1000 templates on the terminal, two per person.
    if (f.users != static_cast<size_t>(kPeople) || f.templates != static_cast<size_t>(2 * kPeople))
        throw std::runtime_error("the terminal does not hold every person and template");
    return f;
}

QString machine() {
    return QStringLiteral("%1, %2 cores, %3")
        .arg(bench::cpuModel())
        .arg(QThread::idealThreadCount())
        .arg(QSysInfo::prettyProductName());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString results = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bench/RESULTS.md");
    try {
        QTemporaryDir folder;
        test::TestDatabase database;
        fillRegister(database);
        const QString settings = test::writeSettingsFile(folder.path(), database.settings());
        std::vector<Figures> all;
        // An empty path keeps the simulator's state in memory; the second run uses terminal.json
        // in the new temporary folder. Each run gets its own simulator.
        for (const QString& state : {QString(), folder.filePath(QStringLiteral("terminal.json"))}) {
            const Figures f = measure(database, settings, state);
            std::printf("%s: %.2f s, %lld requests\n", qPrintable(f.terminal), f.seconds,
                        static_cast<long long>(f.requests));
            all.push_back(f);
        }
        QString section =
            QStringLiteral("## Personnel push (bench/personnel)\n\n"
                           "Run %1 on %2.\n\n"
                           "`orvanta-cli personnel push --office B --all`: %3 registered people with two "
                           "fingerprint templates each (1.1 to 1.6 KB) written into an empty terminal on "
                           "loopback. The time is the whole command (start, connect, read the register, "
                           "write, unlock); a round trip is one request the terminal answered.\n\n"
                           "| terminal | time (s) | round trips | per person | users | templates |\n"
                           "|---|---:|---:|---:|---:|---:|\n")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")), machine())
                .arg(kPeople);
        for (const Figures& f : all)
            section += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |\n")
                           .arg(f.terminal)
                           .arg(f.seconds, 0, 'f', 2)
                           .arg(f.requests)
                           .arg(static_cast<double>(f.requests) / kPeople, 0, 'f', 1)
                           .arg(f.users)
                           .arg(f.templates);
        // The slower of the two runs decides whether the 30 s target is met.
        double slowest = 0;
        for (const Figures& f : all)
            slowest = std::max(slowest, f.seconds);
        section +=
            QStringLiteral("\nTarget: under 30 s on loopback (%1).").arg(slowest < 30 ? "met" : "not met");
        section += QStringLiteral(
            " Per person: the user (write, refresh) and per template "
            "the upload, checksum, write, release and refresh; the terminal is locked once for the whole "
            "batch.\n");
        // A missed target still exits with 0 here; only exceptions give status 1.
        bench::writeResultsSection(results, QStringLiteral("personnel"), section);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_personnel: %s\n", e.what());
        return 1;
    }
    return 0;
}
