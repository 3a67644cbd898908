/*
 * Tests the ZkTerminal client over loopback TCP. It runs against two kinds of server:
 * ScriptedServer, which sends one fixed answer and so produces broken or missing replies, and
 * ZkSimulator, which plays the whole protocol with a state, options and injectable faults. The
 * tests cover reading the attendance log, clearing it, setting the clock, locking the device,
 * copying users, fingerprint templates and face templates, event registration, keep-alive and the
 * idle deadline. Failures are checked through substrings of lastError() and the category in
 * lastFault(). Each test or case starts its own server, so no state carries over between them.
 */
#include "TcpListener.h"
#include "TerminalError.h"
#include "ZkProtocol.h"
#include "ZkSimulator.h"
#include "ZkTerminal.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>

#include <chrono>
#include <thread>

using namespace orv;
using namespace orv::zk;
using orv::sim::SimPunch;
using orv::sim::SimulatorOptions;
using orv::sim::SimulatorState;
using orv::sim::ZkSimulator;

namespace {

// A server that answers the first request with the given bytes, whatever it
// was: once, then holding the connection open for a moment; again and again
// every 50 ms (for up to 5 s); or not at all, closing the connection at once.
enum class Answer { Once, Repeated, CloseAtOnce };

class ScriptedServer {
public:
    ScriptedServer(QByteArray answer, Answer mode) : m_listener("127.0.0.1", 0) {
        // A TerminalError thrown by the socket ends the script quietly, because the client hanging
        // up is an expected ending.
        m_thread = std::thread([this, answer, mode] {
            try {
                serve(answer, mode);
            } catch (const TerminalError&) { // the client hung up first
            }
        });
    }
    ~ScriptedServer() { m_thread.join(); }
    int port() const { return m_listener.port(); }

private:
    // The script gives up if no client connects within 3 s. In CloseAtOnce mode it returns right
    // after accepting, so the client never gets a reply.
    void serve(const QByteArray& answer, Answer mode) {
        TcpSocket s = m_listener.accept(3000);
        if (!s.isOpen())
            return;
        if (mode == Answer::CloseAtOnce)
            return;
        QByteArray request;
        // Bytes are gathered until at least 16 have arrived, taken here as a whole request. Their
        // content is never checked. An empty read, meaning a timeout or a closed socket, ends the
        // script.
        while (request.size() < 16) {
            const QByteArray chunk = s.readSome(64, 2000);
            if (chunk.isEmpty())
                return;
            request += chunk;
        }
        if (mode == Answer::Repeated) {
            // This repeats at most 100 times with 50 ms pauses, about 5 s in all. The zero-timeout
            // read drains whatever the client sent, and once the client has gone it throws, which
            // ends the thread through the catch in the constructor.
            for (int i = 0; i < 100; ++i) {
                s.writeAll(answer, 1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                s.readSome(4096, 0); // the client's acknowledgements; throws once it has hung up
            }
            return;
        }
        // An empty answer in Once mode is the silent case: nothing is written and the connection
        // is only held open.
        if (!answer.isEmpty())
            s.writeAll(answer, 1000);
        // The 1.5 s hold outlasts the 500 ms client timeout in the malformed-reply test, so the
        // client gives up first.
        s.readSome(64, 1500); // hold the connection until the client gives up
    }

    TcpListener m_listener;
    std::thread m_thread;
};

// Flips the lowest bit of the byte at kPrefixSize + 2. Any change there makes the frame fail its
// checksum, which the "wrong checksum" case expects.
QByteArray withChecksumFlipped(QByteArray frame) {
    frame[kPrefixSize + 2] = static_cast<char>(frame[kPrefixSize + 2] ^ 0x01);
    return frame;
}

// Each case must fail within 3 s even though the client timeout is 500 ms. Repeated event frames
// in particular must not keep resetting the wait. The message must name the problem, and the
// client must not stay connected.
TEST(ClientTest, MalformedRepliesFailQuicklyWithAClearMessage) {
    const QByteArray ok = encodeFrame(CMD_ACK_OK, 0x1234, 0, {});
    struct Case {
        const char* name;
        QByteArray answer;
        Answer mode;
        const char* message;
    };
    // The cut-off case sends only the first 12 bytes of a valid frame, so it ends as a silent
    // server would. Reply id 9 differs from the request the client sent, so that frame is reported
    // as answering another request.
    const Case cases[] = {
        {"short", QByteArray::fromHex("5050827D04000000D0070000"), Answer::Once, "too short"},
        {"wrong checksum", withChecksumFlipped(ok), Answer::Once, "checksum"},
        {"wrong reply id", encodeFrame(CMD_ACK_OK, 0x1234, 9, {}), Answer::Once, "another request"},
        {"oversized length", QByteArray::fromHex("5050827DFFFFFF7FD0070000"), Answer::Once,
         "more than any reply"},
        {"not a terminal", QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n"), Answer::Once,
         "not a terminal reply"},
        {"cut off", ok.left(12), Answer::Once, "did not answer"},
        {"silent", QByteArray(), Answer::Once, "did not answer"},
        {"events, never the reply", encodeFrame(CMD_REG_EVENT, 1, 0, {}), Answer::Repeated, "did not answer"},
        {"closed", QByteArray(), Answer::CloseAtOnce, "closed the connection"},
        {"refused", encodeFrame(CMD_ACK_ERROR, 0x1234, 0, {}), Answer::Once, "did not accept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.answer, c.mode);
        ZkTerminal terminal;
        terminal.setTimeout(500);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(terminal.Connect_Net("127.0.0.1", server.port()));
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_TRUE(terminal.lastError().contains(c.message)) << terminal.lastError().toStdString();
        EXPECT_FALSE(terminal.isConnected());
    }
}

// A listener is bound to find a free port and then closed by leaving the block, so connecting to
// that port is refused.
TEST(ClientTest, UnreachableTerminalIsReportedWithItsAddress) {
    int port = 0;
    {
        TcpListener probe("127.0.0.1", 0);
        port = probe.port();
    }
    ZkTerminal terminal;
    EXPECT_FALSE(terminal.Connect_Net("127.0.0.1", port));
    EXPECT_TRUE(terminal.lastError().contains(QStringLiteral("127.0.0.1:%1").arg(port)))
        << terminal.lastError().toStdString();
    // A read without a connection must also return false and leave an error, not block or succeed.
    QString enroll;
    int v, m, y, mo, d, h, mi, s, w;
    EXPECT_FALSE(terminal.SSR_GetGeneralLogData(1, enroll, v, m, y, mo, d, h, mi, s, w));
    EXPECT_FALSE(terminal.lastError().isEmpty());
}

// Builds a simulator state whose log holds the given (user, verify, state, time) rows in order,
// with no users.
SimulatorState punches(const std::vector<std::tuple<QString, int, int, DeviceTime>>& rows) {
    SimulatorState s;
    for (const auto& [user, verify, state, time] : rows)
        s.punches.push_back({user, verify, state, time});
    return s;
}

// 3 punches fit one reply. 5000 come in chunks over several reads, and chunkPauseMs = 0 keeps that
// fast. generatePunches adds count - 2 punches and two are added by hand, so the log holds exactly
// count.
TEST(ClientTest, ReadsTheLogInBothReplyFormsAndRestartsOnReconnect) {
    for (const int count : {3, 5000}) { // one packet; chunked over several 64 KB reads
        SCOPED_TRACE(count);
        SimulatorState state;
        state.ensureUsers({"7", "AB12"});
        state.generatePunches(count - 2, {"1", "2", "3"}, QDate(2024, 3, 1));
        state.punches.push_back({"7", 9, 7, {2024, 3, 7, 9, 5, 2}});
        state.punches.push_back({"AB12", 0, 5, {2024, 3, 31, 23, 59, 59}});
        SimulatorOptions options;
        options.chunkPauseMs = 0;
        ZkSimulator sim(options, state);
        sim.start();

        ZkTerminal terminal;
        ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port())) << terminal.lastError().toStdString();
        ASSERT_TRUE(terminal.ReadGeneralLogData(1)) << terminal.lastError().toStdString();
        EXPECT_EQ(terminal.GeneralLogCount(), count);
        QString enroll;
        int verify, mode, y, mo, d, h, mi, s, work;
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(terminal.SSR_GetGeneralLogData(1, enroll, verify, mode, y, mo, d, h, mi, s, work));
            const auto& expected = state.punches[static_cast<size_t>(i)];
            ASSERT_EQ(enroll, expected.userId);
            ASSERT_EQ(verify, expected.verify);
            ASSERT_EQ(mode, expected.state);
            ASSERT_EQ((DeviceTime{y, mo, d, h, mi, s}), expected.time);
        }
        // Reading past the last record returns false with an empty lastError, which is the end of
        // the log rather than a failure. The output fields keep the last record, 2024-03-31
        // 23:59:59.
        EXPECT_FALSE(terminal.SSR_GetGeneralLogData(1, enroll, verify, mode, y, mo, d, h, mi, s, work));
        EXPECT_TRUE(terminal.lastError().isEmpty());
        EXPECT_EQ((DeviceTime{y, mo, d, h, mi, s}), (DeviceTime{2024, 3, 31, 23, 59, 59}));

