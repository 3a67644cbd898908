// The zksim program as the demo and the benchmark start it: preloaded from a
// CSV into its state file, the state kept across a restart (preload options
// are then skipped unless --reset), a bad CSV line named, a fault given on
// the command line.
#include "ZkTerminal.h"

#include "fixtures/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace orv;

namespace {

// Runs zksim on a port the system picks (--port 0). The first line it prints must end in ":<port>
// (…" for the port to be known. When starting fails, reading times out or the line doesn't match,
// port() stays 0, which the tests reject with the printed line as the reason.
class Zksim {
public:
    explicit Zksim(const QStringList& args) {
        m_process.start(test::binDir() + "/zksim", QStringList{"--port", "0"} + args);
        if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(20000))
            return;
        m_line = QString::fromUtf8(m_process.readLine()).trimmed();
        const auto m = QRegularExpression(QStringLiteral(":(\\d+) \\(")).match(m_line);
        if (m.hasMatch())
            m_port = m.captured(1).toInt();
    }
    // Terminating lets the program save its state. The kill after 10 s keeps a stuck process from
    // outliving the test.
    ~Zksim() {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    int port() const { return m_port; }
    QString line() const { return m_line; }
    // Stops it as the demo's --stop does (SIGTERM) and returns its exit status.
    int stop() {
        m_process.terminate();
        m_process.waitForFinished(10000);
        return m_process.exitCode();
    }

private:
    QProcess m_process;
    QString m_line;
    int m_port = 0;
};

// For runs that end on their own, such as refused options. It hands back stderr through err and
// returns the exit code; the tests expect 2 for bad options and 1 when no simulator listens.
int runToEnd(const QStringList& args, QString& err) {
    QProcess p;
    p.start(test::binDir() + "/zksim", QStringList{"--port", "0"} + args);
    p.waitForFinished(10000);
    err = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}

void write(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(ZksimTest, PreloadsFromCsvAndKeepsItsStateAcrossARestart) {
    QTemporaryDir dir;
    const QString csv = dir.filePath("punches.csv");
    const QString state = dir.filePath("state.json");
    // The header line and the "# a note" line are not punches, so the preload holds exactly 2
    // punches.
    write(csv, "enrol,time,verify,state\n"
               "1001,2024-03-07 09:05:02,1,0\n"
               "# a note\n"
               "1002,2024-03-07 17:30:00,3,1\n");
    const QStringList preload{"--state", state, "--user-ids", "1001,1002", "--csv", csv};
    {
        Zksim sim(preload);
        ASSERT_GT(sim.port(), 0) << sim.line().toStdString();
        EXPECT_TRUE(sim.line().endsWith("(2 users, 2 punches)")) << sim.line().toStdString();
        ZkTerminal terminal;
        ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port()));
        QString enroll;
        int verify, mode, y, mo, d, h, mi, s, work;
        // Each call returns the next record, so the second call leaves the second CSV line (1002)
        // in the outputs checked below.
        ASSERT_TRUE(terminal.SSR_GetGeneralLogData(1, enroll, verify, mode, y, mo, d, h, mi, s, work));
        ASSERT_TRUE(terminal.SSR_GetGeneralLogData(1, enroll, verify, mode, y, mo, d, h, mi, s, work));
        EXPECT_EQ(QStringList({enroll, QString::number(verify), QString::number(mode)}),
                  QStringList({"1002", "3", "1"}));
        EXPECT_EQ(QString::asprintf("%d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s),
                  "2024-03-07 17:30:00");
        // Clearing the log and adding user 1003 change the state, so the restart below can show
        // whether the file kept them.
        ASSERT_TRUE(terminal.ClearGLog(1));
        ASSERT_TRUE(terminal.SSR_SetUserInfo(1, "1003", "REYES,JOSE", "", 0, true));
        terminal.Disconnect();
        EXPECT_EQ(sim.stop(), 0);
    }
    {
        // The state file exists: the preload options are skipped.
        Zksim sim(preload);
        EXPECT_TRUE(sim.line().endsWith("(3 users, 0 punches)")) << sim.line().toStdString();
        ZkTerminal terminal;
        ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port()));
        ASSERT_TRUE(terminal.ReadGeneralLogData(1));
        EXPECT_EQ(terminal.GeneralLogCount(), 0);
        EXPECT_EQ(terminal.readUsers().back().name, "REYES,JOSE");
    }
    {
        // --reset discards the saved state and applies the preload options again: back to 2 users
        // and 2 punches.
        Zksim sim(preload + QStringList{"--reset"});
        EXPECT_TRUE(sim.line().endsWith("(2 users, 2 punches)")) << sim.line().toStdString();
    }
}

