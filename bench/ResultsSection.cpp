/*
 * Rewrites one benchmark's section of a Markdown results file, found by HTML comment markers built
 * from the name. The whole file is read, the section between the markers is replaced or appended,
 * and the file is truncated and rewritten as UTF-8.
 */
#include "ResultsSection.h"

#include <QFile>

#include <stdexcept>

namespace orv::bench {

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
    // The replaced span runs from the start of the begin marker through the last character of the
    // end marker, so text on either side, including the newline after the end marker, is kept.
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
