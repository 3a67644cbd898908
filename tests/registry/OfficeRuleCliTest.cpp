// Every command finds an office by the same rule, so an ambiguous name gets
// the same answer whatever the command.
#include "dtr/DtrReview.h"
#include "fixtures/CliRunner.h"
#include "fixtures/TestDatabase.h"
#include "fixtures/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace orv;
using namespace orv::test;

namespace {

class OfficeRuleCliTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // The settings file is written into m_dir, so it lasts as long as the fixture, and every
        // cli call points at it.
        m_settings = writeSettingsFile(m_dir.path(), database().settings());
        // Two offices with one short name, as a database from before the
        // unique indexes may hold them.
        database().exec(
            "DROP INDEX offices_short_key;"
            "INSERT INTO offices (officeid, off_name, off_short) VALUES (1, 'Treasurer''s Office', 'TO'), "
            "(2, 'Tourism Office', 'TO');"
            "INSERT INTO zkteco_devices VALUES (1, '127.0.0.1', 1, 1), (2, '127.0.0.1', 1, 1);"
            "INSERT INTO bioemp_profile (employeeid, bioid, lname, fname, officeid) VALUES "
            "(1001, '1', 'Santos', 'Juan', 1), (1002, '2', 'Reyes', 'Ana', 2), (1003, 'A12', 'Sanchez', "
            "'Lea', 1);"
            "INSERT INTO attendance_read (bioid, att_date, check_mode) VALUES "
            "(1, '2024-03-04 08:00', 'check-in'), (2, '2024-03-04 08:00', 'check-in'), "
            "(12, '2024-03-04 08:00', 'check-in')");
    }
    // Puts --settings ahead of the test's own arguments, so each command reads the fixture's
    // database and not a default one. The input goes to the command as its typed input.
    CliRun cli(const QStringList& args, const QByteArray& input = {}) {
        return runCli(QStringList{"--settings", m_settings} + args, input);
    }
    QTemporaryDir m_dir;
    QString m_settings;
};

TEST_F(OfficeRuleCliTest, AnAmbiguousOfficeGetsTheSameAnswerFromEveryCommand) {
    const QString answer =
        "More than one office answers to \"to\": Treasurer's Office (TO) and Tourism Office "
        "(TO). Give the office's full name.";
    // Each row pairs a command with what is typed to it. Only user add is given input, one line
    // for the secret it asks for.
    const struct {
        QStringList args;
        QByteArray input;
    } commands[] = {
        {{"generate", "--month", "2024-03", "--office", "to"}, {}},
        {{"report", "--month", "2024-03", "--office", "to", "--pdf", m_dir.filePath("to.pdf")}, {}},
        {{"download", "--office", "to"}, {}},
        {{"user", "add", "--username", "u", "--first", "F", "--last", "L", "--office", "to", "--email",
          "u@office.test"},
         "secret\n"},
    };
    for (const auto& c : commands) {
        const CliRun r = cli(c.args, c.input);
        // Status 2 is the ambiguous-office refusal. On failure the joined arguments name the
        // command that differed.
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(answer)) << r.err.toStdString();
    }
    // The full name settles it, for every command alike.
    const CliRun r = cli({"generate", "--month", "2024-3", "--office", "tourism office"});
    // Here the month is typed as 2024-3 and the name in lower case. Both still match: the
    // one-digit month and the letter case do not matter.
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("for 1 employee month (office \"Tourism Office\")")) << r.out.toStdString();
}

// Santos, Juan and Sanchez, Lea (bio ID "A12") both fall under the search text "S", yet only
// Santos is listed. The row whose bio ID is no number drops out of the search; the search does not
// fail.
TEST_F(OfficeRuleCliTest, ARegisterRowWithABioIdThatIsNoNumberBreaksNothing) {
    // The search of the DTR frame finds the others; the batch names the row.
    const auto found = DtrReview(db(), {}).search("S", DtrMonth(QDate(2024, 3, 1)));
    ASSERT_EQ(found.items.size(), 1u);
    EXPECT_EQ(found.items[0].name.listed(), "Santos, Juan");
    const CliRun r = cli({"generate", "--month", "2024-03", "--office", "Treasurer's Office"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The batch for office 1 still exits 0. Its output names the row it could not use, with the
    // bio ID quoted as stored.
    EXPECT_TRUE(r.out.contains("Sanchez, Lea (bio ID \"A12\")")) << r.out.toStdString();
}

} // namespace