TEST(ZksimTest, BadPreloadIsNamedAndFaultsComeFromTheCommandLine) {
    QTemporaryDir dir;
    const QString csv = dir.filePath("punches.csv");
    write(csv, "1001,2024-03-07 09:05:02\n1002,2024-13-07 09:05:02\n");
    QString err;
    EXPECT_EQ(runToEnd({"--csv", csv}, err), 2);
    EXPECT_TRUE(err.contains("line 2")) << err.toStdString();
    // This combination of punches, users and month is refused before the simulator starts.
    EXPECT_EQ(runToEnd({"--punches", "100000", "--users", "1", "--month", "2024-02"}, err), 2);
    EXPECT_TRUE(err.contains("give more users")) << err.toStdString();

    // With --drop-after set, connecting still succeeds but the log read fails because the
    // simulator closes the connection. setTimeout(2000) bounds how long that failure can take.
    Zksim sim({"--punches", "20", "--users", "2", "--month", "2024-03", "--drop-after", "1"});
    ASSERT_GT(sim.port(), 0) << sim.line().toStdString();
    ZkTerminal terminal;
    terminal.setTimeout(2000);
    ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port()));
    EXPECT_FALSE(terminal.ReadGeneralLogData(1));
    EXPECT_TRUE(terminal.lastError().contains("closed the connection")) << terminal.lastError().toStdString();
}

} // namespace

TEST(ZksimTest, TemplatesArePreloadedTheSameOnEveryRunAndTheFingerprintVersionIsAnOption) {
    const QStringList args{"--user-ids", "7,8", "--templates", "--fp-version", "9"};
    QString first;
    // `first` collects every template and face text from both runs. `fingers` starts empty on each
    // run, so the finger list is checked once per run.
    for (int run = 0; run < 2; ++run) {
        Zksim sim(args);
        ASSERT_GT(sim.port(), 0) << sim.line().toStdString();
        ZkTerminal terminal;
        ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port()));
        QString version;
        ASSERT_TRUE(terminal.GetSysOption(1, "~ZKFPVersion", version)) << terminal.lastError().toStdString();
        EXPECT_EQ(version, "9");
        QString fingers;
        for (const QString& user : {QStringLiteral("7"), QStringLiteral("8")}) {
            for (int finger = 0; finger < 10; ++finger) {
                int flag = 0, length = 0;
                QString text;
                const bool stored = terminal.GetUserTmpExStr(1, user, finger, flag, text, length);
                // A finger without a template must report NoData, not some other fault. In each
                // run only fingers 0 and 6 of each user hold one.
                if (!stored) {
                    EXPECT_EQ(terminal.lastFault(), TerminalFault::NoData)
                        << terminal.lastError().toStdString();
                    continue;
                }
                fingers += QStringLiteral("%1/%2 ").arg(user).arg(finger);
                EXPECT_TRUE(text.startsWith("Tf1TUzIx")) << "a v10-like template";
                EXPECT_GE(length, 1000);
                EXPECT_LE(length, 2048);
                first += text;
            }
            QString face;
            int faceLength = 0;
            ASSERT_TRUE(terminal.GetUserFaceStr(1, user, 12, face, faceLength));
            EXPECT_GE(faceLength, 1000);
            first += face;
        }
        EXPECT_EQ(fingers, "7/0 7/6 8/0 8/6 ");
    }
    // Both runs gave the same bytes: the second run's texts doubled the first's.
    EXPECT_EQ(first.left(first.size() / 2), first.mid(first.size() / 2));
}

