/*
 * Checks DataCon against a test database set up by DatabaseTest. It covers session settings on
 * connect, bound parameters, all-or-nothing transactions, serialising calls from several threads,
 * refusing nested calls, the rule of one reconnect per lost connection, the named queries from
 * VersionCheck, and the payroll connection. Connection losses are made by ending DataCon's server
 * process through the fixture's separate database() link, so DataCon sees the loss only on its
 * next call. Fatal handlers record their reason so the test program keeps running.
 */
#include "data/DataCon.h"
#include "data/Errors.h"
#include "data/NamedQuery.h"
#include "shell/VersionCheck.h"

#include "fixtures/TestDatabase.h"
#include "fixtures/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace orv;
using orv::test::DatabaseTest;

namespace {

class DataConTest : public DatabaseTest {
protected:
    // Ends the program's server process from outside, as a restarted server
    // or a dropped network would.
    void killBackend() {
        // The pid of the server process behind db(). It is ended through the other link, since a
        // call through db() would go over the connection being ended.
        const int pid = db().backendPid();
        database().exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    }
};

TEST_F(DataConTest, ConnectsWithTheFixedValuesAndSortingOff) {
    const QueryResult r = db().query("SELECT current_user AS u, current_setting('application_name') AS app, "
                                     "current_setting('enable_sort') AS s, "
                                     "current_setting('jit') AS jit");
    EXPECT_EQ(r.text(0, "u"), "postgres");
    EXPECT_EQ(r.text(0, "app"), "Orvanta");
    EXPECT_EQ(r.text(0, "s"), "off");
    EXPECT_EQ(r.text(0, "jit"), "off");
}

TEST_F(DataConTest, ValuesAreBoundNotSpliced) {
    db().execute(
        "INSERT INTO holidays(hol_date, hol_descrip) VALUES (:d, :t)",
        SqlParams().bind("d", QDate(2024, 6, 12)).bind("t", "Independence'; DROP TABLE holidays; --"));
    const QueryResult r = db().query("SELECT hol_descrip, holidaysid FROM holidays WHERE hol_date = $1",
                                     SqlParams().add(QDate(2024, 6, 12)));
    ASSERT_EQ(r.rowCount(), 1);
    // Column names are matched regardless of letter case. An unknown name throws out_of_range.
    EXPECT_EQ(r.text(0, "HOL_DESCRIP"), "Independence'; DROP TABLE holidays; --");
    EXPECT_GT(r.toLongLong(0, "holidaysid"), 0);
    EXPECT_THROW(r.text(0, "nosuchcolumn"), std::out_of_range);
}

TEST_F(DataConTest, TransactionIsAllOrNothing) {
    // The second, identical row makes the transaction throw. The count of 0 afterwards shows the
    // first insert was rolled back with it.
    EXPECT_THROW(db().transaction([](Transaction& t) {
        t.execute("INSERT INTO attendance_read(bioid, att_date, check_mode) VALUES (1, '2024-03-07 "
                  "09:05:02', 'check-in')");
        t.execute("INSERT INTO attendance_read(bioid, att_date, check_mode) VALUES (1, '2024-03-07 "
                  "09:05:02', 'check-in')");
    }),
                 std::exception);
    EXPECT_EQ(db().query("SELECT count(*) AS n FROM attendance_read").toInt(0, "n"), 0);

    // transaction returns the callback's value; execute gives the affected row count, here 2.
    const int stored = db().transaction([](Transaction& t) {
        return static_cast<int>(
            t.execute("INSERT INTO attendance_read(bioid, att_date) VALUES (1, now()), (2, now())"));
    });
    EXPECT_EQ(stored, 2);
}

TEST_F(DataConTest, CallsFromManyThreadsAreSerialised) {
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    // Six threads of 40 transactions each must store 240 rows with no failure.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                try {
                    db().transaction([&](Transaction& tx) {
                        tx.execute(
                            "INSERT INTO attendance_read(bioid, att_date) VALUES ($1, $2)",
                            SqlParams().add(t).add(QDateTime(QDate(2024, 3, 1), QTime(8, 0)).addSecs(i)));
                        // Another thread's statement would break this transaction if it got in.
                        tx.query("SELECT pg_sleep(0.001)");
                    });
                    db().query("SELECT count(*) FROM attendance_read");
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(db().query("SELECT count(*) AS n FROM attendance_read").toInt(0, "n"), 240);
}

TEST_F(DataConTest, NestedCallOnTheSameThreadIsAnErrorNotADeadlock) {
    // A call on db() from inside its own transaction on the same thread throws logic_error at once
    // instead of waiting on itself. The connection stays usable.
    EXPECT_THROW(db().transaction([&](Transaction&) { db().query("SELECT 1"); }), std::logic_error);
    EXPECT_EQ(db().query("SELECT 1 AS one").toInt(0, "one"), 1); // still usable
}

TEST_F(DataConTest, FirstLossReconnectsAndRepeatsSecondLossEndsTheProgram) {
    QStringList fatal;
    db().setFatalHandler([&](const QString& reason) { fatal << reason; });

    // First loss: the query reconnects and repeats, retryCount becomes 1, no fatal call, and the
    // session settings are set again on the new connection.
    killBackend();
    EXPECT_EQ(db().query("SELECT 7 AS seven").toInt(0, "seven"), 7);
    EXPECT_EQ(db().retryCount(), 1);
    EXPECT_TRUE(fatal.isEmpty());
    EXPECT_EQ(db().query("SELECT current_setting('enable_sort') AS s").text(0, "s"), "off");

    killBackend();
    // Second loss: ConnectionError and one fatal call. Later calls fail without reconnecting or
    // calling the handler again.
    EXPECT_THROW(db().query("SELECT 1"), ConnectionError);
    EXPECT_EQ(fatal.size(), 1);
    // While the program ends, a later call fails too instead of connecting anew.
    EXPECT_THROW(db().query("SELECT 1"), ConnectionError);
    EXPECT_FALSE(db().isConnected());
    EXPECT_EQ(fatal.size(), 1);
}

TEST_F(DataConTest, ALossWhileRepeatingOrReconnectingIsTheSecondLoss) {
    QStringList fatal;
    db().setFatalHandler([&](const QString& reason) { fatal << reason; });
    // The statement ends its own server process, so its repeat after the
    // reconnect loses the connection again.
    EXPECT_THROW(db().query("SELECT pg_terminate_backend(pg_backend_pid())"), ConnectionError);
    // Losing the connection again during the repeat counts as the second loss.
    EXPECT_EQ(fatal.size(), 1);
    EXPECT_EQ(db().retryCount(), 0);

    // A reconnect that fails ends the program too.
    DataCon other(database().settings());
    other.setFatalHandler([&](const QString& reason) { fatal << reason; });
    other.connect();
    // With a zero reconnect window and settings pointing at port 1, the reconnect after the loss
    // cannot succeed.
    other.setReconnectWindow(std::chrono::milliseconds(0));
    ConnectionSettings gone = database().settings();
    gone.port = 1;
    other.configure(gone);
    // Ends every other session on this database, including other's, waiting up to 5000 ms for
    // each.
    database().exec(QStringLiteral("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                                   "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
    EXPECT_THROW(other.query("SELECT 1"), ConnectionError);
    // The failed reconnect ends the program through other's handler, the second fatal call
    // recorded.
    EXPECT_EQ(fatal.size(), 2);
}

TEST_F(DataConTest, NamedQueriesOpenWithTheirDesignValues) {
    // A register row whose bio ID is not a number must not break the
    // statements that match punches to the register.
    database().exec("INSERT INTO bioemp_profile (employeeid, bioid, lname) VALUES (1, 'A12', 'Cruz'); "
                    "INSERT INTO attendance_read (bioid, att_date) VALUES (12, '2024-03-04 08:00')");
    for (const NamedQuery* q : VersionCheck::namedQueries())
        EXPECT_NO_THROW(q->open(db())) << q->name().toStdString();
    // The bio ID 'A12' is not a number; each of the 7 named queries must still open.
    EXPECT_EQ(VersionCheck::namedQueries().size(), 7u);
}

TEST_F(DataConTest, ThePayrollConnectionComesFromTheSameSettings) {
    // A separate payroll database, reached by putting its name into payrollDatabase.
    const test::TestDatabase payroll(test::TestDatabase::Kind::Payroll);
    ConnectionSettings settings = database().settings();
    settings.payrollDatabase = payroll.name();
    const DataCon main(settings);
    const auto second = main.openPayroll();
    EXPECT_EQ(second->query("SELECT count(*) AS n FROM jo_emplyee").toInt(0, "n"), 0);
    settings.payrollDatabase = "no_such_payroll";
    try {
        // A payroll database that does not exist gives a ConnectionError whose text starts by
        // naming the payroll database.
        DataCon(settings).openPayroll();
        ADD_FAILURE() << "connected to a missing database";
    } catch (const ConnectionError& e) {
        EXPECT_TRUE(e.text().startsWith("The payroll database could not be reached."))
            << e.text().toStdString();
    }
}

TEST(DataConFailure, WrongPasswordOrUnreachableServerIsAConnectionError) {
    ConnectionSettings wrongPassword = orv::test::serverSettings();
    wrongPassword.password += "x";
    ConnectionSettings nobody = orv::test::serverSettings();
    // Wrong password and unreachable server both throw from connect and leave the connection
    // closed.
    nobody.port = 1; // nothing listens there
    for (const ConnectionSettings& s : {wrongPassword, nobody}) {
        DataCon db(s);
        EXPECT_THROW(db.connect(), ConnectionError);
        EXPECT_FALSE(db.isConnected());
    }
}

} // namespace
