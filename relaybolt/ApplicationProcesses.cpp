/*
 * Lists the ids of other processes whose executable name matches the program's name, with or
 * without an extension and ignoring letter case, and that run from the installation folder or from
 * a path that cannot be seen.
 */
#include "ApplicationProcesses.h"

#include "platform/Platform.h"

#include <QDir>
#include <QFileInfo>

namespace orv {

ApplicationProcesses::ApplicationProcesses(QString installFolder, QString nameWithoutExtension)
    : m_folder(QDir(installFolder).canonicalPath()), m_name(std::move(nameWithoutExtension)) {}

std::vector<qint64> ApplicationProcesses::running() const {
    std::vector<qint64> out;
    const qint64 self = platform::currentPid();
    for (const platform::ProcessInfo& p : platform::processes()) {
        // The calling process is skipped, so it never counts itself.
        if (p.pid == self)
            continue;
        const QString base = p.executable.isEmpty() ? p.name : QFileInfo(p.executable).fileName();
        // Named with or without an extension (orvanta, orvanta.bin), as Appname may be.
        const QString bare =
            QFileInfo(base).completeBaseName().isEmpty() ? base : QFileInfo(base).completeBaseName();
        // With m_name "orvanta", "Orvanta.bin" matches through bare but "orvanta-cli" matches
        // neither form.
        if (base.compare(m_name, Qt::CaseInsensitive) != 0 && bare.compare(m_name, Qt::CaseInsensitive) != 0)
            continue;
        // A process whose executable path is unknown is kept.
        if (!p.executable.isEmpty() && QFileInfo(p.executable).absolutePath() != m_folder)
            continue;
        out.push_back(p.pid);
    }
    return out;
}

} // namespace orv
