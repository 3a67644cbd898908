// orvanta-cli personnel list | pull | push against zksim terminals: a person
// read back from one office's terminal and written, with everyone of an
// office, into another's; what the terminal refused or could not take is
// said, with the exit status of the other commands.
#include "ZkSimulator.h"

#include "data/DataCon.h"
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

// Each test gets its own fixture: two simulated terminals on local ports, Accounting's preloaded
// with users 5 and 6 and their templates and Budget's empty and without face support, plus three
// offices and three register rows, of which only 1007 belongs to Budget.
class PersonnelCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With no pause between chunks the simulated transfers run straight through; noFaces below
        // is a copy, so Budget's terminal gets the same setting.
        options.chunkPauseMs = 0;
        SimulatorState a;
        a.ensureUsers({"5", "6"});
        a.addTemplates({"5", "6"});
        accounting = std::make_unique<ZkSimulator>(options, a);
        accounting->start();
        SimulatorOptions noFaces = options;
        noFaces.faces = false;
        budget = std::make_unique<ZkSimulator>(noFaces);
        budget->start();
        // The device rows are written only after both simulators have started, since their ports
        // come from port(); office 1 is tied to Accounting's terminal and office 2 to Budget's.
        database.exec(
            QStringLiteral(
                "INSERT INTO offices(officeid, off_name, off_short) VALUES (1, 'Accounting', 'ACC'), "
                "(2, 'Budget', 'BUD'), (3, 'Records', 'REC');"
                "INSERT INTO zkteco_devices VALUES (1, '127.0.0.1', %1, 1), (2, '127.0.0.1', %2, 1);"
                "INSERT INTO bioemp_profile (employeeid, bioid, namess, lname, fname, mname, officeid, "
                "emp_type) "
                "VALUES (1005, '5', 'SANTOS,JUAN', 'Santos', 'Juan', 'Reyes', 1, 'Job Order'), "
                "(1006, '6', 'REYES,ANA', 'Reyes', 'Ana', NULL, 1, 'Permanent'), "
                "(1007, '7', 'CRUZ,NESTOR', 'Cruz', 'Nestor', NULL, 2, 'Job Order')")
                .arg(accounting->port())
                .arg(budget->port()));
    }
    // Every run is pointed at the settings file written for this test's database, so the command
    // sees the fixture's offices and terminals.
    test::CliRun cli(QStringList args) { return test::runCli(QStringList{"--settings", settings} + args); }

    test::TestDatabase database;
    QTemporaryDir dir;
    // Members are built in declaration order, so database and dir already exist when this
    // initializer reads their settings and path; declaring settings above them would read members
    // not yet built.
    const QString settings = test::writeSettingsFile(dir.path(), database.settings());
    SimulatorOptions options;
    std::unique_ptr<ZkSimulator> accounting;
    std::unique_ptr<ZkSimulator> budget;
};

TEST_F(PersonnelCliTest, PullOnePersonThenPushAnOfficeIntoAnotherTerminal) {
    // The office is matched loosely: "acc" here and "ACC" below both pick Accounting, whose
    // off_short is 'ACC'.
    const test::CliRun pulled = cli({"personnel", "pull", "--office", "acc", "--bioid", "5"});
    EXPECT_EQ(pulled.status, 0) << pulled.err.toStdString();
    EXPECT_EQ(pulled.out, "Read bio ID 5 from the terminal of Accounting: fingers 0, 6, a face; fingerprint "
                          "algorithm version 10.\nStored in 1 register row.\n");
    // Bio ID 6 is pulled as well, so the list below shows both Accounting people with their
    // templates.
    EXPECT_EQ(cli({"personnel", "pull", "--office", "ACC", "--bioid", "6"}).status, 0);

    const test::CliRun list = cli({"personnel", "list", "--office", "Accounting"});
    EXPECT_EQ(list.status, 0) << list.err.toStdString();
    // Santos's middle name 'Reyes' gives the initial "R." and Ana's NULL middle name gives none;
    // fingers 0 and 6 and the face come from the preloaded templates, and Nestor, of office 2, is
    // left out.
    EXPECT_EQ(list.out.toStdString(), "Bio ID  Name             Office      Status     Fingers  Face\n"
                                      "5       Santos, Juan R.  Accounting  Job Order  0,6      yes\n"
                                      "6       Reyes, Ana       Accounting  Permanent  0,6      yes\n"
                                      "2 people, 2 with fingerprints, 2 with a face.\n");

    // Everyone of Accounting into Budget's terminal, which has no face support.
    const test::CliRun pushed = cli({"personnel", "push", "--office", "Budget", "--bioid", "5"});
    // The office names the target terminal: bio ID 5 belongs to Accounting but is written into
    // Budget's terminal, and the face that terminal cannot take is counted as not written rather
    // than failing the run.
    EXPECT_EQ(pushed.status, 0) << pushed.out.toStdString() << pushed.err.toStdString();
    EXPECT_TRUE(pushed.out.contains("Written: 1 user, 2 fingerprints, 0 faces of 1 person.\n"
                                    "Not written: 1 face, as this terminal has no face support.\n"))
        << pushed.out.toStdString();
    // Budget's terminal now holds one user, named from the namess column, and both fingerprints,
    // the first byte for byte equal to Accounting's.
    const SimulatorState b = budget->state();
    ASSERT_EQ(b.users.size(), 1u);
    EXPECT_EQ(b.users[0].name, "SANTOS,JUAN");
    EXPECT_EQ(b.templates.size(), 2u);
    EXPECT_EQ(b.templates[0].data, accounting->state().templates[0].data);

    // With --all the people taken are those of the named office, here 5 and 6, so the counts
    // double to 2 users, 4 fingerprints and 2 faces; progress goes to stderr.
    const test::CliRun all = cli({"personnel", "push", "--office", "Accounting", "--all"});
    EXPECT_EQ(all.status, 0) << all.out.toStdString() << all.err.toStdString();
    EXPECT_TRUE(all.out.contains("Written: 2 users, 4 fingerprints, 2 faces of 2 people.\n"))
        << all.out.toStdString();
    EXPECT_TRUE(all.err.contains("Writing 2 of 2")) << all.err.toStdString();
}

