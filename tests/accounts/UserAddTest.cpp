/*
 * Runs the command-line "user add" command against the test database and checks both the accounts
 * it creates and the input it refuses. userAdd writes a settings file for the test database into a
 * temporary directory. It then runs the command with the password fed through standard input.
 * options builds a full option set, with the office given by its short name.
 */
#include "AccountsFixture.h"

#include "accounts/LoginService.h"
#include "data/Session.h"
#include "fixtures/CliRunner.h"
#include "fixtures/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace orv;

namespace {

class UserAddTest : public test::AccountsTest {
protected:
    test::CliRun userAdd(const QStringList& options, const QByteArray& password) {
        const QString settings = test::writeSettingsFile(m_dir.path(), database().settings());
        // The password bytes go to the command's standard input, for example "Str0ng pass\n".
        return test::runCli(QStringList{"--settings", settings, "user", "add"} + options, password);
    }
    QStringList options(const QString& username, const QString& office = "mmo") const {
        return {"--username", username, "--first", "Lorna",          "--last",     "Villanueva",
                "--office",   office,   "--email", "it@office.test", "--position", "IT Officer I"};
    }
    QTemporaryDir m_dir;
};

// The stored password is an argon2id hash, and the account is verified right away, so a login
// succeeds with no activation.
TEST_F(UserAddTest, CreatesAVerifiedAccountThatLogsInAtOnce) {
    const test::CliRun r = userAdd(options("itadmin"), "Str0ng pass\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("itadmin")) << r.out.toStdString();
    const QueryResult row = db().query("SELECT * FROM end_user WHERE usernames = 'itadmin'");
    ASSERT_EQ(row.rowCount(), 1);
    EXPECT_EQ(row.text(0, "activate_status"), "1");
    EXPECT_EQ(row.text(0, "officeid"), "1"); // found by its short name, letter case ignored
    EXPECT_EQ(row.text(0, "designation"), "IT Officer I");
    EXPECT_TRUE(row.text(0, "passwords").startsWith("$argon2id$"));
    Session s;
    const LoginService::Result login = LoginService(db(), s).login("itadmin", "Str0ng pass");
    EXPECT_EQ(login.outcome, LoginService::Outcome::Granted);
    EXPECT_TRUE(login.verified);
}

// Each refusal exits with status 2 and names the problem: a name differing only in case, an
// unknown office, an empty password line, or a missing --first. Afterwards only the pre-existing
// account remains.
TEST_F(UserAddTest, RefusesWhatWouldMakeABadAccount) {
    addUser("itadmin", "pw");
    struct Case {
        QStringList options;
        QByteArray input;
        const char* message;
    } cases[] = {
        {options("ITADMIN"), "pw\n", "already taken"},
        {options("other", "Office of Nobody"), "pw\n", "no office named"},
        {options("other"), "\n", "No password"},
        {QStringList{"--username", "other"}, "pw\n", "--first is required"},
    };
    for (const Case& c : cases) {
        const test::CliRun r = userAdd(c.options, c.input);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    EXPECT_EQ(db().query("SELECT count(*) AS n FROM end_user").toInt(0, "n"), 1);
}

} // namespace
