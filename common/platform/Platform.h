#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Everything the programs need from the operating system. A port to another
// system replaces Platform.cpp.
namespace orv::platform {

// Folder in which the programs of one installation find each other's
// announcements: per user, per install folder.
QString announcementFolder(const QString& installFolder);

struct ProcessInfo {
    qint64 pid = 0;
    QString name;       // executable file name, e.g. "orvanta"
    QString executable; // full path when readable, else empty
};

// The processes running on this machine (an ended one that still waits for
// its parent to collect it is left out; a program whose file was replaced
// while it runs keeps its path). Throws std::runtime_error when the list
// cannot be taken.
std::vector<ProcessInfo> processes();
bool processExists(qint64 pid);
qint64 currentPid();

// Starts a program or opens a file, without waiting for it. Returns false when
// it could not be started. The program keeps our standard output and error
// when they are a terminal or a file, not when they are a pipe (whose reader
// may end before the program does).
bool startDetached(const QString& program, const QStringList& arguments = {},
                   const QString& workingFolder = {});
// The shell's "open": a program is started, any other file is handed to the
// desktop's opener.
bool openPath(const QString& path);
// How a start with administrator rights went.
enum class ElevatedStart {
    Started,     // handed to pkexec (which asks for consent), or started as is by an administrator
    Failed,      // it could not be started
    Unavailable, // there is no way to gain administrator rights here (no pkexec)
};
// Starts a program with administrator rights, without waiting for it: through
// pkexec, which asks the user for consent, or directly when this program runs
// as an administrator already.
ElevatedStart startElevated(const QString& program, const QStringList& arguments = {});

// A bare file name: not empty, no folder separator, not "." or "..". Names
// taken from the settings file must be one before they are joined to a folder.
bool isPlainFileName(const QString& name);

// Gives unused heap memory back to the system.
void trimMemory();

} // namespace orv::platform
