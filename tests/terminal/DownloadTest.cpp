/*
 * Tests AttendanceDownloader directly against ZkSimulator. It reads a terminal's punches, stores
 * them in attendance_read, clears the terminal's log and sets its clock. The tests also check what
 * happens on dropped connections, bad enrol numbers, punches made during a download, two
 * workstations at once and a TerminalLock held elsewhere. The download helper builds a ZkTerminal
 * with a 2-second timeout and records statuses, announced totals, listed lines and the last
 * processed count in fixture fields. failedDownload expects a UserError and returns its text.
 * Tests then inspect the simulator's state, the commands it saw and the connections it served.
 */
#include "ZkProtocol.h"
#include "ZkSimulator.h"
#include "ZkTerminal.h"
#include "data/Errors.h"
#include "devices/AttendanceDownloader.h"
#include "devices/TerminalLock.h"

#include "fixtures/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace orv;
using orv::sim::SimPunch;
using orv::sim::SimulatorOptions;
using orv::sim::SimulatorState;
using orv::sim::ZkSimulator;
using orv::test::DatabaseTest;

namespace {

class DownloadTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        SimulatorOptions options;
        options.chunkPauseMs = 0;
        m_sim = std::make_unique<ZkSimulator>(options);
        m_sim->start();
        database().exec(
            QStringLiteral("INSERT INTO offices(officeid, off_name, off_short) VALUES (1, 'Accounting', "
                           "'ACC');"
                           "INSERT INTO zkteco_devices VALUES (1, '127.0.0.1', %1, 1);")
                .arg(m_sim->port()));
    }

    ZkSimulator& sim() { return *m_sim; }
    TerminalAddress address() { return {"Accounting", "127.0.0.1", m_sim->port(), 1}; }

    // Runs a download and keeps what it reported.
    DownloadResult download(int batchSize = 2000) {
        ZkTerminal terminal;
        terminal.setTimeout(2000);
        AttendanceDownloader downloader(db(), terminal);
        downloader.setBatchSize(batchSize);
        DownloadProgress progress;
        progress.status = [this](const QString& s) { statuses << s; };
        progress.started = [this](int n) { totals << n; };
        // Lines arrive in groups. processed is the running count after each group, so
        // lastProcessed ends at the number of punches handled.
        progress.lines = [this](const QStringList& l, int processed) {
            log << l;
            lastProcessed = processed;
        };
        return downloader.run(address(), progress);
    }

    // Runs a download that must fail and returns its message.
    QString failedDownload() {
        try {
            download();
            // ADD_FAILURE marks the test failed but does not stop it, so the function then returns
            // an empty string.
            ADD_FAILURE() << "the download reported success";
        } catch (const UserError& e) {
            return e.text();
        }
        return {};
    }

    int rows() { return db().query("SELECT count(*) AS n FROM attendance_read").toInt(0, "n"); }

    QStringList statuses;
    QList<int> totals;
    QStringList log;
    int lastProcessed = 0;

private:
    std::unique_ptr<ZkSimulator> m_sim;
};

TEST_F(DownloadTest, WordsForTheTerminalsCodes) {
    // Verify codes 4 and 5 have no word and are printed as their digits.
    const char* verify[] = {"password", "finger", "card", "face", "4", "5"};
    const char* check[] = {"check-in", "check-out", "break-out", "break-in", "overtime-in", "overtime-out"};
    for (int code = 0; code <= 5; ++code) {
        EXPECT_EQ(AttendanceDownloader::verifyWord(code), verify[code]);
        EXPECT_EQ(AttendanceDownloader::checkWord(code), check[code]);
    }
    // Codes without a word are stored as their digits, not as the previous punch's word.
    EXPECT_EQ(AttendanceDownloader::verifyWord(15), "15");
    EXPECT_EQ(AttendanceDownloader::checkWord(255), "255");
    EXPECT_EQ(AttendanceDownloader::attDateText(2024, 3, 7, 9, 5, 2), "2024-03-07 09:05:02");
}