        // A new connection walks the log from its first punch again.
        ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port()));
        ASSERT_TRUE(terminal.SSR_GetGeneralLogData(1, enroll, verify, mode, y, mo, d, h, mi, s, work));
        EXPECT_EQ(enroll, state.punches.front().userId);
        terminal.Disconnect();
    }
}

// The simulator's clock starts in 2019 so that setting the device time makes a visible change.
TEST(ClientTest, ClearsTheLogSetsTheClockAndLocksTheDevice) {
    SimulatorState state = punches({{"1", 1, 0, {2024, 3, 7, 9, 5, 2}}});
    state.ensureUsers({"1"});
    state.templates.push_back({"1", 0, 1, QByteArray("template")});
    state.setClock(QDateTime(QDate(2019, 1, 1), QTime(0, 0)));
    ZkSimulator sim({}, state);
    sim.start();
    ZkTerminal terminal;
    ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port()));

    ASSERT_TRUE(terminal.EnableDevice(1, false));
    EXPECT_TRUE(sim.isDisabled());
    // This punch is queued while the device is locked and lands only after EnableDevice(1, true).
    // That is why the log then holds exactly one punch, by user "2", after the clear.
    sim.punch("2"); // waits while the terminal is locked
    ASSERT_TRUE(terminal.ClearGLog(1));
    EXPECT_TRUE(sim.isDisabled()) << "clearing must not unlock a device the caller locked";
    EXPECT_TRUE(sim.state().punches.empty());
    EXPECT_EQ(sim.state().users.size(), 1u) << "clearing the log keeps the users";
    EXPECT_EQ(sim.state().templates.size(), 1u) << "clearing the log keeps the templates";
    ASSERT_TRUE(terminal.EnableDevice(1, true));
    EXPECT_FALSE(sim.isDisabled());
    ASSERT_EQ(sim.state().punches.size(), 1u);
    EXPECT_EQ(sim.state().punches.front().userId, "2");

    ASSERT_TRUE(terminal.SetDeviceTime(1));
    // SetDeviceTime sets the terminal to the local time, checked to within 2 s.
    EXPECT_LE(std::abs(QDateTime::currentDateTime().secsTo(sim.state().clock())), 2);
}

