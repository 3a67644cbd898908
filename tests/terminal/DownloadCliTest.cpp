/*
 * Runs the command-line "download" command against simulated terminals and checks its exit status,
 * printed lines and what stays on each terminal. Each test starts ZkSimulator instances and
 * inserts offices and zkteco_devices rows that point at their ports. It then calls cli with the
 * fixture's settings file, which names the test database. Exit status 0 means every chosen
 * terminal was downloaded. Status 1 means at least one failed, and its reason goes to err,
 * prefixed by the office name. Status 2 is for a bad selection, such as an unknown office or
 * neither --office nor --all.
 */
#include "TcpListener.h"
#include "ZkSimulator.h"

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

using test::CliRun;

CliRun cli(const QStringList& args) {
    return test::runCli(args);
}

// A database with a settings file naming it, and terminals that send at full speed.
class DownloadCliTest : public ::testing::Test {
protected:
    DownloadCliTest() { options.chunkPauseMs = 0; }

    test::TestDatabase database;
    QTemporaryDir dir;
    // Members are initialised in declaration order, so database and dir already exist when the
    // settings file is written into dir from the database's settings.
    const QString settings = test::writeSettingsFile(dir.path(), database.settings());
    SimulatorOptions options;
};

TEST_F(DownloadCliTest, DownloadsOneOfficeOrEveryTerminalAndSaysWhichFailed) {
    SimulatorState state;
    // The fields are the enrol number, the verify code (1 is printed as "finger"), the check code
    // (0 is "check-in") and the punch's date and time.
    state.punches.push_back({"1001", 1, 0, {2024, 3, 7, 9, 5, 2}});
    state.punches.push_back({"1002", 0, 1, {2024, 3, 7, 17, 0, 0}});
    ZkSimulator accounting(options, state);
    accounting.start();
    int deadPort = 0;
    {
        // Port 0 lets the system pick a free port. Closing the listener at the end of the block
        // leaves the Budget row pointing at a port nobody listens on, so connecting to it fails.
        TcpListener probe("127.0.0.1", 0);
        deadPort = probe.port();
    }
    database.exec(
        QStringLiteral("INSERT INTO offices(officeid, off_name) VALUES (1, 'Accounting'), (2, 'Budget');"
                       "INSERT INTO zkteco_devices VALUES (1, '127.0.0.1', %1, 1), (2, '127.0.0.1', %2, 1);")
            .arg(accounting.port())
            .arg(deadPort));

    // The office is given in lower case and still selects the row named 'Accounting'.
    const CliRun one = cli({"--settings", settings, "download", "--office", "accounting"});
    EXPECT_EQ(one.status, 0) << one.err.toStdString();
    EXPECT_TRUE(one.out.contains("Total attendance to download : 2\n")) << one.out.toStdString();
    EXPECT_TRUE(
        one.out.contains("1. Id_num :  1001  | Date :  2024-03-07  | Time : 09:05:02 | Verification Mode : "
                         "finger  | Mode : check-in\n"));
    EXPECT_TRUE(one.out.contains("End...\n100% attendance downloaded\nRead 2, stored 2, already present 0"));
    // A successful download empties the terminal's log.
    EXPECT_TRUE(accounting.state().punches.empty());

    // The same two punches are put back on the terminal. The next run reads them again and finds
    // both already stored: read 2, stored 0, already present 2.
    accounting.modify([&](SimulatorState& s) { s.punches = state.punches; });
    const CliRun every = cli({"--settings", settings, "download", "--all"});
    // Accounting succeeds but Budget cannot be reached, so the run as a whole exits with 1 and
    // counts 1 of 2.
    EXPECT_EQ(every.status, 1) << "one terminal was not downloaded";
    EXPECT_TRUE(every.out.contains("Read 2, stored 0, already present 2")) << every.out.toStdString();
    EXPECT_TRUE(every.err.contains("Budget: Unable to connect on Budget device.")) << every.err.toStdString();
    EXPECT_TRUE(every.out.contains("1 of 2 downloaded.")) << every.out.toStdString();

    const CliRun unknown = cli({"--settings", settings, "download", "--office", "Nowhere"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.err.contains("There is no office named \"Nowhere\".")) << unknown.err.toStdString();
    // Giving neither --office nor --all is refused with the same status 2 as an unknown office.
    EXPECT_EQ(cli({"--settings", settings, "download"}).status, 2);
}

TEST_F(DownloadCliTest, DatabaseRefusingOneTerminalsPunchesStillDownloadsTheOthers) {
    SimulatorState refused;
    refused.punches.push_back({"666", 1, 0, {2024, 3, 7, 8, 0, 0}});
    SimulatorState fine;
    fine.punches.push_back({"1001", 1, 0, {2024, 3, 7, 9, 5, 2}});
    ZkSimulator accounting(options, refused);
    ZkSimulator budget(options, fine);
    accounting.start();
    budget.start();
    // The trigger raises an exception for bio ID 666, so storing Accounting's punches fails inside
    // the database while Budget's punch is stored normally.
    database.exec(
        QStringLiteral("INSERT INTO offices(officeid, off_name) VALUES (1, 'Accounting'), (2, 'Budget');"
                       "INSERT INTO zkteco_devices VALUES (1, '127.0.0.1', %1, 1), (2, '127.0.0.1', %2, 1);"
                       "CREATE FUNCTION refuse_666() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                       "IF NEW.bioid = 666 THEN RAISE EXCEPTION 'bio ID 666 is blocked'; END IF; "
                       "RETURN NEW; END $$;"
                       "CREATE TRIGGER refuse_666 BEFORE INSERT ON attendance_read "
                       "FOR EACH ROW EXECUTE FUNCTION refuse_666();")
            .arg(accounting.port())
            .arg(budget.port()));

    const CliRun run = cli({"--settings", settings, "download", "--all"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains("Accounting: The punches of the Accounting device could not be stored; "
                                 "nothing was cleared from the device."))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("bio ID 666 is blocked")) << run.err.toStdString();
    // The refused punch stays on Accounting's terminal and that terminal is left enabled, so a
    // later download can still read it.
    EXPECT_EQ(accounting.state().punches.size(), 1u);
    EXPECT_FALSE(accounting.isDisabled());
    EXPECT_TRUE(budget.state().punches.empty());
    EXPECT_TRUE(run.out.contains("1 of 2 downloaded.")) << run.out.toStdString();
}

} // namespace
