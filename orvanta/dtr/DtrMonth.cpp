/*
 * Builds and names calendar months, each held by its first day; a default-constructed or otherwise
 * invalid month gives an empty name, label and key. parse reads typed "YYYY-M" or "YYYY-MM" text
 * and throws UserError for anything else. fromName maps a year and a month name, and names
 * supplies the twelve names in calendar order, which both fromName and name index into.
 */
#include "DtrMonth.h"

#include "data/Errors.h"

#include <QRegularExpression>

namespace orv {

DtrMonth::DtrMonth(const QDate& anyDay) {
    // An invalid day leaves m_first null, so the month stays invalid.
    if (anyDay.isValid())
        m_first = QDate(anyDay.year(), anyDay.month(), 1);
}

DtrMonth DtrMonth::parse(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{1,2})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    // A month number such as 0 or 13 passes the pattern, but QDate then gives an invalid date, so
    // "2024-13" fails with the same error as malformed text.
    const QDate first = m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), 1) : QDate();
    if (!first.isValid())
        throw UserError(
            QStringLiteral("\"%1\" is not a month: write it as YYYY-MM, for example 2024-03.").arg(text));
    return DtrMonth(first);
}

DtrMonth DtrMonth::fromName(int year, const QString& name) {
    for (qsizetype i = 0; i < names().size(); ++i)
        if (names().at(i).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return DtrMonth(QDate(year, static_cast<int>(i) + 1, 1));
    return {};
}

const QStringList& DtrMonth::names() {
    static const QStringList list = {
        QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
        QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
        QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
        QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    return list;
}

QString DtrMonth::name() const {
    return isValid() ? names().at(month() - 1) : QString();
}

QString DtrMonth::label() const {
    return isValid() ? QStringLiteral("%1 %2").arg(name()).arg(year()) : QString();
}

QString DtrMonth::key() const {
    return isValid() ? m_first.toString(QStringLiteral("yyyy-MM")) : QString();
}

} // namespace orv