// Data is read from terminal a and written to terminal b, and each copy must come back unchanged.
TEST(ClientTest, UsersTemplatesAndFacesTravelBetweenTerminals) {
    ZkSimulator first;
    ZkSimulator second;
    first.start();
    second.start();
    ZkTerminal a;
    ZkTerminal b;
    ASSERT_TRUE(a.Connect_Net("127.0.0.1", first.port()));
    ASSERT_TRUE(b.Connect_Net("127.0.0.1", second.port()));

    ASSERT_TRUE(a.StartEnrollEx("1001", 3, 1)) << a.lastError().toStdString();
    ASSERT_TRUE(a.StartEnrollEx("1001", 111, 1));
    ASSERT_TRUE(a.SSR_SetUserInfo(1, "1001", "DELA CRUZ,JUAN ", "", 0, true)) << a.lastError().toStdString();
    ASSERT_TRUE(a.SSR_SetUserInfo(1, "1002", "SANTOS,ANA ", "12", 2, false));
    // Rewriting user 1001 keeps its sn of 1 and the user count at 2.
    ASSERT_TRUE(a.SSR_SetUserInfo(1, "1001", "DELA CRUZ,JUAN JR", "", 0, true)); // overwrite keeps the index
    const SimulatorState s = first.state();
    ASSERT_EQ(s.users.size(), 2u);
    EXPECT_EQ(s.userById("1001")->name, "DELA CRUZ,JUAN JR");
    EXPECT_EQ(s.userById("1001")->sn, 1);
    EXPECT_EQ(s.userById("1002")->privilege, privilegeByte(2, false));

    int flag = 0, length = 0;
    QString text;
    ASSERT_TRUE(a.GetUserTmpExStr(1, "1001", 3, flag, text, length)) << a.lastError().toStdString();
    EXPECT_TRUE(text.startsWith("Tf1TUzIx")); // base64 of the template bytes, which start "\x4D\xFD" "SS21"
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(length, 512);
    int none = 0;
    QString empty;
    // A missing finger and an unknown user are both refusals that leave the connection open. Each
    // has its own message.
    EXPECT_FALSE(a.GetUserTmpExStr(1, "1001", 4, flag, empty, none));
    EXPECT_TRUE(a.lastError().contains("no template for finger 4"));
    EXPECT_FALSE(a.GetUserTmpExStr(1, "9999", 0, flag, empty, none));
    EXPECT_TRUE(a.lastError().contains("no user with enrol number 9999"));
    EXPECT_TRUE(a.isConnected()) << "a refusal keeps the connection";
    QString face;
    int faceLength = 0;
    ASSERT_TRUE(a.GetUserFaceStr(1, "1001", 12, face, faceLength)) << a.lastError().toStdString();
    EXPECT_FALSE(a.GetUserFaceStr(1, "1002", 12, empty, none));
    EXPECT_EQ(a.lastError(), "User 1002 has no face template 12.");
    EXPECT_TRUE(a.isConnected());

    // The user must exist on b before templates can be written for it. A string that is not base64
    // and an empty face are rejected.
    ASSERT_TRUE(b.SSR_SetUserInfo(1, "1001", "DELA CRUZ,JUAN JR", "", 0, true));
    EXPECT_FALSE(b.SetUserTmpExStr(1, "1001", 3, 1, "not base64!"));
    // Written with flag 3, which the second simulator must store as given, while the text reads
    // back unchanged.
    ASSERT_TRUE(b.SetUserTmpExStr(1, "1001", 3, 3, text)) << b.lastError().toStdString();
    ASSERT_TRUE(b.SetUserFaceStr(1, "1001", 12, face, faceLength)) << b.lastError().toStdString();
    QString copied, copiedFace;
    ASSERT_TRUE(b.GetUserTmpExStr(1, "1001", 3, flag, copied, length));
    EXPECT_EQ(copied, text);
    EXPECT_EQ(second.state().templates.front().flag, 3);
    ASSERT_TRUE(b.GetUserFaceStr(1, "1001", 12, copiedFace, faceLength));
    EXPECT_EQ(copiedFace, face);
    EXPECT_FALSE(b.SetUserFaceStr(1, "1001", 12, "", 0));
}

