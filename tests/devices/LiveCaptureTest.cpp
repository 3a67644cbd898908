// The watch service against a simulated terminal that punches on its own:
// every punch reaches attendance_read within a second, and nothing is lost
// when the database or the terminal goes away, at the daily download, or at
// a stop.
#include "devices/LiveCapture.h"
#include "ZkSimulator.h"
#include "data/DataCon.h"
#include "devices/TerminalWatch.h"

#include "fixtures/CliRunner.h"
#include "fixtures/PrivateCluster.h"
#include "fixtures/TestDatabase.h"
#include "fixtures/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>

using namespace orv;
using orv::sim::SimPunch;
using orv::sim::SimulatorOptions;
using orv::sim::SimulatorState;
using orv::sim::ZkSimulator;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

QString keyOf(const QString& userId, const zk::DeviceTime& t) {
    return userId + u' ' +
           QString::asprintf("%d-%.2d-%.2d %.2d:%.2d:%.2d", t.year, t.month, t.day, t.hour, t.minute,
                             t.second);
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The stored punches, as "bioid YYYY-MM-DD hh:mm:ss".
QSet<QString> storedKeys(DataCon& db) {
    const QueryResult r = db.query(QStringLiteral(
        "SELECT bioid::text || ' ' || to_char(att_date, 'YYYY-MM-DD HH24:MI:SS') AS k FROM attendance_read"));
    QSet<QString> keys;
    for (int i = 0; i < r.rowCount(); ++i)
        keys.insert(r.text(i, QStringLiteral("k")));
    return keys;
}

// A terminal with 30 users that punch on their own, every punch made
// recorded with when it was made; and the log lines of the service.
class LiveCaptureTest : public ::testing::Test {
private:
    std::mutex m_mutex;
    QStringList m_log;
    std::vector<std::pair<QString, Clock::time_point>> m_made;
    QSet<QString> m_preloaded;

protected:
    void startTerminal(int punchEveryMs, int logPunches = 0) {
        SimulatorState state;
        const QStringList ids = SimulatorState::numberedIds(30);
        state.ensureUsers(ids);
        state.generatePunches(logPunches, ids, QDate(2024, 3, 1));
        for (const SimPunch& p : state.punches)
            m_preloaded.insert(keyOf(p.userId, p.time));
        SimulatorOptions options;
        options.chunkPauseMs = 0;
        options.punchEveryMs = punchEveryMs;
        terminal = std::make_unique<ZkSimulator>(options, state);
        terminal->setPunchHook([this](const SimPunch& p) {
            std::lock_guard lock(m_mutex);
            m_made.emplace_back(keyOf(p.userId, p.time), Clock::now());
        });
        terminal->start();
    }

    void registerTerminal(DataCon& db) {
        db.execute(QStringLiteral("INSERT INTO offices(officeid, off_name) VALUES (1, 'Accounting')"));
        db.execute(QStringLiteral("INSERT INTO zkteco_devices VALUES (1, '127.0.0.1', $1, 1)"),
                   SqlParams().add(terminal->port()));
    }

    // A service with short retries, so the tests need not wait long.
    void startCapture(const ConnectionSettings& settings, LiveCaptureOptions options = {}) {
        options.firstRetry = 200ms;
        options.maxRetry = 1s;
        options.seenEvery = 1s;
        capture = std::make_unique<LiveCapture>(
            settings, [](DataCon& db) { return OfficeRegistry(db).terminals(); }, options,
            [this](const QString& line) {
                std::lock_guard lock(m_mutex);
                m_log << line;
            });
        capture->start();
        ASSERT_TRUE(waitFor([&] { return logged(QStringLiteral(": watching;")); }, 20s)) << logText();
    }

    bool logged(const QString& text) {
        std::lock_guard lock(m_mutex);
        for (const QString& line : m_log)
            if (line.contains(text))
                return true;
        return false;
    }
    std::string logText() {
        std::lock_guard lock(m_mutex);
        return m_log.join(u'\n').toStdString();
    }
    std::vector<std::pair<QString, Clock::time_point>> made() {
        std::lock_guard lock(m_mutex);
        return m_made;
    }
    // Every punch made before `madeBefore` (and every preloaded one) is
    // stored, waiting up to `limit`.
    void expectEveryPunchStored(DataCon& db, std::chrono::milliseconds limit,
                                Clock::time_point madeBefore = Clock::time_point::max()) {
        QStringList missing;
        waitFor(
            [&] {
                const QSet<QString> stored = storedKeys(db);
                missing.clear();
                for (const QString& k : m_preloaded)
                    if (!stored.contains(k))
                        missing << k;
                for (const auto& [k, at] : made())
                    if (at < madeBefore && !stored.contains(k))
                        missing << k;
                return missing.isEmpty();
            },
            limit);
        EXPECT_TRUE(missing.isEmpty()) << "not stored: " << missing.join(", ").toStdString() << "\n"
                                       << logText();
    }

    // Declared after what their threads use: stopped first.
    std::optional<test::TestDatabase> database;
    std::unique_ptr<ZkSimulator> terminal;
    std::unique_ptr<LiveCapture> capture;
};

TEST_F(LiveCaptureTest, EveryPunchIsStoredWithinASecondAndStaysInTheTerminalsLog) {
    database.emplace();
    DataCon db(database->settings());
    startTerminal(100, 40);
    registerTerminal(db);
    startCapture(database->settings());
    // The start-up download stored the log (the 40 and any punched since the start) and cleared it.
    EXPECT_TRUE(logged(QStringLiteral("full download done: read 4"))) << logText();
    std::optional<TerminalWatchRow> row;
    waitFor(
        [&] {
            row = TerminalWatch(db).find(QStringLiteral(" 127.0.0.1"), terminal->port());
            return row && row->state == TerminalWatch::Watching;
        },
        2s);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->state, TerminalWatch::Watching);
    EXPECT_TRUE(row->lastDownload.isValid());
    EXPECT_TRUE(TerminalWatch::describe(row).contains(QStringLiteral("No download is needed")));

    // For 20 s, when each punch first shows in the table.
    const Clock::time_point watching = Clock::now();
    std::map<QString, Clock::time_point> seen;
    while (Clock::now() < watching + 20s) {
        const Clock::time_point at = Clock::now();
        for (const QString& k : storedKeys(db))
            seen.try_emplace(k, at);
        std::this_thread::sleep_for(50ms);
    }
    const auto punches = made();
    ASSERT_GT(punches.size(), 150u);
    qint64 worst = 0;
    int measured = 0;
    for (const auto& [key, at] : punches) {
        if (at < watching)
            continue; // made before the watch was on (during the first download)
        const auto found = seen.find(key);
        if (found == seen.end()) {
            // Made in the last moments: it must still come within the second.
            ASSERT_GT(at, Clock::now() - 1500ms) << key.toStdString() << " never stored";
            continue;
        }
        // A punch made twice in one second is one row: time the first.
        const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(found->second - at).count();
        worst = std::max(worst, ms);
        ++measured;
    }
    EXPECT_GT(measured, 150);
    // The table is looked at every 50 ms, which the figure includes.
    EXPECT_LE(worst, 1050) << "slowest punch: " << worst << " ms";
    std::printf("%d punches timed, the slowest stored %lld ms after it was made\n", measured,
                static_cast<long long>(worst));

    // The terminal goes on punching after the stop (those stay in its log,
    // below); what it announced while watched is stored.
    const Clock::time_point stopping = Clock::now();
    EXPECT_EQ(capture->stop(), 0);
    expectEveryPunchStored(db, 2s, stopping - 1s);
    // Announced punches were never cleared from the terminal.
    const SimulatorState after = terminal->state();
    QSet<QString> inLog;
    for (const SimPunch& p : after.punches)
        inLog.insert(keyOf(p.userId, p.time));
    for (const auto& [key, at] : punches)
        EXPECT_TRUE(at < watching || inLog.contains(key)) << key.toStdString();
    EXPECT_EQ(TerminalWatch(db).find(QStringLiteral("127.0.0.1"), terminal->port())->state,
              TerminalWatch::Stopped);
}

