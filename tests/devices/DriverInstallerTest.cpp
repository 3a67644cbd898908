// "Install zkteco driver": the files of zkteco_files beside the program, the
// installer started through a stand-in of the platform's elevated start, and
// the workstation's mark.
#include "devices/DriverInstaller.h"
#include "IniFile.h"
#include "data/Errors.h"

#include "fixtures/TestDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace orv;
using platform::ElevatedStart;

namespace {

class DriverInstallerTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
    }
    // Adds a row of zkteco_files.
    void file(const QString& name, const QByteArray& content, int bits) {
        db().execute("INSERT INTO zkteco_files (zkteco_comp, filenames, zk_byte) VALUES ($1, $2, $3)",
                     SqlParams().add(content).add(name).add(bits));
    }
    DriverInstall install(ElevatedStart answer = ElevatedStart::Started) {
        DriverInstaller installer(db(), m_ini, m_dir.path(), [this, answer](const QString& program) {
            m_started << program;
            return answer;
        });
        return installer.run();
    }
    // Returns what() of the UserError, or "no error" when install() succeeded.
    std::string refusal() {
        try {
            install();
        } catch (const UserError& e) {
            return e.what();
        }
        return "no error";
    }
    bool marked() const { return m_ini.valueExists("upControl", "zkteco"); }
    QString folder() const { return m_dir.filePath("zkteco"); }
    QByteArray contentOf(const QString& name) const {
        QFile f(QDir(folder()).filePath(name));
        // "(missing)" makes a comparison fail visibly when the file is absent.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    QTemporaryDir m_dir;
    IniFile m_ini{m_dir.filePath("System_Control.ini")};
    QStringList m_started;
};

TEST_F(DriverInstallerTest, WritesTheFilesStartsTheInstallerAndMarks) {
    QByteArray binary;
    // All 256 byte values, to show binary content is written unchanged.
    for (int i = 0; i < 256; ++i)
        binary.append(static_cast<char>(i));
    file("zkemkeeper.dll", binary, 32);
    file("register_old.sh", "#!/bin/sh\nexit 1\n", 64);
    file("register.sh", "#!/bin/sh\necho registered\n", 64); // the last row of 64 is started
    // An empty content gives an empty file, not a missing one.
    file("readme.txt", "", 32);

    const DriverInstall r = install();
    EXPECT_EQ(r.written, QStringList({"zkemkeeper.dll", "register_old.sh", "register.sh", "readme.txt"}));
    EXPECT_EQ(contentOf("zkemkeeper.dll"), binary);
    EXPECT_EQ(contentOf("readme.txt"), QByteArray());
    EXPECT_EQ(r.installer, "register.sh");
    EXPECT_EQ(m_started, QStringList({QDir(folder()).filePath("register.sh")}));
    // The installer is made executable before it is started.
    EXPECT_TRUE(QFileInfo(QDir(folder()).filePath("register.sh")).isExecutable());
    EXPECT_EQ(m_ini.readString("upControl", "zkteco"), "yes");
    EXPECT_TRUE(r.warning().isEmpty());
    EXPECT_TRUE(r.information().isEmpty());

    // Installed before (the folder is there): only the mark is written again.
    m_ini.eraseKey("upControl", "zkteco");
    QFile::remove(QDir(folder()).filePath("readme.txt"));
    const DriverInstall again = install();
    EXPECT_TRUE(again.folderExisted);
    EXPECT_TRUE(again.written.isEmpty());
    EXPECT_EQ(m_started.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath("readme.txt")));
    EXPECT_TRUE(marked());
}