// With face support turned off in the simulator, both reading and writing a face fail with the
// same message.
TEST(ClientTest, TerminalWithoutFaceSupportAnswersFalseWithTheReason) {
    SimulatorOptions options;
    options.faces = false;
    SimulatorState state;
    state.ensureUsers({"5"});
    ZkSimulator sim(options, state);
    sim.start();
    ZkTerminal terminal;
    ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port()));
    QString face;
    int length = 0;
    EXPECT_FALSE(terminal.GetUserFaceStr(1, "5", 12, face, length));
    EXPECT_EQ(terminal.lastError(), "face templates not supported by this terminal");
    EXPECT_FALSE(terminal.SetUserFaceStr(1, "5", 12, "AAAA", 3));
    EXPECT_EQ(terminal.lastError(), "face templates not supported by this terminal");
}

// lastFault() sets apart None, NoData (no such option, no template for that finger), Refused (no
// user 6) and Unsupported (faces turned off). In these cases the connection survives, and a failed
// option read leaves value empty.
TEST(ClientTest, AFalseAnswerSaysWhetherTheTerminalHasNoneOrTheExchangeFailed) {
    SimulatorOptions options;
    options.faces = false;
    options.fpVersion = 9;
    SimulatorState state;
    state.ensureUsers({"5"});
    state.addTemplates({"5"});
    ZkSimulator sim(options, state);
    sim.start();
    ZkTerminal terminal;
    ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port()));
    QString value;
    ASSERT_TRUE(terminal.GetSysOption(1, "~ZKFPVersion", value));
    EXPECT_EQ(value, "9");
    EXPECT_EQ(terminal.lastFault(), TerminalFault::None);
    EXPECT_FALSE(terminal.GetSysOption(1, "NoSuchOption", value));
    EXPECT_EQ(terminal.lastFault(), TerminalFault::NoData);
    EXPECT_EQ(value, "");

    int flag = 0, length = 0;
    QString text;
    EXPECT_FALSE(terminal.GetUserTmpExStr(1, "5", 1, flag, text, length));
    EXPECT_EQ(terminal.lastFault(), TerminalFault::NoData);
    EXPECT_FALSE(terminal.GetUserTmpExStr(1, "6", 0, flag, text, length));
    EXPECT_EQ(terminal.lastFault(), TerminalFault::Refused);
    EXPECT_FALSE(terminal.GetUserFaceStr(1, "5", 12, text, length));
    EXPECT_EQ(terminal.lastFault(), TerminalFault::Unsupported);
    EXPECT_TRUE(terminal.isConnected());

    // A damaged packet in the middle of a template's transfer: a failure, not an empty finger.
    sim.setFaults({-1, 0, 5}); // replies: CONNECT, counts, the user list, PREPARE_DATA, DATA
    terminal.setTimeout(1000);
    ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port()));
    EXPECT_FALSE(terminal.GetUserTmpExStr(1, "5", 0, flag, text, length));
    EXPECT_EQ(terminal.lastFault(), TerminalFault::Failed) << terminal.lastError().toStdString();
    // A broken transfer closes the connection and leaves text empty. The next call then fails with
    // Failed because there is no connection left.
    EXPECT_FALSE(terminal.isConnected());
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(terminal.GetUserTmpExStr(1, "5", 0, flag, text, length));
    EXPECT_EQ(terminal.lastFault(), TerminalFault::Failed) << "no connection";
}