// The state rows are the download frame's; a table that refuses them (a role
// without the right, a table of another shape) must not hold up the punches.
TEST_F(LiveCaptureTest, ATerminalWatchTableThatRefusesItsRowsLeavesThePunchesStored) {
    database.emplace();
    DataCon db(database->settings());
    db.execute(QStringLiteral("ALTER TABLE terminal_watch ADD CONSTRAINT refuses_every_row CHECK (false)"));
    startTerminal(500);
    registerTerminal(db);
    startCapture(database->settings());
    std::this_thread::sleep_for(3s);
    expectEveryPunchStored(db, 5s, Clock::now()); // the terminal goes on punching
    EXPECT_EQ(capture->stop(), 0);
    EXPECT_TRUE(logged(QStringLiteral("(table terminal_watch) could not be written"))) << logText();
    EXPECT_FALSE(logged(QStringLiteral("The database cannot be reached"))) << logText();
}

TEST_F(LiveCaptureTest, TheTerminalDroppingTheConnectionLosesNothing) {
    database.emplace();
    DataCon db(database->settings());
    startTerminal(500);
    registerTerminal(db);
    // Each connection ends after 20 requests answered (keep-alives
    // included), so the service reconnects every few seconds.
    sim::SimulatorFaults drop;
    drop.dropAfterPackets = 20;
    terminal->setFaults(drop, true);
    LiveCaptureOptions options;
    options.keepAlive = 200ms;
    startCapture(database->settings(), options);
    std::this_thread::sleep_for(12s);
    terminal->setFaults({}, true);
    EXPECT_TRUE(logged(QStringLiteral("Lost the terminal"))) << logText();
    expectEveryPunchStored(db, 10s, Clock::now()); // the terminal goes on punching
    EXPECT_EQ(capture->stop(), 0);
}

