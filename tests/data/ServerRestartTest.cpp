// The database server restarts in the middle of the work: the first loss of
// the connection in a run is survived (the reconnect waits for the server),
// the second ends the program; either way nothing is half done and the words
// say what happened. Each test runs on a PostgreSQL server of its own.
#include "ZkSimulator.h"
#include "ZkTerminal.h"
#include "data/DataCon.h"
#include "data/Errors.h"
#include "devices/AttendanceDownloader.h"
#include "dtr/DtrGenerator.h"
#include "dtr/report/DtrBatch.h"
#include "dtr/report/Form48PdfFile.h"
#include "registry/PersonnelRegister.h"

#include "fixtures/PrivateCluster.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace orv;
using orv::sim::SimulatorOptions;
using orv::sim::SimulatorState;
using orv::sim::ZkSimulator;
using orv::test::PrivateCluster;

namespace {

// A single PrivateCluster serves the whole suite and is deleted once all its tests have run. Each
// test gets a new attendance database and a connected DataCon whose fatal handler appends every
// reason to fatal, so a test can count the fatal losses. The tests stop, start or restart the
// cluster at chosen moments: from a thread, from a simulator command hook or from a progress
// callback. They then check the DataCon's retryCount, the fatal list and the row counts, sometimes
// through a second DataCon on the same settings. Any helper that calls db() needs SetUp to have
// run first, because db() dereferences m_db.
class ServerRestartTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_cluster = new PrivateCluster; }
    static void TearDownTestSuite() {
        delete s_cluster;
        s_cluster = nullptr;
    }

    void SetUp() override {
        // The counter is static, so each test in the process gets its own database name: the third
        // test run gets restart_3.
        static int n = 0;
        m_settings = cluster().createAttendanceDatabase(QStringLiteral("restart_%1").arg(++n));
        m_db = std::make_unique<DataCon>(m_settings);
        // The tests expect fatal to be empty after the first loss and to hold exactly one reason
        // after the second.
        m_db->setFatalHandler([this](const QString& reason) { fatal << reason; });
        m_db->connect();
    }

    PrivateCluster& cluster() { return *s_cluster; }
    DataCon& db() { return *m_db; }
    // This reads column "n" of row 0, so every query passed here must alias its count AS n.
    int count(const QString& sql) { return db().query(sql).toInt(0, QStringLiteral("n")); }

    // Employees 1..n with bio IDs 101.., in office 1, with a check-in on
    // every weekday of March 2024.
    void addPeople(int n) {
        // Office 1 must exist before any profile refers to officeid 1.
        db().execute(QStringLiteral("INSERT INTO offices(officeid, off_name) VALUES (1, 'Accounting')"));
        // The bio ID is text made from 100 + e, so employee 7 gets "107", which matches the bio
        // IDs of the punches below.
        db().execute(
            QStringLiteral(
                "INSERT INTO bioemp_profile(employeeid, bioid, lname, fname, officeid) "
                "SELECT e, (100 + e)::text, 'Person' || e, 'Given', 1 FROM generate_series(1, $1) e"),
            SqlParams().add(n));
        // isodow runs from 1 (Monday) to 7, so "< 6" keeps Monday to Friday. March 2024 has 21
        // such days, which gives n × 21 check-ins at 08:05.
        db().execute(
            QStringLiteral("INSERT INTO attendance_read(bioid, att_date, check_mode, verify_mode) "
                           "SELECT 100 + e, d + time '08:05', 'check-in', 'finger' "
                           "FROM generate_series(1, $1) e, generate_series(date '2024-03-01', "
                           "date '2024-03-31', interval '1 day') d WHERE extract(isodow FROM d) < 6"),
            SqlParams().add(n));
    }

    QStringList fatal;
    ConnectionSettings m_settings;

private:
    static PrivateCluster* s_cluster;
    std::unique_ptr<DataCon> m_db;
};

PrivateCluster* ServerRestartTest::s_cluster = nullptr;