TEST_F(PersonnelCliTest, FailuresAndUsageErrorsHaveTheirExitStatus) {
    // A pull that fails stores nothing and ends with status 1.
    accounting->setFaults({5, 0, -1});
    const test::CliRun dropped = cli({"personnel", "pull", "--office", "Accounting", "--bioid", "5"});
    EXPECT_EQ(dropped.status, 1);
    EXPECT_TRUE(dropped.err.contains("could not be read from the terminal")) << dropped.err.toStdString();
    // Nothing was pulled earlier in this test, so a NULL fdata0 for bio ID 5 shows that the failed
    // read stored no template.
    DataCon db(database.settings());
    EXPECT_TRUE(db.query("SELECT fdata0 FROM bioemp_profile WHERE bioid = '5'").isNull(0, "fdata0"));

    // Templates of another algorithm version are not written: status 1 and why.
    cli({"personnel", "pull", "--office", "Accounting", "--bioid", "6"});
    // Accounting's simulator was already built from options, so this change reaches only older,
    // which keeps the zero chunk pause and reports algorithm version 9.
    options.fpVersion = 9;
    ZkSimulator older(options);
    older.start();
    // The first value, 3, ties this terminal to Records, the office the next push names; older
    // stays running until the test ends.
    database.exec(
        QStringLiteral("INSERT INTO zkteco_devices VALUES (3, '127.0.0.1', %1, 1)").arg(older.port()));
    const test::CliRun mismatch = cli({"personnel", "push", "--office", "Records", "--bioid", "6"});
    // The user and the face are still written, but fingerprints that were not written make the run
    // end with status 1, the reason listed per person.
    EXPECT_EQ(mismatch.status, 1);
    EXPECT_TRUE(
        mismatch.out.contains("Written: 1 user, 0 fingerprints, 1 face of 1 person.\n"
                              "Not written whole (1):\n"
                              "  Reyes, Ana (bio ID 6): written the user and the face template. The "
                              "fingerprints were not written: this terminal uses fingerprint algorithm "
                              "version 9"))
        << mismatch.out.toStdString();

    struct Case {
        QStringList args;
        int status;
        const char* message;
    };
    // Usage errors end with status 2; each message is matched as a substring of stderr, so "Give
    // either" covers both the missing and the doubled selector.
    const Case cases[] = {
        {{"personnel", "push", "--office", "Budget"}, 2, "Give either --bioid N or --all."},
        {{"personnel", "push", "--office", "Budget", "--all", "--bioid", "5"}, 2, "Give either"},
        {{"personnel", "pull", "--office", "Budget", "--bioid", "x5"}, 2, "\"x5\" is not a bio ID"},
        {{"personnel", "pull", "--office", "Budget", "--bioid", "99"}, 2, "No person with bio ID 99"},
        {{"personnel", "pull", "--office", "Nowhere", "--bioid", "5"}, 2, "There is no office named"},
        {{"personnel", "list", "--bioid", "5"}, 2, "Unknown option --bioid."},
        {{"personnel", "erase"}, 2, "Give one of: personnel list, personnel pull, personnel push."},
    };
    // A failing case does not stop the others, and the joined arguments name the case in the
    // failure output.
    for (const Case& c : cases) {
        const test::CliRun r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
}

} // namespace