// Each case gets a fresh simulator with a copy of the same 3000-punch state and a 400 ms client
// timeout. The slow case delays replies by 700 ms, longer than that timeout. A failed read must
// leave the log untouched.
TEST(ClientTest, InjectedFaultsBreakTheReadWithAClearMessage) {
    struct Case {
        const char* name;
        sim::SimulatorFaults faults;
        const char* message;
    };
    const Case cases[] = {
        {"dropped", {4, 0, -1}, "closed the connection"}, // CONNECT, FREE_SIZES, DISABLE, DATA_WRRQ
        {"corrupted", {-1, 0, 6}, "checksum"},            // inside the first chunk
        {"slow", {-1, 700, -1}, "did not answer"},
    };
    SimulatorState state;
    state.generatePunches(3000, {"1", "2"}, QDate(2024, 3, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorOptions options;
        options.chunkPauseMs = 0;
        ZkSimulator sim(options, state);
        sim.start();
        sim.setFaults(c.faults);
        ZkTerminal terminal;
        terminal.setTimeout(400);
        QElapsedTimer clock;
        clock.start();
        const bool connected = terminal.Connect_Net("127.0.0.1", sim.port());
        const bool read = connected && terminal.ReadGeneralLogData(1);
        EXPECT_FALSE(read);
        EXPECT_TRUE(terminal.lastError().contains(c.message)) << terminal.lastError().toStdString();
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_EQ(sim.state().punches.size(), 3000u);
        // The next connection has no faults and reads everything.
        terminal.setTimeout(5000);
        ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port()));
        ASSERT_TRUE(terminal.ReadGeneralLogData(1)) << terminal.lastError().toStdString();
        EXPECT_EQ(terminal.GeneralLogCount(), 3000);
    }
}

} // namespace

