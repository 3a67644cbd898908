/*
 * Tests PermanentExport::write directly against a seeded database. It checks which of a month's
 * punches are written, in what order and line format, how progress is reported, and what an empty
 * month gives. It also checks that a failure part-way leaves an earlier file unchanged, with no
 * partial file left in the folder.
 */
#include "DtrTestData.h"

#include "data/Errors.h"
#include "dtr/PermanentExport.h"
#include "fixtures/TestDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace orv;
using namespace orv::test;

namespace {

// Returns "<missing>" when the file cannot be opened, so a missing file fails a comparison that
// expects an empty one.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class PermanentExportTest : public DatabaseTest {
protected:
    QTemporaryDir m_dir;
};

TEST_F(PermanentExportTest, WritesTheMonthsPunchesBelowBioId5000LineByLine) {
    // Bio 4999 is kept and 5000 dropped. The February 29 and April 1 00:00:00 punches fall outside
    // the month, while March 31 23:59:59 is inside. The lines come out sorted by bio id, then
    // time: bio 7's 07:58:12 is written before 12:01:30 although added after it, and bio 4999
    // comes last.
    addPunch(db(), 4999, "2024-03-01 17:02:00", "break-out");
    addPunch(db(), 7, "2024-03-04 12:01:30", "check-out");
    addPunch(db(), 7, "2024-03-04 07:58:12", "check-in");
    addPunch(db(), 7, "2024-03-05 08:00:00", "Check-In");
    addPunch(db(), 12, "2024-03-31 23:59:59", "overtime-in");
    addPunch(db(), 5000, "2024-03-04 08:00:00", "check-in");
    addPunch(db(), 12, "2024-02-29 08:00:00", "check-in");
    addPunch(db(), 12, "2024-04-01 00:00:00", "check-in");

    const QString path = m_dir.filePath("march.dat");
    qint64 lastDone = -1, lastTotal = -1;
    const qint64 n =
        PermanentExport(db()).write(DtrMonth::parse("2024-03"), path, [&](qint64 done, qint64 total) {
            lastDone = done;
            lastTotal = total;
        });
    // Five lines are written, and the last progress report is (5, 5).
    EXPECT_EQ(n, 5);
    EXPECT_EQ(lastDone, 5);
    EXPECT_EQ(lastTotal, 5);
    // Each line holds the bio id right-aligned in nine characters, the time, then 1, the state, 1
    // and 0, ending in CRLF. The state is 0 for check-in in any case and 1 for the check-out,
    // break-out and overtime-in punches here.
    EXPECT_EQ(contents(path), QByteArray("        7\t2024-03-04 07:58:12\t1\t0\t1\t0\r\n"
                                         "        7\t2024-03-04 12:01:30\t1\t1\t1\t0\r\n"
                                         "        7\t2024-03-05 08:00:00\t1\t0\t1\t0\r\n"
                                         "       12\t2024-03-31 23:59:59\t1\t1\t1\t0\r\n"
                                         "     4999\t2024-03-01 17:02:00\t1\t1\t1\t0\r\n"));
    // Nothing beside it: the file was written under another name and moved.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"march.dat"});

    // A month without punches gives an empty file, replacing the old one.
    EXPECT_EQ(PermanentExport(db()).write(DtrMonth::parse("2024-05"), path), 0);
    EXPECT_EQ(contents(path), QByteArray());
}

TEST_F(PermanentExportTest, AFailedExportLeavesTheOldFileAndNoHalfFile) {
    // Adds 300 March punches over bio ids 1 to 30 and days 1 to 10, so progress passes 100 before
    // the export ends. For example, i = 45 gives bio 16 at "2024-03-02 08:45:00".
    for (int i = 0; i < 300; ++i)
        addPunch(db(), 1 + i % 30,
                 QStringLiteral("2024-03-%1 08:%2:00")
                     .arg(1 + i / 30, 2, 10, QChar('0'))
                     .arg(i % 60, 2, 10, QChar('0')),
                 "check-in");
    const QString path = m_dir.filePath("march.dat");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older export\r\n");
    }
    // The export stops half-way (here: its progress report fails).
    EXPECT_THROW(PermanentExport(db()).write(DtrMonth::parse("2024-03"), path,
                                             [](qint64 done, qint64) {
                                                 // Throwing from the progress callback is how the
                                                 // export is stopped; the same UserError comes out of
                                                 // write.
                                                 if (done > 100)
                                                     throw UserError("stopped");
                                             }),
                 UserError);
    // The earlier file is unchanged, and no partial or temporary file remains beside it.
    EXPECT_EQ(contents(path), QByteArray("older export\r\n"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"march.dat"});

    // A folder that does not exist is named in the message.
    try {
        PermanentExport(db()).write(DtrMonth::parse("2024-03"), m_dir.filePath("nowhere/march.dat"));
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const UserError& e) {
        // The message starts with "Cannot write " and contains the missing folder's name.
        EXPECT_TRUE(e.text().startsWith("Cannot write ")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains("nowhere")) << e.text().toStdString();
    }
}

} // namespace
