/*
 * Runs the command-line program for its settings and usage commands. encipher with --write stores
 * an enciphered Sql_config section in the settings file, and check-connection connects using that
 * file. Without --write, encipher prints the section instead. Exit statuses separate work failures
 * (1) from usage errors (2).
 */
#include "IniFile.h"
#include "fixtures/CliRunner.h"
#include "fixtures/TestDatabase.h"
#include "fixtures/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace orv;

namespace {

using test::CliRun;

CliRun cli(const QStringList& args, const QByteArray& input = {}) {
    return test::runCli(args, input);
}

class CliTest : public ::testing::Test {
protected:
    QString settingsFile() const { return m_dir.filePath("System_Control.ini"); }
    // Writes the settings with the password given through standard input, and then returns the
    // result of check-connection on that file.
    CliRun encipherAndCheck(const ConnectionSettings& s) {
        const CliRun written = cli({"--settings", settingsFile(), "encipher", "--server", s.server,
                                    "--database", s.database, "--port", QString::number(s.port), "--write"},
                                   s.password.toUtf8() + "\n");
        EXPECT_EQ(written.status, 0) << written.err.toStdString();
        return cli({"--settings", settingsFile(), "check-connection"});
    }
    QTemporaryDir m_dir;
    test::TestDatabase m_database;
};

TEST_F(CliTest, EncipheredSettingsConnect) {
    IniFile(settingsFile()).writeString("upControl", "version", "4"); // other sections are kept
    const CliRun r = encipherAndCheck(m_database.settings());
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Connected to " + m_database.name())) << r.out.toStdString();
    EXPECT_EQ(IniFile(settingsFile()).readString("upControl", "version"), "4");
    // The values on disk are enciphered, not plain.
    EXPECT_NE(IniFile(settingsFile()).readString("Sql_config", "Database"), m_database.name());
}

TEST_F(CliTest, WrongPasswordOrUnreachableServerFailsWithTheConnectionText) {
    ConnectionSettings wrong = m_database.settings();
    wrong.password = "not-the-password";
    ConnectionSettings unreachable = m_database.settings();
    // Port 1 gives an unreachable server; together with the wrong password, both connection
    // failures are covered.
    unreachable.port = 1;
    for (const ConnectionSettings& s : {wrong, unreachable}) {
        const CliRun r = encipherAndCheck(s);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(r.err.startsWith("System Connection Failed, Please contact your System Administrator!\n"))
            << r.err.toStdString();
        // Any command that needs the database fails as work (1), not as a usage error (2).
        const CliRun work = cli({"--settings", settingsFile(), "generate", "--month", "2024-03", "--all"});
        EXPECT_EQ(work.status, 1) << work.err.toStdString();
    }
}

TEST_F(CliTest, PrintedSectionIsReadyToPaste) {
    // Without --settings or --write, the section goes to standard output, and the password with a
    // quote is passed as an option.
    const CliRun r =
        cli({"encipher", "--server", "localhost", "--database", "attendance", "--password", "pa'ss"});
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.startsWith("[Sql_config]\n1="));
    // Numbered keys and named keys alternate, in this exact order.
    const QStringList keys = {"1", "Password", "2", "Server", "3", "Database"};
    QStringList seen;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts).mid(1))
        seen << line.section('=', 0, 0);
    EXPECT_EQ(seen, keys);
}

TEST_F(CliTest, UsageErrorsAreClear) {
    // No arguments at all is a usage error.
    EXPECT_EQ(cli({}).status, 2);
    const CliRun unknown = cli({"frobnicate"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.err.contains("Unknown command \"frobnicate\""));
    const CliRun missing = cli({"encipher", "--server", "x"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.contains("--database is required")) << missing.err.toStdString();
    // A missing settings file fails with a message saying it does not exist.
    const CliRun noFile = cli({"--settings", m_dir.filePath("none.ini"), "check-connection"});
    EXPECT_NE(noFile.status, 0);
    EXPECT_TRUE(noFile.err.contains("does not exist")) << noFile.err.toStdString();
}

} // namespace