namespace {

// Collects what ReadRTLog hands on.
struct Announced {
    // Punches handed to the callback, in the order they were announced.
    std::vector<TerminalPunch> punches;
    // Reasons given for events that could not be turned into punches.
    QStringList unreadable;

    // Returns ReadRTLog's result. False means the link failed, not that nothing came.
    bool read(ZkTerminal& terminal, int waitMs) {
        return terminal.ReadRTLog(
            1, waitMs, [&](const TerminalPunch& p) { punches.push_back(p); },
            [&](const QString& why) { unreadable << why; });
    }
    // Reads until n punches came or waitMs passed.
    void readUntil(ZkTerminal& terminal, size_t n, int waitMs = 3000) {
        QElapsedTimer clock;
        clock.start();
        // Reads in 100 ms slices until n punches arrive or waitMs runs out. A failed ASSERT leaves
        // only this function, so callers check punches.size() afterwards.
        while (punches.size() < n && clock.elapsed() < waitMs)
            ASSERT_TRUE(read(terminal, 100)) << terminal.lastError().toStdString();
    }
};

// The same checks run for each event layout size in kEventSizes.
TEST(ClientTest, RegisteredConnectionReceivesEveryPunchAsItIsMadeInEachLayout) {
    for (const int size : kEventSizes) {
        SCOPED_TRACE(size);
        SimulatorOptions options;
        options.eventSize = size;
        SimulatorState state;
        state.ensureUsers({"1001", "77"});
        ZkSimulator sim(options, state);
        sim.start();
        ZkTerminal terminal;
        ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port()));
        // This punch goes into the log but is never announced. That is why exactly two punches are
        // expected later while the log ends with three.
        sim.punch("1001"); // before the registration: in the log, not announced
        ASSERT_TRUE(terminal.RegEvent(1, EventMask::Attendance)) << terminal.lastError().toStdString();

        Announced seen;
        const SimPunch first = sim.punch("1001", 3, 2);
        const SimPunch second = sim.punch("77", 1, 1);
        seen.readUntil(terminal, 2);
        ASSERT_EQ(seen.punches.size(), 2u);
        EXPECT_TRUE(seen.unreadable.isEmpty()) << seen.unreadable.join('\n').toStdString();
        const TerminalPunch& p = seen.punches[0];
        EXPECT_EQ(p.enrollNumber, "1001");
        EXPECT_EQ(p.verifyMode, 3);
        EXPECT_EQ(p.inOutMode, 2);
        EXPECT_EQ((DeviceTime{p.year, p.month, p.day, p.hour, p.minute, p.second}), first.time);
        EXPECT_EQ(seen.punches[1].enrollNumber, "77");
        EXPECT_EQ(seen.punches[1].inOutMode, second.state);

        // The event path only reads: the log keeps every punch.
        EXPECT_EQ(sim.state().punches.size(), 3u);
        // Unregistered, the connection hears nothing more.
        ASSERT_TRUE(terminal.RegEvent(1, 0));
        sim.punch("77");
        Announced after;
        ASSERT_TRUE(after.read(terminal, 300));
        EXPECT_TRUE(after.punches.empty());
    }
}

TEST(ClientTest, PunchesAnnouncedDuringOtherWorkAreHandedOnAfterIt) {
    SimulatorState state;
    state.ensureUsers({"5"});
    state.punches.push_back({"5", 1, 0, {2024, 3, 7, 8, 0, 0}});
    ZkSimulator sim({}, state);
    sim.start();
    // A punch made while the log is read waits for the unlock, then is announced.
    sim.setCommandHook([&](quint16 command) {
        if (command == CMD_DISABLEDEVICE)
            sim.punch("5", 1, 1);
    });
    ZkTerminal terminal;
    ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port()));
    ASSERT_TRUE(terminal.RegEvent(1, EventMask::Attendance));
    ASSERT_TRUE(terminal.ReadGeneralLogData(1)) << terminal.lastError().toStdString();
    EXPECT_EQ(terminal.GeneralLogCount(), 1);
    // The hook is cleared before reading events, so no further command makes another punch.
    sim.setCommandHook({});
    Announced seen;
    seen.readUntil(terminal, 1);
    ASSERT_EQ(seen.punches.size(), 1u);
    EXPECT_EQ(seen.punches[0].inOutMode, 1);
}