TEST_F(DownloadTest, StoresEveryPunchOnceClearsTheLogAndSetsTheClock) {
    SimulatorState state;
    state.punches.push_back({"1001", 1, 0, {2024, 3, 7, 9, 5, 2}});
    state.punches.push_back({"1002", 3, 1, {2024, 3, 7, 17, 30, 0}});
    // The punches are 4 hand-made ones plus 4996 generated ones, so 5000 are read. One repeats on
    // the device and one (1002) is already in the database, so 2 are already present and 4998 are
    // stored. The table then holds 4999 rows, counting the row inserted below.
    state.punches.push_back({"0042", 15, 9, {2024, 3, 8, 8, 0, 59}}); // codes without a word
    state.punches.push_back({"1001", 1, 0, {2024, 3, 7, 9, 5, 2}});   // the same punch twice on the device
    state.generatePunches(4996, {"1", "2", "3", "4", "5"}, QDate(2024, 3, 1));
    state.setClock(QDateTime(QDate(2019, 6, 1), QTime(7, 0)));
    sim().setState(state);
    database().exec("INSERT INTO attendance_read(bioid, att_date, check_mode, verify_mode) "
                    "VALUES (1002, '2024-03-07 17:30:00', 'check-out', 'face')");

    db().resetRoundTrips();
    const DownloadResult r = download();
    EXPECT_EQ(r.read, 5000);
    EXPECT_EQ(r.stored, 4998);
    EXPECT_EQ(r.alreadyPresent, 2);
    EXPECT_TRUE(r.cleared);
    EXPECT_TRUE(r.clockSet);
    // 5000 punches at up to 500 per round trip give the limit of 10.
    EXPECT_LE(db().roundTrips(), 10) << "at most one database round trip per 500 punches";
    EXPECT_EQ(rows(), 4999);

    const QueryResult first =
        db().query("SELECT to_char(att_date, 'YYYY-MM-DD HH24:MI:SS') AS d, check_mode, "
                   "verify_mode FROM attendance_read WHERE bioid = 1001");
    ASSERT_EQ(first.rowCount(), 1);
    EXPECT_EQ(first.text(0, "d"), "2024-03-07 09:05:02");
    EXPECT_EQ(first.text(0, "check_mode"), "check-in");
    EXPECT_EQ(first.text(0, "verify_mode"), "finger");
    const QueryResult odd =
        db().query("SELECT check_mode, verify_mode FROM attendance_read WHERE bioid = 42");
    ASSERT_EQ(odd.rowCount(), 1);
    EXPECT_EQ(odd.text(0, "check_mode"), "9");
    EXPECT_EQ(odd.text(0, "verify_mode"), "15");

    // Every punch read is listed, stored or skipped, numbered in order.
    ASSERT_EQ(log.size(), 5000);
    EXPECT_EQ(log[0],
              "1. Id_num :  1001  | Date :  2024-03-07  | Time : 09:05:02 | Verification Mode : finger  "
              "| Mode : check-in");
    EXPECT_EQ(log[1],
              "2. Id_num :  1002  | Date :  2024-03-07  | Time : 17:30:00 | Verification Mode : face  "
              "| Mode : check-out");
    EXPECT_EQ(log[2], "3. Id_num :  0042  | Date :  2024-03-08  | Time : 08:00:59 | Verification Mode : 15  "
                      "| Mode : 9");
    EXPECT_TRUE(log[4999].startsWith("5000. Id_num :  "));
    EXPECT_EQ(statuses, QStringList({"Please wait..", "Total attendance to download : 5000"}));
    EXPECT_EQ(totals, QList<int>{5000});
    EXPECT_EQ(lastProcessed, 5000);

    const SimulatorState after = sim().state();
    EXPECT_TRUE(after.punches.empty());
    // The terminal's clock started in 2019 and must now be within 2 seconds of the host's time.
    EXPECT_LE(std::abs(QDateTime::currentDateTime().secsTo(after.clock())), 2);
    EXPECT_FALSE(sim().isDisabled());
    // The device was locked before the log was read and unlocked after it was cleared.
    const auto seen = sim().commandsSeen();
    const auto at = [&](quint16 c) { return std::find(seen.begin(), seen.end(), c) - seen.begin(); };
    // at gives the index of a command's first occurrence. The device must be disabled before the
    // log is requested.
    EXPECT_LT(at(zk::CMD_DISABLEDEVICE), at(zk::CMD_DATA_WRRQ));
    // The right-hand side is the forward index of the last ENABLEDEVICE, so the clear must come
    // before the final unlock.
    EXPECT_LT(at(zk::CMD_CLEAR_ATTLOG),
              seen.rend() - std::find(seen.rbegin(), seen.rend(), zk::CMD_ENABLEDEVICE) - 1);

    // A second download finds an empty log and stores nothing.
    statuses.clear();
    log.clear();
    const DownloadResult again = download();
    EXPECT_EQ(again.read, 0);
    EXPECT_EQ(again.stored, 0);
    EXPECT_EQ(rows(), 4999);
    // With an empty log, only the first status is shown and no "Total" line follows.
    EXPECT_EQ(statuses, QStringList({"Please wait.."}));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(DownloadTest, DroppedConnectionKeepsTheLogAndTheRetryStoresTheRest) {
    const int n = 3000;
    SimulatorState state;
    state.generatePunches(n, {"11", "12", "13"}, QDate(2024, 3, 1));
    // The log is a 4-byte header plus 40 bytes per punch, sent in chunks of 65472 bytes. For 3000
    // punches that is 120004 bytes, which makes 2 chunks.
    const int chunks = (4 + 40 * n + 65471) / 65472;
    struct Case {
        const char* name;
        int dropAfter;    // requests answered before the connection drops
        int storedBefore; // rows already there from an earlier, broken download
        int rowsAfter;    // rows once the broken download has failed
    };
    // CONNECT, DISABLE, FREE_SIZES, DATA_WRRQ, one DATA_RDY per chunk, FREE_DATA; then CLEAR_ATTLOG.
    // Punches are stored while the log is read: those of the chunks that arrived are kept.
    const int firstChunk = (65472 - 4) / 40;
    // Dropping after 5 answers means only the first DATA_RDY is answered, so 1636 rows remain; the
    // 1000 earlier rows are among them. Dropping after 5 + 2 = 7 answers covers FREE_DATA and
    // leaves only the clear unanswered, so all 3000 are stored but the log stays.
    const Case cases[] = {
        {"in the middle of the read", 5, 1000, firstChunk},
        {"just before the clear", 5 + chunks, 0, n},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database().exec("DELETE FROM attendance_read");
        if (c.storedBefore > 0) {
            sim().setState(state);
            // Stores every punch with batches of 500. The next statement then keeps only the first
            // storedBefore rows, and setState puts the punches back on the device.
            download(500); // a full download of the first punches, then put them back on the device
            database().exec(
                QStringLiteral("DELETE FROM attendance_read WHERE att_readid NOT IN (SELECT att_readid "
                               "FROM attendance_read ORDER BY att_readid LIMIT %1)")
                    .arg(c.storedBefore));
        }
        sim().setState(state);
        sim().setFaults({c.dropAfter, 0, -1});
        const QString error = failedDownload();
        EXPECT_TRUE(error.contains("Accounting")) << error.toStdString();
        EXPECT_EQ(rows(), c.rowsAfter);
        EXPECT_EQ(sim().state().punches.size(), static_cast<size_t>(n))
            << "the device's log must stay intact";
        EXPECT_FALSE(sim().isDisabled());

        const DownloadResult retry = download();
        EXPECT_EQ(retry.read, n);
        // The retry reads the whole log again and counts the rows kept from the broken download as
        // already present.
        EXPECT_EQ(retry.stored, n - c.rowsAfter);
        EXPECT_EQ(retry.alreadyPresent, c.rowsAfter);
        EXPECT_EQ(rows(), n);
        EXPECT_TRUE(sim().state().punches.empty());
    }
}

TEST_F(DownloadTest, EnrolNumberThatIsNoNumberIsNamedAndNothingIsCleared) {
    SimulatorState state;
    state.punches.push_back({"1001", 1, 0, {2024, 3, 7, 8, 0, 0}});
    state.punches.push_back({"AB12", 1, 0, {2024, 3, 7, 8, 1, 0}});
    state.punches.push_back({"1003", 1, 0, {2024, 3, 7, 8, 2, 0}});
    sim().setState(state);
    const QString error = failedDownload();
    EXPECT_TRUE(error.contains("\"AB12\"")) << error.toStdString();
    EXPECT_TRUE(error.contains("Nothing was cleared")) << error.toStdString();
    EXPECT_EQ(sim().state().punches.size(), 3u);
    EXPECT_FALSE(sim().isDisabled());
    // The first punch is stored before the bad enrol number stops the download. The terminal keeps
    // all three punches and is left enabled.
    EXPECT_EQ(rows(), 1); // what came before it is stored; the retry skips it
}

TEST_F(DownloadTest, APunchLogSentEmptyWhileCountedIsAnErrorAndNothingIsCleared) {
    SimulatorState state;
    state.generatePunches(20, {"41"}, QDate(2024, 3, 1));
    sim().setState(state);
    // The terminal reports its counts, then sends its log without a punch.
    SimulatorState emptied;
    // After the terminal has reported its counts, the hook swaps in an empty state, so the log it
    // sends next has no punch.
    sim().setCommandHook([this, emptied](quint16 command) {
        if (command == zk::CMD_GET_FREE_SIZES)
            sim().setState(emptied);
    });
    const QString error = failedDownload();
    EXPECT_TRUE(error.contains("counts 20 punches but sent none")) << error.toStdString();
    sim().setCommandHook({});
    const std::vector<quint16> seen = sim().commandsSeen();
    // A counted-but-empty log must not lead to a clear.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), zk::CMD_CLEAR_ATTLOG), 0);
    EXPECT_FALSE(sim().isDisabled());
}

TEST_F(DownloadTest, PunchMadeDuringTheDownloadIsNotLost) {
    SimulatorState state;
    state.generatePunches(300, {"21", "22"}, QDate(2024, 3, 1));
    sim().setState(state);
    // The hook makes one punch when the log is requested (minute 0) and another at the clear
    // (minute 1). Both happen while the device is disabled.
    sim().setCommandHook([this](quint16 command) {
        if (command == zk::CMD_DATA_WRRQ || command == zk::CMD_CLEAR_ATTLOG)
            sim().punchAt({"99", 1, 0, {2024, 4, 1, 8, command == zk::CMD_CLEAR_ATTLOG ? 1 : 0, 0}});
    });
    const DownloadResult r = download();
    sim().setCommandHook({});
    EXPECT_EQ(r.read, 300);
    // Both punches survive the clear, so the next download stores exactly those 2, giving 302
    // rows.
    ASSERT_EQ(sim().state().punches.size(), 2u)
        << "punches made while the device was locked wait for the unlock";
    EXPECT_EQ(download().stored, 2);
    EXPECT_EQ(rows(), 302);
}

TEST_F(DownloadTest, TwoWorkstationsDownloadingTogetherStoreEachPunchOnce) {
    SimulatorState state;
    state.generatePunches(4000, {"31", "32", "33", "34"}, QDate(2024, 3, 1));
    sim().setState(state);
    // The second workstation uses its own database connection, so the two downloads run
    // concurrently against the same terminal.
    DataCon second(database().settings());
    second.connect();
    DownloadResult a, b;
    std::exception_ptr errorA, errorB;
    const auto run = [this](DataCon& con, DownloadResult& out, std::exception_ptr& error) {
        try {
            ZkTerminal terminal;
            out = AttendanceDownloader(con, terminal).run(address());
        } catch (...) {
            error = std::current_exception();
        }
    };
    std::thread one([&] { run(db(), a, errorA); });
    std::thread two([&] { run(second, b, errorB); });
    one.join();
    two.join();
    EXPECT_FALSE(errorA) << errorText(errorA).toStdString();
    EXPECT_FALSE(errorB) << errorText(errorB).toStdString();
    EXPECT_EQ(rows(), 4000);
    // Between them, the two runs store each of the 4000 punches once.
    EXPECT_EQ(a.stored + b.stored, 4000);
    EXPECT_TRUE(sim().state().punches.empty());
}

TEST_F(DownloadTest, SecondWorkstationWaitsForTheFirstSoAPunchMadeMeanwhileIsNotClearedUnread) {
    SimulatorState state;
    state.generatePunches(300, {"21", "22"}, QDate(2024, 3, 1));
    sim().setState(state);
    DataCon second(database().settings());
    second.connect();
    DownloadResult secondResult;
    QStringList secondStatus;
    std::exception_ptr secondError;
    std::thread other;
    std::atomic<bool> once = false;
    // While the first workstation reads the log, a second one starts the same
    // terminal's download and a person punches.
    sim().setCommandHook([&](quint16 command) {
        // once makes the hook act only on the first DATA_WRRQ. The second download's own request
        // then triggers nothing.
        if (command != zk::CMD_DATA_WRRQ || once.exchange(true))
            return;
        other = std::thread([&] {
            try {
                ZkTerminal terminal;
                DownloadProgress progress;
                progress.status = [&](const QString& s) { secondStatus << s; };
                secondResult = AttendanceDownloader(second, terminal).run(address(), progress);
            } catch (...) {
                secondError = std::current_exception();
            }
        });
        sim().punchAt({"99", 1, 0, {2024, 4, 1, 8, 0, 0}});
        // Sleeping inside the hook delays the first download. That gives the second thread time to
        // reach the lock and wait on it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    const DownloadResult first = download();
    ASSERT_TRUE(other.joinable());
    other.join();
    sim().setCommandHook({});
    EXPECT_FALSE(secondError) << errorText(secondError).toStdString();
    EXPECT_TRUE(secondStatus.contains("Waiting for the download of this terminal at another workstation.."))
        << secondStatus.join(" / ").toStdString();
    EXPECT_EQ(first.read, 300);
    // The second download runs after the first has cleared the log, so it reads only the punch
    // made meanwhile.
    EXPECT_EQ(secondResult.read, 1) << "the second download reads what was punched during the first";
    EXPECT_EQ(secondResult.stored, 1);
    EXPECT_EQ(rows(), 301);
    EXPECT_TRUE(sim().state().punches.empty());
}

TEST_F(DownloadTest, TerminalHeldElsewherePastTheWaitIsRefusedAndNothingChanges) {
    EXPECT_EQ(AttendanceDownloader::DefaultLockWait, std::chrono::seconds(30));
    SimulatorState state;
    state.generatePunches(50, {"23"}, QDate(2024, 3, 1));
    sim().setState(state);
    // The lock is held with the reason "busy" until elsewhere is reset.
    auto elsewhere = std::make_unique<TerminalLock>(database().settings(), " 127.0.0.1", address().port,
                                                    std::chrono::seconds(1), "busy");
    {
        ZkTerminal terminal;
        AttendanceDownloader downloader(db(), terminal);
        // A 400 ms wait runs out before the lock is released, so the download is refused before
        // the terminal is contacted.
        downloader.setLockWait(std::chrono::milliseconds(400));
        try {
            downloader.run(address());
            ADD_FAILURE() << "a held terminal was downloaded";
        } catch (const UserError& e) {
            EXPECT_EQ(e.text(), "This terminal is being downloaded at another workstation.");
        }
    }
    EXPECT_EQ(sim().connectionsServed(), 0) << "the terminal was not even contacted";
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(sim().state().punches.size(), 50u);

    // Released within the wait, the download goes ahead.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        elsewhere.reset();
    });
    EXPECT_EQ(download().stored, 50);
    release.join();
}

TEST_F(DownloadTest, UnreachableTerminalIsAnErrorNotAnEmptyDownload) {
    TerminalAddress nowhere = address();
    // With the simulator stopped, nothing listens on the port, so the download must raise an error
    // rather than report zero punches.
    sim().stop();
    ZkTerminal terminal;
    AttendanceDownloader downloader(db(), terminal);
    try {
        downloader.run(nowhere);
        ADD_FAILURE() << "an unreachable terminal reported success";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.text().startsWith("Unable to connect on Accounting device.")) << e.text().toStdString();
    }
}

} // namespace
