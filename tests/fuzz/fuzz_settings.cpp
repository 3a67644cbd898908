// Any bytes as the settings file: every read takes them, and a write of one
// key keeps what the other keys read and reads back what was written.
#include "IniFile.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <unistd.h>

using namespace orv;

namespace {

QString scratchFile() {
    static const QString path = [] {
        // In memory where there is such a folder: every write of the file is synced to its disk.
        const QString folder =
            QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        QByteArray name = folder.toLocal8Bit() + "/orv-fuzz-settings-XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd >= 0)
            ::close(fd);
        return QString::fromLocal8Bit(name);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const QString path = scratchFile();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    IniFile ini(path);
    const QStringList sections{QStringLiteral("Sql_config"), QStringLiteral("upControl"),
                               QStringLiteral("Control")};
    QList<QPair<QString, QByteArray>> before;
    for (const QString& s : sections) {
        (void)ini.sectionExists(s);
        for (const QString& k : ini.keys(s)) {
            before.append({s + u'/' + k, ini.readBytes(s, k)});
            (void)ini.readInteger(s, k, 0);
            (void)ini.valueExists(s, k);
        }
    }
    // A key every program writes: it reads back, and no other key changes.
    ini.writeBytes(QStringLiteral("upControl"), QStringLiteral("versionup"), "7.5");
    if (ini.readBytes(QStringLiteral("upControl"), QStringLiteral("versionup")) != "7.5")
        std::abort();
    for (const auto& [name, value] : before) {
        const QString section = name.section(u'/', 0, 0);
        const QString key = name.section(u'/', 1);
        if (key.compare(QStringLiteral("versionup"), Qt::CaseInsensitive) == 0 &&
            section.compare(QStringLiteral("upControl"), Qt::CaseInsensitive) == 0)
            continue;
        if (ini.readBytes(section, key) != value)
            std::abort();
    }
    return 0;
}