TEST(ZksimTest, WritesUnderTheLockReachTheStateFileWhenTheLockOrTheConnectionEnds) {
    QTemporaryDir dir;
    const QString state = dir.filePath("state.json");
    Zksim sim({"--state", state, "--users", "1"});
    ASSERT_GT(sim.port(), 0) << sim.line().toStdString();
    const auto saved = [&] {
        QFile f(state);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    ZkTerminal terminal;
    ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port()));
    // Disabling the device takes the lock. Writes made while it is held are expected in the state
    // file only once it ends.
    ASSERT_TRUE(terminal.EnableDevice(1, false));
    ASSERT_TRUE(terminal.SSR_SetUserInfo(1, "2", "CRUZ,NESTOR", "", 0, true));
    ASSERT_TRUE(terminal.EnableDevice(1, true));
    EXPECT_TRUE(saved().contains("CRUZ,NESTOR"));

    ASSERT_TRUE(terminal.EnableDevice(1, false));
    ASSERT_TRUE(terminal.SSR_SetUserInfo(1, "3", "REYES,ANA", "", 0, true));
    terminal.Disconnect(); // still locked: the connection's end releases the lock
    // Saving after the disconnect happens in the simulator on its own schedule, so the file is
    // polled for up to 5 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved().contains("REYES,ANA"); }, 5000));
}

namespace {

// The punches announced to a registered connection within waitMs, until n came.
std::vector<TerminalPunch> announced(ZkTerminal& terminal, size_t n, int waitMs) {
    // Reads in steps of at most 100 ms until n punches have come or waitMs has passed. It stops
    // early when ReadRTLog fails, and a single read can push the result past n.
    std::vector<TerminalPunch> out;
    QElapsedTimer clock;
    clock.start();
    while (out.size() < n && clock.elapsed() < waitMs)
        if (!terminal.ReadRTLog(1, 100, [&](const TerminalPunch& p) { out.push_back(p); }))
            break;
    return out;
}

// Whether a punch that `wanted` accepts is announced within waitMs.
bool announcedOne(ZkTerminal& terminal, const std::function<bool(const TerminalPunch&)>& wanted, int waitMs) {
    // Like announced(), but it only records whether any punch matched. Once found is true, wanted
    // is no longer called.
    bool found = false;
    QElapsedTimer clock;
    clock.start();
    while (!found && clock.elapsed() < waitMs)
        if (!terminal.ReadRTLog(1, 100, [&](const TerminalPunch& p) { found = found || wanted(p); }))
            break;
    return found;
}

QString timeOf(const TerminalPunch& p) {
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                             p.second);
}

