/*
 * Reads machine facts from Linux /proc files for benchmark reports, and rewrites one named section
 * of a Markdown results file. procValue scans a /proc file for the first line that starts with a
 * key and returns the trimmed text after that line's first colon. cpuModel and memoryGiB both
 * build on procValue.
 */
#include "BenchSupport.h"

#include <QFile>

#include <stdexcept>

namespace orv::bench {

namespace {

// The value after "key:" on the first line of a /proc file that starts with key.
QString procValue(const char* path, const QByteArray& key) {
    QFile f(QString::fromLatin1(path));
    // An unreadable file returns an empty string, the same as a missing key, so callers handle a
    // single "unknown" case.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return QString::fromUtf8(line.mid(line.indexOf(':') + 1)).simplified();
    return {};
}

} // namespace

QString cpuModel() {
    const QString model = procValue("/proc/cpuinfo", "model name");
    return model.isEmpty() ? QStringLiteral("unknown CPU") : model;
}

double memoryGiB() {
    // "MemTotal:       24626584 kB"
    return procValue("/proc/meminfo", "MemTotal").section(u' ', 0, 0).toDouble() / 1024 / 1024;
}

void writeResultsSection(const QString& path, const QString& name, const QString& section) {
    const QString begin = QStringLiteral("<!-- %1:begin -->").arg(name);
    const QString end = QStringLiteral("<!-- %1:end -->").arg(name);
    QString text;
    if (QFile in(path); in.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(in.readAll());
    if (text.isEmpty())
        text = QStringLiteral("# Benchmark results\n");
    const QString block = begin + u'\n' + section + end;
    const qsizetype b = text.indexOf(begin);
    const qsizetype e = text.indexOf(end);
    // The section is replaced only when the end marker follows the begin marker; otherwise the
    // block is appended.
    if (b >= 0 && e > b)
        text.replace(b, e + end.size() - b, block);
    else
        text += (text.endsWith(u'\n') ? QStringLiteral("\n") : QStringLiteral("\n\n")) + block + u'\n';
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text.toUtf8()) < 0)
        throw std::runtime_error(
            ("The results file " + path + " cannot be written: " + out.errorString()).toStdString());
}

} // namespace orv::bench