TEST_F(DriverInstallerTest, AFileNameThatIsNoPlainNameIsRefusedAndNothingWritten) {
    file("zkemkeeper.dll", "dll", 32);
    // Refused names include blank ones, "." and "..", names with / or \, and even "a..b".
    const char* bad[] = {"", "  ", "../evil.sh", "..", ".", "sub/setup.sh", "sub\\setup.exe", "a..b"};
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        // The installer row is replaced on each pass, so exactly one bad name is tried at a time.
        db().execute("DELETE FROM zkteco_files WHERE zk_byte = 64");
        file(name, "#!/bin/sh\n", 64);
        EXPECT_NE(refusal().find("is not a plain file name"), std::string::npos);
        // The refusal comes before anything is written: no folder, nothing outside it, no start
        // and no mark.
        EXPECT_FALSE(QFileInfo::exists(folder()));
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("evil.sh")));
        EXPECT_TRUE(m_started.isEmpty());
        EXPECT_FALSE(marked());
    }
}

TEST_F(DriverInstallerTest, AFileThatCannotBeWrittenLeavesNoHalfInstallation) {
    file("zkemkeeper.dll", "dll", 32);
    // A 300-character name is too long for the file system, so writing it fails after the first
    // file.
    file(QString(300, u'x'), "too long a name for the file system", 64);
    const std::string error = refusal();
    EXPECT_NE(error.find("could not be written"), std::string::npos) << error;
    // No folder is left behind, so the next try installs instead of only marking.
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_FALSE(marked());
    EXPECT_TRUE(m_started.isEmpty());

    db().execute("DELETE FROM zkteco_files WHERE zk_byte = 64");
    file("setup.sh", "#!/bin/sh\n", 64);
    // The retry writes both files, because the failed run left no folder behind.
    EXPECT_EQ(install().written, QStringList({"zkemkeeper.dll", "setup.sh"}));
    EXPECT_TRUE(marked());
}

TEST_F(DriverInstallerTest, WhatTheUserIsToldWhenNothingOrNotEverythingCouldBeStarted) {
    file("zkemkeeper.dll", "dll", 32);
    // There is no row with zk_byte 64, so nothing is started; the information says so and the
    // workstation is still marked.
    DriverInstall r = install();
    EXPECT_TRUE(r.installer.isEmpty());
    EXPECT_TRUE(m_started.isEmpty());
    EXPECT_EQ(r.information(),
              "The zkteco files were written to " + QDir::toNativeSeparators(folder()) +
                  ", but none of them is the installer (no row of zkteco_files has zk_byte 64): nothing was "
                  "started.");
    EXPECT_TRUE(marked());

    // No pkexec here: the message names the file to run as administrator.
    QDir(folder()).removeRecursively();
    file("setup.sh", "#!/bin/sh\n", 64);
    // With Unavailable the start is still attempted once, and the information names the file to
    // run by hand.
    r = install(ElevatedStart::Unavailable);
    EXPECT_EQ(m_started.size(), 1);
    EXPECT_TRUE(r.information().contains(
        "please run " + QDir::toNativeSeparators(QDir(folder()).filePath("setup.sh")) + " as administrator."))
        << r.information().toStdString();

    QDir(folder()).removeRecursively();
    // With Failed the result is a warning rather than information.
    r = install(ElevatedStart::Failed);
    EXPECT_EQ(r.warning(), "The installer " + QDir::toNativeSeparators(QDir(folder()).filePath("setup.sh")) +
                               " could not be started. Please run it as administrator.");

    // The folder cannot be made (a file has its place): the warning, and the
    // workstation is marked all the same.
    QDir(folder()).removeRecursively();
    m_ini.eraseKey("upControl", "zkteco");
    // A plain file is passed as the program folder, so the zkteco folder cannot be created under
    // it.
    QTemporaryDir blocked;
    QFile blocker(blocked.filePath("program"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DriverInstaller onAFile(db(), m_ini, blocker.fileName(),
                            [](const QString&) { return ElevatedStart::Started; });
    r = onAFile.run();
    EXPECT_TRUE(r.folderFailed);
    // Even with folderFailed the workstation is marked.
    EXPECT_EQ(r.warning(), "Could not create zkteco Folder!");
    EXPECT_TRUE(marked());
}

} // namespace
