/*
 * Installs the terminal driver files stored in the zkteco_files table into a zkteco folder beside
 * the program, and starts the row marked as installer with elevated rights. run treats an existing
 * folder as an earlier installation. Otherwise it reads and checks every row before creating
 * anything, writes each file through QSaveFile, removes the whole folder if any write fails, and
 * marks the workstation in the settings only on the paths that return. DriverInstall carries the
 * outcome, and its warning and information methods turn it into the texts to show, each empty when
 * there is nothing to say.
 */
#include "DriverInstaller.h"

#include "IniFile.h"
#include "data/DataCon.h"
#include "data/Errors.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <vector>

namespace orv {

namespace {

// run treats the existence of this path under the program folder as proof of an earlier
// installation.
const QString FolderName = QStringLiteral("zkteco");
// A row is the installer only when zk_byte equals this value; a NULL zk_byte never matches because
// isNull is tested first.
constexpr int InstallerBits = 64;

struct DriverFile {
    QString name;
    QByteArray content;
    // Decided while the rows are read, so the installer is known before any file is written.
    bool installer = false;
};

// Called on every path where run returns a result: existing folder, failed mkdir and success. It
// is not called when run throws.
void markInstalled(IniFile& settings) {
    settings.writeString(QStringLiteral("upControl"), QStringLiteral("zkteco"), QStringLiteral("yes"));
}

} // namespace

// A failed folder outranks a failed start, so at most one warning appears. installer must be
// non-empty because start defaults to Failed even when nothing was started.
QString DriverInstall::warning() const {
    if (folderFailed)
        return QStringLiteral("Could not create zkteco Folder!");
    if (!installer.isEmpty() && start == platform::ElevatedStart::Failed)
        return QStringLiteral("The installer %1 could not be started. Please run it as administrator.")
            .arg(QDir::toNativeSeparators(QDir(folder).filePath(installer)));
    return {};
}

// Returns nothing when this call wrote no files. An existing folder needs no notice, and a failed
// folder is already reported by warning.
QString DriverInstall::information() const {
    if (folderExisted || folderFailed)
        return {};
    if (installer.isEmpty())
        return QStringLiteral("The zkteco files were written to %1, but none of them is the installer "
                              "(no row of zkteco_files has zk_byte 64): nothing was started.")
            .arg(QDir::toNativeSeparators(folder));
    // Unavailable means no pkexec was found. A Failed start is left to warning, and a successful
    // one needs no notice.
    if (start == platform::ElevatedStart::Unavailable)
        return QStringLiteral("The zkteco files were written to %1. Administrator rights are needed to run "
                              "the installer and this computer has no pkexec: please run %2 as "
                              "administrator.")
            .arg(QDir::toNativeSeparators(folder),
                 QDir::toNativeSeparators(QDir(folder).filePath(installer)));
    return {};
}

// An empty starter is replaced by the platform's elevated start, so run can always call m_start.
DriverInstaller::DriverInstaller(DataCon& db, IniFile& settings, QString programFolder, ElevatedStarter start)
    : m_db(db), m_settings(settings), m_programFolder(std::move(programFolder)), m_start(std::move(start)) {
    if (!m_start)
        m_start = [](const QString& program) { return platform::startElevated(program); };
}

// Example: "setup.exe" passes, while "", "   ", ".", "a..b", "sub/x" and a name with a backslash
// fail. Any "..", even inside a name, is refused, so filePath cannot reach outside the folder.
bool DriverInstaller::plainFileName(const QString& name) {
    return !name.trimmed().isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1String("..")) &&
           !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(u'\0'));
}

DriverInstall DriverInstaller::run() {
    DriverInstall result;
    const QDir program(m_programFolder);
    result.folder = program.filePath(FolderName);
    // Any entry at that path, file or folder, counts as installed. The database is not read, and
    // only the mark is written again.
    if (QFileInfo::exists(result.folder)) {
        result.folderExisted = true;
        markInstalled(m_settings);
        return result;
    }

    // Every row is read and checked before the folder is made.
    const QueryResult rows =
        m_db.query(QStringLiteral("SELECT zkteco_comp,filenames,zk_byte FROM zkteco_files"));
    // All rows are collected first, so a bad name throws before mkdir and nothing reaches the
    // disk.
    std::vector<DriverFile> files;
    for (int i = 0; i < rows.rowCount(); ++i) {
        DriverFile f{rows.text(i, QStringLiteral("filenames")), rows.bytes(i, QStringLiteral("zkteco_comp")),
                     !rows.isNull(i, QStringLiteral("zk_byte")) &&
                         rows.toInt(i, QStringLiteral("zk_byte")) == InstallerBits};
        if (!plainFileName(f.name))
            throw UserError(
                QStringLiteral("The zkteco file name \"%1\" is not a plain file name (it is empty or "
                               "holds a folder separator or \"..\"); nothing was written. Correct "
                               "the row of zkteco_files.")
                    .arg(f.name));
        files.push_back(std::move(f));
    }

    // A failed mkdir still marks the workstation. warning then reports the missing folder.
    if (!program.mkdir(FolderName)) {
        result.folderFailed = true;
        markInstalled(m_settings);
        return result;
    }
    const QDir folder(result.folder);
    try {
        for (const DriverFile& f : files) {
            // QSaveFile writes to a temporary file and replaces the target only on commit, so a
            // failed write leaves no partial file under the final name.
            QSaveFile out(folder.filePath(f.name));
            // A short write fails the same way as a failed open or a failed commit.
            if (!out.open(QIODevice::WriteOnly) || out.write(f.content) != f.content.size() || !out.commit())
                throw UserError(QStringLiteral("The file %1 could not be written: %2. Nothing was installed.")
                                    .arg(QDir::toNativeSeparators(out.fileName()), out.errorString()));
            // A name repeated in the table overwrites the same file, while written lists it once,
            // in first-seen order.
            if (!result.written.contains(f.name))
                result.written << f.name;
            // With several installer rows, each one overwrites result.installer, so the last row
            // in query order is started.
            if (f.installer)
                result.installer = f.name; // the last such row wins
        }
    } catch (...) {
        // No half installation: the next try starts afresh instead of
        // finding the folder and only marking.
        QDir(result.folder).removeRecursively();
        throw;
    }

    if (!result.installer.isEmpty()) {
        const QString path = folder.filePath(result.installer);
        // Execute for owner, group and others, plus read for group and others, are added to the
        // permissions the file already has.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup |
                                        QFile::ExeOther | QFile::ReadGroup | QFile::ReadOther);
        // The start outcome is kept for warning and information. The mark below is written
        // whatever that outcome is.
        result.start = m_start(path);
    }
    markInstalled(m_settings);
    return result;
}

} // namespace orv