TEST(ZksimTest, AnnouncesPunchesMadeAtAnIntervalThroughItsControlSocketOrInItsStateFile) {
    QTemporaryDir dir;
    const QString state = dir.filePath("state.json");
    const QString log = dir.filePath("punches.csv");
    Zksim sim({"--state", state, "--user-ids", "11,12,13", "--punch-every", "150", "--punch-log", log});
    ASSERT_GT(sim.port(), 0) << sim.line().toStdString();
    ZkTerminal terminal;
    ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port()));
    // Only a connection that has registered for attendance events is sent announced punches.
    ASSERT_TRUE(terminal.RegEvent(1, EventMask::Attendance));

    // Every 150 ms a user of the terminal punches; nobody twice in one second.
    const std::vector<TerminalPunch> every = announced(terminal, 8, 5000);
    ASSERT_EQ(every.size(), 8u);
    QSet<QString> seen;
    for (const TerminalPunch& p : every) {
        EXPECT_TRUE(QStringList({"11", "12", "13"}).contains(p.enrollNumber)) << p.enrollNumber.toStdString();
        // Each punch is keyed by enrollNumber plus its time to the second, so a repeat key means
        // one person punched twice in the same second.
        EXPECT_FALSE(seen.contains(p.enrollNumber + timeOf(p))) << "two punches of one person in one second";
        seen << p.enrollNumber + timeOf(p);
    }

    // Through the control socket beside the state file.
    QProcess client;
    // A second zksim run given the same --state and --punch acts as a client of the running
    // simulator through its control socket. The fields given are user, verify mode and in/out
    // mode.
    client.start(test::binDir() + "/zksim", {"--state", state, "--punch", "12,3,2"});
    ASSERT_TRUE(client.waitForFinished(10000));
    const QString answer = QString::fromUtf8(client.readAllStandardOutput()).trimmed();
    EXPECT_EQ(client.exitCode(), 0) << answer.toStdString() << client.readAllStandardError().toStdString();
    EXPECT_TRUE(answer.startsWith("ok 12 ")) << answer.toStdString();
    EXPECT_TRUE(announcedOne(
        terminal,
        [&](const TerminalPunch& p) {
            // The answer starts with "ok 12 " and ends with the punch time, so the matching
            // announced punch must carry exactly that time.
            return p.enrollNumber == "12" && p.verifyMode == 3 && p.inOutMode == 2 &&
                   answer.endsWith(timeOf(p));
        },
        3000))
        << "the control socket's punch was announced";

    // Written into the state file by hand while the simulator runs (and saves it).
    {
        QFile f(state);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file is read, the punch is appended to its "punches" array, and the whole document
        // is written back over the file.
        QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        QJsonArray punches = o.value("punches").toArray();
        punches.append(
            QJsonObject{{"user_id", "99"}, {"time", "2024-03-07 09:05:02"}, {"verify", 1}, {"state", 1}});
        o.insert("punches", punches);
        f.close();
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(o).toJson());
    }
    EXPECT_TRUE(announcedOne(
        terminal,
        [](const TerminalPunch& p) { return p.enrollNumber == "99" && timeOf(p) == "2024-03-07 09:05:02"; },
        4000))
        << "the punch added to the state file was announced";

    // Everything announced is in the log, and the file keeps the hand-added punch.
    terminal.Disconnect();
    ASSERT_EQ(sim.stop(), 0);
    QFile f(state);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    // The simulator keeps saving while it runs, and after stopping its file must still hold the
    // hand-added punch.
    EXPECT_TRUE(saved.contains("\"2024-03-07 09:05:02\"")) << "the simulator's own saves kept the hand edit";
    QFile made(log);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    // The punch log gets one line per punch made. Eight interval punches and the control-socket
    // punch came before this point, and interval punches continued during the later waits.
    EXPECT_GE(made.readAll().count('\n'), 10) << "one line per punch made";
}

TEST(ZksimTest, PunchOptionsSayWhatIsMissing) {
    QString err;
    // An interval without users or user ids is refused with exit code 2, and so is an --event-size
    // value it does not take.
    EXPECT_EQ(runToEnd({"--punch-every", "100"}, err), 2);
    EXPECT_TRUE(err.contains("--punch-every needs users")) << err.toStdString();
    EXPECT_EQ(runToEnd({"--users", "2", "--event-size", "40"}, err), 2);
    EXPECT_TRUE(err.contains("--event-size takes")) << err.toStdString();
    QTemporaryDir dir;
    // --punch with a state file that no running simulator serves ends with exit code 1 and names
    // the reason.
    EXPECT_EQ(runToEnd({"--state", dir.filePath("none.json"), "--punch", "7"}, err), 1);
    EXPECT_TRUE(err.contains("no simulator listens")) << err.toStdString();
}

} // namespace