TEST_F(LiveCaptureTest, AStopWritesThePunchesItHolds) {
    database.emplace();
    DataCon db(database->settings());
    startTerminal(0);
    registerTerminal(db);
    LiveCaptureOptions options;
    options.batchWindow = 60s; // nothing is written before the stop
    startCapture(database->settings(), options);
    terminal->punch(QStringLiteral("5"));
    terminal->punch(QStringLiteral("6"), 1, 1);
    ASSERT_TRUE(waitFor([&] { return logged(QStringLiteral(": punch 6 ")); }, 5s)) << logText();
    EXPECT_TRUE(storedKeys(db).isEmpty());
    EXPECT_TRUE(capture->status().join(u'\n').contains(QStringLiteral("2 held")))
        << capture->status().join(u'\n').toStdString();
    EXPECT_EQ(capture->stop(), 0);
    EXPECT_TRUE(logged(QStringLiteral("Stopped; every punch taken is stored.")));
    expectEveryPunchStored(db, 0ms);
}

// Tests that stop and start the database server, on a server of their own.
class LiveCaptureServerTest : public LiveCaptureTest {
protected:
    static void SetUpTestSuite() { s_cluster = new test::PrivateCluster; }
    static void TearDownTestSuite() {
        delete s_cluster;
        s_cluster = nullptr;
    }
    static test::PrivateCluster& cluster() { return *s_cluster; }

private:
    static test::PrivateCluster* s_cluster;
};

test::PrivateCluster* LiveCaptureServerTest::s_cluster = nullptr;

TEST_F(LiveCaptureServerTest, PunchesWaitForARestartedDatabaseAndPastTheLimitStayOnTheTerminal) {
    const ConnectionSettings settings = cluster().createAttendanceDatabase(QStringLiteral("watch_restart"));
    startTerminal(100);
    {
        DataCon db(settings);
        registerTerminal(db);
    }
    LiveCaptureOptions options;
    options.holdLimit = 25;
    startCapture(settings, options);
    std::this_thread::sleep_for(2s);
    cluster().stop();
    // About 50 punches while it is away: 25 are held, the rest stay in the
    // terminal's log and the service says why.
    std::this_thread::sleep_for(5s);
    EXPECT_TRUE(logged(QStringLiteral("The database cannot be reached"))) << logText();
    EXPECT_TRUE(logged(QStringLiteral("paused: 25 punches wait for the database"))) << logText();
    const QStringList status = capture->status();
    EXPECT_TRUE(status.join(u'\n').contains(QStringLiteral("paused since")))
        << status.join(u'\n').toStdString();
    cluster().start();
    DataCon db(settings);
    expectEveryPunchStored(db, 15s, Clock::now()); // the terminal goes on punching
    EXPECT_TRUE(logged(QStringLiteral("The database is back"))) << logText();
    EXPECT_EQ(capture->stop(), 0);
}

