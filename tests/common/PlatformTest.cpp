/*
 * Checks the Linux platform layer. It covers the process list (this program, a detached copy of
 * sleep under its own name, an ended but unreaped child, and a program whose file was deleted),
 * detached starts, and elevated starts with and without administrator rights. processes() gives
 * ProcessInfo entries with pid, name and executable. The tests match executables against canonical
 * paths, resolving symbolic links first, and poll with a 5 s limit where a process appears only
 * after a delay.
 */
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv::platform;

namespace {

// Returns the first entry whose executable equals the path exactly; no normalising happens here.
std::optional<ProcessInfo> findByExecutable(const QString& path) {
    for (const ProcessInfo& p : processes())
        if (p.executable == path)
            return p;
    return std::nullopt;
}

TEST(Platform, ProcessListSeesThisProgramAndOneStartedDetached) {
    bool self = false;
    for (const ProcessInfo& p : processes())
        self = self || (p.pid == currentPid() &&
                        p.name == QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_TRUE(self);

    // A program of a name of its own, started without waiting for it.
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("orv-sleeper"));
    // A copy of /bin/sleep, so its process name is the copy's file name rather than sleep.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    ASSERT_TRUE(startDetached(program, {QStringLiteral("30")}, dir.path()));
    QElapsedTimer waited;
    waited.start();
    std::optional<ProcessInfo> found;
    const QString canonical = QFileInfo(program).canonicalFilePath();
    // A detached start returns before the process shows up, so the list is polled every 20 ms for
    // up to 5 s.
    while (!(found = findByExecutable(canonical)) && waited.elapsed() < 5000)
        QThread::msleep(20);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, QStringLiteral("orv-sleeper"));
    EXPECT_TRUE(processExists(found->pid));
    ::kill(static_cast<pid_t>(found->pid), SIGTERM);

    // A missing program cannot be started, and pid 0 is not reported as an existing process.
    EXPECT_FALSE(startDetached(dir.filePath(QStringLiteral("no-such-program"))));
    EXPECT_FALSE(processExists(0));
}

// Administrator rights: an administrator starts the program as it is; anyone
// else goes through pkexec, and without pkexec the answer says so instead of
// failing silently.
TEST(Platform, ElevatedStartSaysHowItWent) {
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString program = dir.filePath(QStringLiteral("installer.sh"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);

    // As root the script must really run, shown by the marker file it touches. Otherwise only the
    // missing-pkexec answer is checked.
    if (::geteuid() == 0) {
        EXPECT_EQ(startElevated(program), ElevatedStart::Started);
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(marker) && waited.elapsed() < 5000)
            QThread::msleep(20);
        EXPECT_TRUE(QFileInfo::exists(marker));
        EXPECT_EQ(startElevated(dir.filePath(QStringLiteral("missing.sh"))), ElevatedStart::Failed);
    } else {
        const QByteArray path = qgetenv("PATH");
        // PATH is narrowed to a folder holding only the script, so pkexec cannot be found. The old
        // PATH is restored afterwards.
        qputenv("PATH", dir.path().toUtf8()); // no pkexec on it
        EXPECT_EQ(startElevated(program), ElevatedStart::Unavailable);
        qputenv("PATH", path);
    }
}

} // namespace

namespace {

// An ended child not yet collected is no running program; a running program
// whose file was replaced keeps its path.
TEST(Platform, ProcessListLeavesOutEndedProgramsAndKeepsReplacedOnes) {
    // The child exits at once and stays a zombie until waitpid reaps it.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    const auto listed = [child] {
        for (const ProcessInfo& p : processes())
            if (p.pid == child)
                return true;
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
    while (waited.elapsed() < 5000) {
        stat.open(QIODevice::ReadOnly);
        const QByteArray line = stat.readAll();
        stat.close();
        // The state is the field right after the ") " that closes the command name. lastIndexOf is
        // used because the name itself may contain ')'. "Z" means ended but not yet collected.
        if (line.mid(line.lastIndexOf(')') + 2, 1) == "Z")
            break;
        QThread::msleep(10);
    }
    // The zombie must not be listed; waitpid then reaps it.
    EXPECT_FALSE(listed());
    ::waitpid(child, nullptr, 0);

    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("orv-replaced"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess sleeper;
    sleeper.start(program, {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const QString canonical = QFileInfo(program).canonicalFilePath();
    // The running program's file is deleted; the list must still report the canonical path it
    // started from and its name.
    ASSERT_TRUE(QFile::remove(program));
    const auto found = findByExecutable(canonical);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, QStringLiteral("orv-replaced"));
    sleeper.kill();
    sleeper.waitForFinished();
}

} // namespace
