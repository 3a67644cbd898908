#pragma once

#include "platform/Platform.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace orv {

class DataCon;
class IniFile;

// What an installation of the terminal software did.
struct DriverInstall {
    QString folder;             // the folder "zkteco" beside the program
    bool folderExisted = false; // installed before: only the mark was written
    bool folderFailed = false;  // the folder could not be created: only the mark was written
    QStringList written;        // the files written, in the order of the table
    QString installer;          // the file started (zk_byte 64); empty when no row has 64
    platform::ElevatedStart start = platform::ElevatedStart::Failed; // when installer is set

    // The boxes to show afterwards, each empty when there is none.
    QString warning() const;
    QString information() const;
};

// "Install zkteco driver": writes the files of zkteco_files into the folder
// "zkteco" beside the program, starts the file of the row with zk_byte 64
// with administrator rights, and marks the workstation ([upControl] zkteco =
// yes), which enables the terminal screens.
//
// A folder that exists already means an earlier installation: only the mark
// is written. The rows are read and their names checked before anything is
// written: a name that is empty or not a plain file name (a path separator,
// "..") is refused, and a database or file error leaves no folder and no
// file behind and the workstation unmarked, so the next try installs afresh.
class DriverInstaller {
public:
    // Starts a program with administrator rights (the platform's, or a
    // test's stand-in).
    using ElevatedStarter = std::function<platform::ElevatedStart(const QString& program)>;

    DriverInstaller(DataCon& db, IniFile& settings, QString programFolder, ElevatedStarter start = {});

    // Throws UserError (nothing written, not marked) for a bad file name or a
    // file that cannot be written; database errors pass through.
    DriverInstall run();

    // Whether name may be written into the folder as it is.
    static bool plainFileName(const QString& name);

private:
    DataCon& m_db;
    IniFile& m_settings;
    QString m_programFolder;
    ElevatedStarter m_start;
};

} // namespace orv
