/*
 * Wraps the Linux calls the programs need: the per-user announcement folder, the list of running
 * processes from /proc, a liveness test for a pid, detached starts (directly, through xdg-open or
 * through pkexec), the bare file name check and heap trimming. The functions keep no state of
 * their own. openPath and startElevated both end in startDetached, which decides whether the child
 * keeps this process's standard output and error.
 */
#include "Platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace orv::platform {

QString announcementFolder(const QString& installFolder) {
    // XDG_RUNTIME_DIR is per user. When it is unset or not writable, the shared temporary folder
    // is used instead, which is why the user id goes into the path below.
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isWritable())
        base = QDir::tempPath();
    // The canonical install path is hashed with SHA-1 and cut to 16 hex digits. Two installations
    // of one user therefore get different folders, while links to the same installation share one.
    // For example, user 1000 gets base/orvanta-1000/ followed by those 16 digits.
    const QByteArray scope =
        QCryptographicHash::hash(QDir(installFolder).canonicalPath().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return base + QStringLiteral("/orvanta-%1/%2").arg(getuid()).arg(QString::fromLatin1(scope));
}

std::vector<ProcessInfo> processes() {
    QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        throw std::runtime_error("The list of running programs cannot be read (/proc is missing).");
    std::vector<ProcessInfo> out;
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        // A zombie has ended; it only waits for its parent to collect it.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // ended while we looked
        const QByteArray line = stat.readAll();
        // The name in /proc/<pid>/stat sits in parentheses and may itself contain ')', so the last
        // one ends it. The state letter follows one space later: in "42 (a) b) Z 1" it is the Z at
        // nameEnd + 2.
        const qsizetype nameEnd = line.lastIndexOf(')');
        if (nameEnd >= 0 && line.mid(nameEnd + 2, 1) == "Z")
            continue;
        ProcessInfo info;
        info.pid = pid;
        // The exe link cannot be read for other users' processes and for kernel threads, which
        // leaves executable empty. In that case the short name from comm is used instead.
        info.executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        // A program whose file was replaced while it runs still is that program.
        const QString replaced = QStringLiteral(" (deleted)");
        if (info.executable.endsWith(replaced))
            info.executable.chop(replaced.size());
        if (!info.executable.isEmpty()) {
            info.name = QFileInfo(info.executable).fileName();
        } else {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (!comm.open(QIODevice::ReadOnly))
                continue; // ended while we looked
            info.name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
        out.push_back(std::move(info));
    }
    return out;
}

bool processExists(qint64 pid) {
    if (pid <= 0)
        return false;
    // Signal 0 only checks the pid; EPERM means the process exists but belongs to another user. A
    // pid of 0 or -1 would address a process group or every process, hence the check above.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

qint64 currentPid() {
    return static_cast<qint64>(::getpid());
}

bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    // The program outlives us: it must not inherit a pipe of ours, whose reader
    // may end before it does (its next message would then end it). A terminal
    // or a file it keeps.
    const auto isPipe = [](int fd) {
        struct stat st;
        return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
    };
    if (isPipe(STDOUT_FILENO))
        process.setStandardOutputFile(QProcess::nullDevice());
    if (isPipe(STDERR_FILENO))
        process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

bool openPath(const QString& path) {
    const QFileInfo info(path);
    if (info.isFile() && info.isExecutable())
        return startDetached(info.absoluteFilePath(), {}, info.absolutePath());
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty() || !info.exists())
        return false;
    return startDetached(opener, {path});
}

ElevatedStart startElevated(const QString& program, const QStringList& arguments) {
    const auto started = [](bool ok) { return ok ? ElevatedStart::Started : ElevatedStart::Failed; };
    if (::geteuid() == 0)
        return started(startDetached(program, arguments, QFileInfo(program).absolutePath()));
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty())
        return ElevatedStart::Unavailable;
    return started(
        startDetached(pkexec, QStringList{program} + arguments, QFileInfo(program).absolutePath()));
}

bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

void trimMemory() {
    ::malloc_trim(0);
}

} // namespace orv::platform