TEST_F(LiveCaptureServerTest, TheDailyDownloadClearsTheLogOnlyOnceItIsStored) {
    const ConnectionSettings settings = cluster().createAttendanceDatabase(QStringLiteral("watch_daily"));
    startTerminal(0, 10);
    {
        DataCon db(settings);
        registerTerminal(db);
    }
    LiveCaptureOptions options;
    const QDateTime at = QDateTime::currentDateTime().addSecs(6);
    options.downloadAt = at.time();
    startCapture(settings, options);
    terminal->punch(QStringLiteral("3"));
    {
        DataCon db(settings);
        expectEveryPunchStored(db, 2s);
    }
    // The daily download comes while the database is away: it fails, and
    // the log keeps every punch.
    cluster().stop();
    ASSERT_TRUE(waitFor([&] { return logged(QStringLiteral("full download failed")); }, 15s)) << logText();
    EXPECT_EQ(terminal->state().punches.size(), 1u); // the one punched since the start-up download
    terminal->punch(QStringLiteral("4"));
    cluster().start();
    ASSERT_TRUE(waitFor([&] { return logged(QStringLiteral("read 2, stored")); }, 20s)) << logText();
    DataCon db(settings);
    expectEveryPunchStored(db, 2s);
    EXPECT_TRUE(terminal->state().punches.empty()) << "the daily download clears the log";
    EXPECT_TRUE(logged(QStringLiteral("read 2, stored")));
    EXPECT_EQ(capture->stop(), 0);
}

// The command as a service runs it: a status on SIGUSR1, a clean stop on
// SIGTERM with every punch it took stored.
TEST_F(LiveCaptureTest, TheWatchCommandReportsOnSigusr1AndStopsCleanlyOnSigterm) {
    database.emplace();
    QTemporaryDir dir;
    const QString settings = test::writeSettingsFile(dir.path(), database->settings());
    DataCon db(database->settings());
    startTerminal(0, 5);
    registerTerminal(db);

    for (const QStringList& bad : {QStringList{"watch"}, QStringList{"watch", "--all", "--office", "x"},
                                   QStringList{"watch", "--all", "--download-at", "25:00"}}) {
        const test::CliRun run = test::runCli(QStringList{"--settings", settings} + bad);
        EXPECT_EQ(run.status, 2) << bad.join(' ').toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }

    QProcess watch;
    watch.setProcessChannelMode(QProcess::SeparateChannels);
    watch.start(test::binDir() + "/orvanta-cli", {"--settings", settings, "watch", "--all"});
    ASSERT_TRUE(watch.waitForStarted());
    QString out;
    const auto readUntil = [&](const QString& text) {
        QElapsedTimer t;
        t.start();
        while (!out.contains(text) && t.elapsed() < 20000) {
            watch.waitForReadyRead(100);
            out += QString::fromUtf8(watch.readAllStandardOutput());
        }
        return out.contains(text);
    };
    ASSERT_TRUE(readUntil(QStringLiteral(": watching;"))) << out.toStdString();
    ::kill(static_cast<pid_t>(watch.processId()), SIGUSR1);
    ASSERT_TRUE(readUntil(QStringLiteral("watching since"))) << out.toStdString();
    EXPECT_TRUE(
        out.contains(QStringLiteral("Accounting (127.0.0.1:%1): watching since").arg(terminal->port())));

    terminal->punch(QStringLiteral("7"));
    ASSERT_TRUE(readUntil(QStringLiteral(": punch 7 "))) << out.toStdString();
    ::kill(static_cast<pid_t>(watch.processId()), SIGTERM);
    ASSERT_TRUE(watch.waitForFinished(20000));
    out += QString::fromUtf8(watch.readAllStandardOutput());
    EXPECT_EQ(watch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(watch.exitCode(), 0) << out.toStdString() << watch.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Stopped; every punch taken is stored."))) << out.toStdString();
    expectEveryPunchStored(db, 0ms);
}

} // namespace
