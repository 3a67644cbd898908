// Download speed: punches per second from a zksim terminal into PostgreSQL,
// and database round trips per 1,000 punches, for 10,000 and 100,000
// punches. Writes its section of bench/RESULTS.md. Started by run.sh, which
// provides the database server.
#include "BenchSupport.h"
#include "ZkTerminal.h"
#include "data/DataCon.h"
#include "devices/AttendanceDownloader.h"

#include "fixtures/TestDatabase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace orv;

namespace {

// Results for one punch count. readSeconds covers only a bare terminal connect and log read;
// totalSeconds covers the whole downloader run; roundTrips is DataCon's counter for that run
// alone.
struct Figures {
    int punches = 0;
    double readSeconds = 0;
    double totalSeconds = 0;
    qint64 roundTrips = 0;
    int stored = 0;
};

// A zksim process preloaded with `punches` punches of March 2024.
class SimProcess {
public:
    SimProcess(int punches, const QString& stateFile) {
        m_process.setProgram(QStringLiteral(ORV_ZKSIM));
        // Port 0 lets zksim pick a port, which is read back from its first output line; --reset
        // makes each run start from freshly generated punches rather than an earlier state file.
        m_process.setArguments({"--port", "0", "--state", stateFile, "--reset", "--punches",
                                QString::number(punches), "--users", "250", "--month", "2024-03"});
        m_process.start();
        // Up to 60 s is allowed for the first line of output; a process that prints nothing in
        // that time counts as a failed start.
        if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(60000))
            throw std::runtime_error("zksim did not start");
        const QString line = QString::fromUtf8(m_process.readLine());
        const auto m = QRegularExpression(QStringLiteral(":(\\d+) \\(")).match(line);
        if (!m.hasMatch())
            throw std::runtime_error(("zksim said: " + line).toStdString());
        m_port = m.captured(1).toInt();
    }
    // The simulator is asked to stop first and killed only if it has not exited after 10 s.
    ~SimProcess() {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

Figures measure(int punches, const QString& folder) {
    Figures f;
    f.punches = punches;
    // Each punch count gets its own state file in the temporary folder, for example
    // bench-10000.json.
    SimProcess sim(punches, folder + QStringLiteral("/bench-%1.json").arg(punches));
    {
        // The terminal side alone: connect and read the whole log.
        ZkTerminal terminal;
        QElapsedTimer t;
        t.start();
        // Either call failing makes the terminal's lastError text become the exception.
        if (!terminal.Connect_Net("127.0.0.1", sim.port()) || !terminal.ReadGeneralLogData(1))
            throw std::runtime_error(terminal.lastError().toStdString());
        f.readSeconds = t.nsecsElapsed() / 1e9;
        // The count check makes sure readSeconds timed the whole log and not a partial read.
        if (terminal.GeneralLogCount() != punches)
            throw std::runtime_error("the terminal read a different number of punches");
        terminal.Disconnect();
    }
    // A new test database per punch count means every punch is stored into empty tables.
    test::TestDatabase database;
    DataCon db(database.settings());
    db.connect();
    ZkTerminal terminal;
    AttendanceDownloader downloader(db, terminal);
    // The counter is reset after connect, so connection setup is not counted in the round trips.
    db.resetRoundTrips();
    QElapsedTimer t;
    t.start();
    const DownloadResult r = downloader.run({"Bench", "127.0.0.1", sim.port(), 1});
    f.totalSeconds = t.nsecsElapsed() / 1e9;
    f.roundTrips = db.roundTrips();
    f.stored = r.stored;
    // Both conditions are required: every punch stored, and the terminal's log cleared.
    if (r.stored != punches || !r.cleared)
        throw std::runtime_error("the download did not store every punch");
    return f;
}

QString machine() {
    // The memory figure is formatted first because the multi-string arg call that follows cannot
    // take a double with a precision.
    const QString memory = QStringLiteral(", %1 GiB RAM").arg(bench::memoryGiB(), 0, 'f', 1);
    return QStringLiteral("%1, %2 cores (%3)%4, %5 %6")
        .arg(bench::cpuModel())
        .arg(QThread::idealThreadCount())
        .arg(QSysInfo::currentCpuArchitecture(), memory, QSysInfo::prettyProductName(),
             QSysInfo::kernelVersion());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The optional first argument is the results path; the default is relative, so it depends on
    // the working directory.
    const QString results = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bench/RESULTS.md");
    try {
        QTemporaryDir folder;
        std::vector<Figures> all;
        // The sizes run in order, 10,000 and then 100,000, and each one gets its own simulator and
        // database.
        for (const int n : {10000, 100000}) {
            const Figures f = measure(n, folder.path());
            // Punches per second is punches over totalSeconds; for example, 100,000 punches in
            // 12.5 s gives 8000.
            std::printf("%d punches: read %.2f s, download %.2f s (%.0f punches/s), %lld round trips\n",
                        f.punches, f.readSeconds, f.totalSeconds, f.punches / f.totalSeconds,
                        static_cast<long long>(f.roundTrips));
            all.push_back(f);
        }
        QString section =
            QStringLiteral("## Attendance download (bench/download)\n\n"
                           "Run %1 on %2.\n\n"
                           "A zksim terminal on loopback (default 20 ms pause between the packets of a "
                           "bulk chunk) into a fresh PostgreSQL 15 database. *Read* is connect + the "
                           "whole punch log; *download* is the full road: connect, lock, read, store "
                           "in batches, clear, set the clock, unlock.\n\n"
                           "| punches | read (s) | download (s) | punches/s | DB round trips | "
                           "round trips per 1,000 punches |\n|---:|---:|---:|---:|---:|---:|\n")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")), machine());
        for (const Figures& f : all)
            section += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |\n")
                           .arg(f.punches)
                           .arg(f.readSeconds, 0, 'f', 2)
                           .arg(f.totalSeconds, 0, 'f', 2)
                           .arg(f.punches / f.totalSeconds, 0, 'f', 0)
                           .arg(f.roundTrips)
                           .arg(f.roundTrips * 1000.0 / f.punches, 0, 'f', 2);
        section +=
            QStringLiteral("\nTarget: 100,000 punches in under 20 s, at most 1 round trip per 500 punches "
                           "(2 per 1,000).\n");
        // The file is written only after both sizes succeed; any exception skips the write and
        // exits with status 1.
        bench::writeResultsSection(results, QStringLiteral("download"), section);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_download: %s\n", e.what());
        return 1;
    }
    return 0;
}