TEST_F(ServerRestartTest, TheFirstLossWaitsForTheServerToComeBack) {
    // The 20 s window is far longer than the 1.5 s outage below, so the reconnect finds the server
    // back in time.
    db().setReconnectWindow(std::chrono::seconds(20));
    // The server is stopped before the query is sent, so the query meets the loss and waits while
    // the thread starts the server again.
    cluster().stop();
    std::thread back([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        cluster().start();
    });
    int five = 0;
    EXPECT_NO_THROW(five = db().query(QStringLiteral("SELECT 5 AS n")).toInt(0, "n"));
    // The thread is joined before the expectations, so it never outlives the test or touches the
    // cluster afterwards.
    back.join();
    EXPECT_EQ(five, 5);
    // Exactly one retry, for the single loss; the fatal list stays empty.
    EXPECT_EQ(db().retryCount(), 1);
    EXPECT_TRUE(fatal.isEmpty());
}

TEST_F(ServerRestartTest, DownloadClearsNothingUnstoredAndTheNextDownloadStoresTheRestOnce) {
    SimulatorOptions options;
    options.chunkPauseMs = 0;
    SimulatorState state;
    // 5000 punches spread over bio IDs 11, 12 and 13, starting on 1 March 2024.
    state.generatePunches(5000, {"11", "12", "13"}, QDate(2024, 3, 1));
    ZkSimulator sim(options, state);
    sim.start();
    const TerminalAddress address{"Accounting", "127.0.0.1", sim.port(), 1};
    // The server restarts while the terminal sends its log.
    std::atomic<int> chunks = 0;
    // restartNow keeps the same hook installed but lets it act only in the first and third
    // downloads.
    std::atomic<bool> restartNow = true;
    sim.setCommandHook([&](quint16 command) {
        // The hook restarts the server on the second CMD_DATA_RDY, in the middle of the transfer.
        // chunks is reset to 0 before the third run, so that run breaks at the same point.
        if (command == zk::CMD_DATA_RDY && ++chunks == 2 && restartNow)
            cluster().restart();
    });
    // Each run uses a new ZkTerminal, so no connection state carries over from a failed run.
    const auto download = [&] {
        ZkTerminal terminal;
        return AttendanceDownloader(db(), terminal).run(address);
    };
    try {
        download();
        // Getting here means run() returned normally despite the restart.
        ADD_FAILURE() << "a download whose terminal lock was lost reported success";
    } catch (const UserError& e) {
        // Lost in the middle of storing a batch, or only the terminal's lock: either way it says so.
        EXPECT_TRUE(e.text().contains("The connection to the database was lost")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains("nothing was cleared from the device")) << e.text().toStdString();
    }
    // The device log is still whole and the device is not left disabled.
    EXPECT_EQ(sim.state().punches.size(), 5000u) << "nothing was cleared";
    EXPECT_FALSE(sim.isDisabled());
    EXPECT_EQ(db().retryCount(), 1);
    EXPECT_TRUE(fatal.isEmpty()) << "the first loss does not end the program";
    // How many rows the first run stored depends on where the loss hit. The second run must
    // account for exactly that number.
    const int storedFirst = count(QStringLiteral("SELECT count(*) AS n FROM attendance_read"));

    restartNow = false;
    const DownloadResult again = download();
    // For example, if 2000 were stored first, the second run stores 3000 and finds 2000 already
    // present.
    EXPECT_EQ(again.stored, 5000 - storedFirst);
    EXPECT_EQ(again.alreadyPresent, storedFirst);
    EXPECT_TRUE(again.cleared);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) AS n FROM attendance_read")), 5000);

    // A second loss while punches are stored: the program ends; the log stays.
    sim.setState(state);
    db().execute(QStringLiteral("DELETE FROM attendance_read"));
    chunks = 0;
    restartNow = true;
    try {
        download();
        ADD_FAILURE() << "a download that lost its database reported success";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.text().contains("nothing was cleared")) << e.text().toStdString();
    }
    // The same DataCon has now lost its connection twice, and the second loss is the fatal one.
    EXPECT_EQ(fatal.size(), 1);
    EXPECT_EQ(sim.state().punches.size(), 5000u);
    EXPECT_FALSE(sim.isDisabled());
}

