/*
 * Builds the printed name from first name, middle initial with a period, last name and suffix,
 * skipping blank parts.
 */
#include "DtrReport.h"

#include <QStringList>

namespace orv {

QString dtrFullName(const QString& first, const QString& middle, const QString& last, const QString& suffix) {
    QStringList parts;
    if (!first.trimmed().isEmpty())
        parts << first.trimmed();
    if (!middle.trimmed().isEmpty())
        parts << middle.trimmed().left(1) + QLatin1Char('.');
    if (!last.trimmed().isEmpty())
        parts << last.trimmed();
    const QString s = suffix.trimmed();
    if (s.startsWith(QLatin1Char(',')) && !parts.isEmpty())
        parts.last() += s; // a suffix kept as ", Jr." brings its own separator
    else if (!s.isEmpty())
        parts << s;
    // E.g. "Ana", "Reyes", "Cruz", ", Jr." gives "Ana R. Cruz, Jr."; suffix "III" gives "Ana R.
    // Cruz III".
    return parts.join(QLatin1Char(' '));
}

} // namespace orv