TEST(ClientTest, UnknownUserIndexIsReportedAndTheLinkGoesOn) {
    SimulatorOptions options;
    options.eventSize = 10; // names the user by index
    SimulatorState state;
    state.ensureUsers({"1001"});
    ZkSimulator sim(options, state);
    sim.start();
    ZkTerminal terminal;
    ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port()));
    ASSERT_TRUE(terminal.RegEvent(1, EventMask::Attendance));
    // The unreadable event is reported with the reason, and the following punch by 1001 still
    // arrives: one bad event does not stop the link.
    sim.punch("42"); // no user record: index 0
    sim.punch("1001");
    Announced seen;
    seen.readUntil(terminal, 1);
    ASSERT_EQ(seen.punches.size(), 1u);
    EXPECT_EQ(seen.punches[0].enrollNumber, "1001");
    ASSERT_EQ(seen.unreadable.size(), 1);
    EXPECT_TRUE(seen.unreadable[0].contains("user index 0")) << seen.unreadable[0].toStdString();
    EXPECT_TRUE(seen.unreadable[0].contains("stays in the terminal's log"))
        << seen.unreadable[0].toStdString();
}

TEST(ClientTest, KeepAliveHoldsAQuietLinkAndTheIdleDeadlineEndsASilentOne) {
    ZkSimulator sim;
    sim.start();
    ZkTerminal terminal;
    // A keep-alive every 200 ms, and the link ends after 1000 ms without anything received. About
    // 1.5 s of reading therefore sends at least 3 CMD_GET_TIME requests.
    terminal.setKeepAlive(200, 1000);
    ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port()));
    ASSERT_TRUE(terminal.RegEvent(1, EventMask::Attendance));
    Announced seen;
    ASSERT_TRUE(seen.read(terminal, 1500)) << terminal.lastError().toStdString();
    const auto commands = sim.commandsSeen();
    EXPECT_GE(std::count(commands.begin(), commands.end(), CMD_GET_TIME), 3) << "a keep-alive every 200 ms";

    // The terminal goes silent without closing the connection.
    std::atomic<bool> silent = true;
    // The hook stalls each keep-alive reply for 3 s, so the terminal sends nothing while the
    // connection stays open. The link must end on the 1 s deadline, well before 2500 ms, and be
    // marked disconnected.
    sim.setCommandHook([&](quint16 command) {
        if (command == CMD_GET_TIME && silent)
            std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    });
    QElapsedTimer clock;
    clock.start();
    bool alive = true;
    while (alive && clock.elapsed() < 5000)
        alive = seen.read(terminal, 100);
    silent = false;
    EXPECT_FALSE(alive);
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_TRUE(terminal.lastError().contains("sent nothing for 1 s")) << terminal.lastError().toStdString();
    EXPECT_FALSE(terminal.isConnected());
}

// A reader kept away longer than the idle deadline (its punches waited for the
// database, say) finds what the terminal sent meanwhile: the link is not lost.
TEST(ClientTest, WhatWaitsInTheSocketCountsBeforeTheIdleDeadline) {
    SimulatorState state;
    state.ensureUsers({"1001"});
    ZkSimulator sim({}, state);
    sim.start();
    ZkTerminal terminal;
    // The idle deadline is 500 ms. Sleeping 800 ms passes it, yet the event already waiting in the
    // socket counts as received, so the first read succeeds and hands on the punch.
    terminal.setKeepAlive(200, 500);
    ASSERT_TRUE(terminal.Connect_Net("127.0.0.1", sim.port()));
    ASSERT_TRUE(terminal.RegEvent(1, EventMask::Attendance));
    sim.punch("1001");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Announced seen;
    ASSERT_TRUE(seen.read(terminal, 100)) << terminal.lastError().toStdString();
    ASSERT_EQ(seen.punches.size(), 1u);
    EXPECT_EQ(seen.punches[0].enrollNumber, "1001");
}

} // namespace
