// "Test" of the terminal registry, in the logic and on the command line,
// against the simulator and against a port where nothing listens.
#include "devices/TerminalProbe.h"
#include "TcpListener.h"
#include "ZkSimulator.h"
#include "ZkTerminal.h"
#include "data/Errors.h"

#include "fixtures/CliRunner.h"
#include "fixtures/TestDatabase.h"
#include "fixtures/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace orv;
using orv::sim::SimulatorOptions;
using orv::sim::SimulatorState;
using orv::sim::ZkSimulator;

namespace {

// A port on which nothing listens.
int closedPort() {
    // Port 0 asks the system for a free port. The number is read while probe still holds it, and
    // probe goes out of scope when the function returns.
    TcpListener probe("127.0.0.1", 0);
    return probe.port();
}

// Three users, two punches and a clock set to 09:30 on 7 March 2024. The probe test expects a
// count of 2 punches, 3 users and a clock between 09:30:00 and 09:30:30.
SimulatorState terminalWithPunches() {
    SimulatorState state;
    state.ensureUsers({"1", "2", "3"});
    state.punches.push_back({"1", 1, 0, {2024, 3, 7, 8, 1, 0}});
    state.punches.push_back({"2", 1, 0, {2024, 3, 7, 8, 2, 0}});
    state.setClock(QDateTime(QDate(2024, 3, 7), QTime(9, 30, 0)));
    return state;
}

// Runs the probe and returns the UserError's message, or "no error" when the run returns normally.
// Other exception types pass through and fail the test.
std::string failure(Terminal& terminal, const TerminalAddress& where) {
    try {
        TerminalProbe(terminal).run(where);
    } catch (const UserError& e) {
        return e.what();
    }
    return "no error";
}

TEST(TerminalProbe, TellsTheClockAndCountsOrWhyItCouldNotConnect) {
    SimulatorOptions options;
    options.chunkPauseMs = 0;
    ZkSimulator sim(options, terminalWithPunches());
    sim.start();
    ZkTerminal terminal;
    terminal.setTimeout(2000);
    const TerminalAddress where{"Accounting", "127.0.0.1", sim.port(), 1, 1};

    // A run reads the clock and both counts, then leaves the terminal disconnected, as the checks
    // below show.
    const TerminalState state = TerminalProbe(terminal).run(where);
    // The terminal's clock runs on from where it was set.
    EXPECT_GE(state.clock, QDateTime(QDate(2024, 3, 7), QTime(9, 30, 0)));
    EXPECT_LE(state.clock, QDateTime(QDate(2024, 3, 7), QTime(9, 30, 30)));
    EXPECT_EQ(state.punches, 2);
    EXPECT_EQ(state.users, 3);
    EXPECT_FALSE(terminal.isConnected());
    // Nothing changed on the terminal: no lock, no clock set, the log kept.
    EXPECT_FALSE(sim.isDisabled());
    // Both punches must still be in the simulator's log after the probe.
    EXPECT_EQ(sim.state().punches.size(), 2u);
    // describe is static and formats any state. For the clock 09:30:05, 1 punch and 1200 users it
    // prints the date as MM/dd/yyyy, the singular "punch" for a count of 1, and "1,200" with a
    // thousands separator.
    EXPECT_EQ(TerminalProbe::describe(where, {QDateTime(QDate(2024, 3, 7), QTime(9, 30, 5)), 1, 1200}),
              "The Accounting (127.0.0.1:" + QString::number(sim.port()) +
                  ", machine 1) device answers.\nClock: 03/07/2024 09:30:05\nPunches in its log: 1 punch\n"
                  "Users: 1,200 users");

    // The connection is accepted, then lost before the clock is read.
    sim.setFaults({.dropAfterPackets = 1});
    // After the fault is set, the connection opens but the exchange stops, and the message names
    // both the device and the step that failed.
    EXPECT_NE(failure(terminal, where)
                  .find("The Accounting device answered the connection but not the request "
                        "for its clock."),
              std::string::npos);
    // A failed run also leaves the terminal disconnected.
    EXPECT_FALSE(terminal.isConnected());

    // Nothing listens on the port.
    const int port = closedPort();
    // The same terminal object is reused with a new address, so nothing from the earlier failure
    // may carry over.
    const std::string closed = failure(terminal, {"Budget", "127.0.0.1", port, 1, 2});
    // The reason names the address.
    EXPECT_EQ(closed.rfind("Unable to connect on the Budget device. ", 0), 0u) << closed;
    EXPECT_NE(closed.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << closed;
}

// The command line over a real database, the simulator and a closed port.
TEST(TerminalCommand, ListAddEditTestAndRemove) {
    test::TestDatabase database;
    database.exec(
        "INSERT INTO offices (officeid, off_name, off_short) VALUES (1, 'Municipal Mayor''s Office', "
        "'MMO'), (2, 'Municipal Health Office', 'MHO');"
        "SELECT setval(pg_get_serial_sequence('offices', 'officeid'), 2);");
    QTemporaryDir dir;
    const QString settings = test::writeSettingsFile(dir.path(), database.settings());
    const auto cli = [&](const QStringList& args) {
        return test::runCli(QStringList{"--settings", settings} + args);
    };

    SimulatorOptions options;
    options.chunkPauseMs = 0;
    ZkSimulator sim(options, terminalWithPunches());
    sim.start();
    const QString port = QString::number(sim.port());

    test::CliRun r = cli({"terminal", "list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "No terminal is registered.\n");

    r = cli({"terminal", "add", "--office", "mho", "--address", "127.0.0.1", "--port", port});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Added the terminal of Municipal Health Office: 127.0.0.1:" + port + ", machine 1.\n");
    r = cli({"terminal", "add", "--office", "MHO", "--address", "10.0.0.2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("has a terminal already")) << r.err.toStdString();
    r = cli({"terminal", "add", "--office", "MMO", "--address", "10.0.0.999"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("\"10.0.0.999\" is not an IPv4 address")) << r.err.toStdString();
    r = cli({"terminal", "add", "--office", "MMO", "--address", "10.0.0.9", "--prot", "1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("Unknown option --prot.")) << r.err.toStdString();

    r = cli({"terminal", "test", "--office", "Municipal Health Office"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("The Municipal Health Office (127.0.0.1:" + port +
                                 ", machine 1) device answers.\n"
                                 "Clock: 03/07/2024 09:30:"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith("Punches in its log: 2 punches\nUsers: 3 users\n")) << r.out.toStdString();

    const QString dead = QString::number(closedPort());
    r = cli({"terminal", "edit", "--office", "MHO", "--port", dead, "--number", "7"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "The terminal of Municipal Health Office is now 127.0.0.1:" + dead +
                         ", machine 7 (was 127.0.0.1:" + port + ", machine 1).\n");
    r = cli({"terminal", "list"});
    EXPECT_EQ(r.out, "Office                   Address:port          Machine\n"
                     "Municipal Health Office  127.0.0.1:" +
                         dead.leftJustified(12) + "7\n");
    r = cli({"terminal", "test", "--office", "MHO"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.startsWith("Unable to connect on the Municipal Health Office device. "))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("127.0.0.1:" + dead)) << r.err.toStdString();

    r = cli({"terminal", "remove", "--office", "MHO"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              "Removed the terminal of Municipal Health Office (127.0.0.1:" + dead + ", machine 7).\n");
    r = cli({"terminal", "remove", "--office", "MHO"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("No terminal is registered for the office \"Municipal Health Office\"."));
    r = cli({"terminal", "move"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("Usage: orvanta-cli terminal list")) << r.err.toStdString();
}

} // namespace
