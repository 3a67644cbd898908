/*
 * Installs a downloaded build. install reads [upControl] Appname and downloadver, copies
 * Newapps/<Appname> to a hidden temporary file beside the program, fixes its permissions and
 * renames it over the program, and only then records the new version. Each failure returns an
 * Outcome whose message says why, while program still names the existing program so the caller can
 * start it. replaceFile is the one step that waits, retrying the rename while the target is busy.
 */
#include "BuildInstaller.h"

#include "IniFile.h"
#include "platform/Platform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <filesystem>
#include <system_error>

namespace orv {

namespace {

const QString Section = QStringLiteral("upControl");

// Renames from over to, retrying while the target is busy.
std::error_code replaceFile(const QString& from, const QString& to, int retryMs) {
    QElapsedTimer waited;
    waited.start();
    // At least one attempt is always made. Failures are retried every 250 ms until retryMs has
    // passed, so with BusyRetryMs of 10000 that is about 40 attempts.
    for (;;) {
        std::error_code error;
        std::filesystem::rename(from.toStdString(), to.toStdString(), error);
        if (!error || waited.elapsed() >= retryMs)
            return error;
        QThread::msleep(250);
    }
}

} // namespace

BuildInstaller::BuildInstaller(IniFile& ini, QString installFolder)
    : m_ini(ini), m_folder(std::move(installFolder)) {}

BuildInstaller::Outcome BuildInstaller::install() {
    Outcome out;
    if (m_ini.path().isEmpty()) {
        out.message = QStringLiteral("No settings file: neither System_Control.ini nor syscon.ini is in %1. "
                                     "Nothing was installed.")
                          .arg(QDir::toNativeSeparators(m_folder));
        return out;
    }
    const QString version = m_ini.readString(Section, QStringLiteral("downloadver")).trimmed();
    const QString app = m_ini.readString(Section, QStringLiteral("Appname")).trimmed();
    // The name is joined to the install folder, so anything other than a bare file name is refused
    // before it can point elsewhere.
    if (!platform::isPlainFileName(app)) {
        out.message = QStringLiteral("The settings file %1 names no program to update: [upControl] Appname "
                                     "must be the file name of Orvanta's program, but it is \"%2\". Nothing "
                                     "was installed.")
                          .arg(m_ini.path(), app);
        return out;
    }
    const QString target = QDir(m_folder).filePath(app);
    const QString source = QDir(QDir(m_folder).filePath(QStringLiteral("Newapps"))).filePath(app);
    // This is set before the version checks so that every early return below still hands back the
    // program that is already there.
    if (QFileInfo(target).isFile())
        out.program = target;

    if (version.isEmpty() || version == QLatin1String("0")) {
        out.message =
            QStringLiteral("No update is waiting to be installed ([upControl] downloadver is \"%1\").")
                .arg(version.isEmpty() ? QStringLiteral("0") : version);
        return out;
    }
    if (!QFileInfo(source).isFile()) {
        out.message = QStringLiteral("The new build %1 is missing, so version %2 was not installed.")
                          .arg(QDir::toNativeSeparators(source), version);
        return out;
    }

    // The temporary file sits in the install folder so the final rename stays on one file system
    // and replaces the program in one step. A leftover from an earlier run is removed first,
    // because QFile::copy does not overwrite an existing file.
    const QString temporary = QDir(m_folder).filePath(QStringLiteral(".") + app + QStringLiteral(".install"));
    QFile::remove(temporary);
    const auto failed = [&](const QString& why) {
        QFile::remove(temporary);
        out.message = QStringLiteral("Version %1 could not be installed: %2 The previous version stays; the "
                                     "update is offered again at the next start.")
                          .arg(version, why);
        return out;
    };
    QFile build(source);
    if (!build.copy(temporary))
        return failed(QStringLiteral("%1 cannot be copied to %2 (%3).")
                          .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(m_folder),
                               build.errorString()));
    if (QFileInfo(temporary).size() != QFileInfo(source).size())
        return failed(QStringLiteral("the copy of %1 is incomplete.").arg(QDir::toNativeSeparators(source)));
    // The program stays a program: its permissions go to the new file, and
    // it is executable whatever the download gave it.
    QFileDevice::Permissions permissions =
        out.program.isEmpty() ? QFileInfo(source).permissions() : QFileInfo(target).permissions();
    // The owner always gets read, write and execute; group and others get execute only where they
    // can read. For example, 0640 becomes 0750 and 0644 becomes 0755.
    permissions |= QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (permissions & QFileDevice::ReadGroup)
        permissions |= QFileDevice::ExeGroup;
    if (permissions & QFileDevice::ReadOther)
        permissions |= QFileDevice::ExeOther;
    if (!QFile::setPermissions(temporary, permissions))
        return failed(
            QStringLiteral("%1 cannot be made executable.").arg(QDir::toNativeSeparators(temporary)));
    if (const std::error_code error = replaceFile(temporary, target, BusyRetryMs))
        return failed(QStringLiteral("%1 cannot be replaced (%2).")
                          .arg(QDir::toNativeSeparators(target), QString::fromStdString(error.message())));
    out.program = target;

    // The program has already been replaced at this point. If a write throws, installed stays
    // false even though the new file is in place, and downloadver may still name the version.
    try {
        m_ini.writeString(Section, QStringLiteral("version"), version);
        m_ini.writeString(Section, QStringLiteral("downloadver"), QStringLiteral("0"));
    } catch (const std::exception& e) {
        out.message =
            QStringLiteral("Version %1 was put in place, but the settings file could not record it: "
                           "%2")
                .arg(version, QString::fromUtf8(e.what()));
        return out;
    }
    out.installed = true;
    out.version = version;
    return out;
}

} // namespace orv