TEST_F(ServerRestartTest, BatchGenerationKeepsEachMonthWholeAndNamesWhatWasNotGenerated) {
    // The callback receives the number of employees done; the code below restarts the server at
    // 50.
    addPeople(120); // three statements of 50, 50 and 20 employees
    DtrGenerator generator(db());
    const DtrMonth march(QDate(2024, 3, 1));
    const auto people = PersonnelRegister(db()).withPunchesIn(march, std::nullopt);
    ASSERT_EQ(people.size(), 120u);
    // First loss after the first statement: survived, everything generated.
    const DtrBatchResult first = generator.generateMany(people, march, [&](int done, int) {
        if (done == 50)
            cluster().restart();
    });
    EXPECT_EQ(first.employees, 120);
    EXPECT_EQ(first.failedEmployees, 0) << first.failed.join("\n").toStdString();
    // One row for each day of March, weekends included: 120 × 31 = 3720.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) AS n FROM data_dtr")), 120 * 31);
    EXPECT_TRUE(fatal.isEmpty());

    // Second loss: the months after it are not generated, and named.
    db().execute(QStringLiteral("DELETE FROM data_dtr"));
    // The DataCon is the same one, so this restart is its second loss.
    const DtrBatchResult second = generator.generateMany(people, march, [&](int done, int) {
        if (done == 50)
            cluster().restart();
    });
    // Only the 50 employees finished before the loss count as done. Employees 51 to 120, 70 of
    // them, are named in failed.
    EXPECT_EQ(second.employees, 50);
    EXPECT_EQ(second.failedEmployees, 70);
    const QString named = second.failed.join("\n");
    EXPECT_TRUE(named.contains("Person51, Given (employee 51)")) << named.toStdString();
    EXPECT_TRUE(named.contains("Person120, Given (employee 120)")) << named.toStdString();
    EXPECT_TRUE(named.contains("The connection to the database was lost")) << named.toStdString();
    EXPECT_EQ(fatal.size(), 1);
    // All or nothing per month: 50 whole months, no half one.
    DataCon check(m_settings);
    // 50 × 31 = 1550 rows, with no partial month for employee 51.
    EXPECT_EQ(check.query(QStringLiteral("SELECT count(*) AS n FROM data_dtr")).toInt(0, "n"), 50 * 31);
    EXPECT_EQ(
        check.query(QStringLiteral("SELECT count(DISTINCT employeeid) AS n FROM data_dtr")).toInt(0, "n"),
        50);
}

TEST_F(ServerRestartTest, BatchReportIsWholeOrNoFileAtAll) {
    addPeople(30);
    DtrGenerator generator(db());
    const DtrMonth march(QDate(2024, 3, 1));
    // All 30 months are generated before any restart, so printing only reads.
    generator.generateMany(PersonnelRegister(db()).withPunchesIn(march, std::nullopt), march);
    QTemporaryDir folder;
    // Builds the batch, prints it into the PDF, commits it and returns the page count: 30 pages
    // for the 30 employees.
    const auto print = [&](const QString& path) {
        const DtrBatch batch(db(), march.first(), DtrReportMode::Monthly, QStringLiteral("Accounting"));
        Form48PdfFile pdf(path);
        batch.print(pdf.document());
        pdf.commit();
        return batch.pageCount();
    };
    // The restart comes before printing, so the batch's first query meets this DataCon's first
    // loss.
    cluster().restart();
    EXPECT_EQ(print(folder.filePath("first.pdf")), 30) << "the first loss is survived";
    EXPECT_TRUE(QFileInfo(folder.filePath("first.pdf")).size() > 0);

    cluster().restart();
    // The ConnectionError leaves print() before commit(), and the check below expects no
    // second.pdf in the folder.
    EXPECT_THROW(print(folder.filePath("second.pdf")), ConnectionError);
    EXPECT_EQ(fatal.size(), 1);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"first.pdf"}) << "no half PDF";
}

} // namespace
