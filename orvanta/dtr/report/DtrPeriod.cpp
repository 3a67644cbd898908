/*
 * Turns a month and a mode into the dates a DTR prints, formats them as text, and maps mode list
 * positions and command-line words to DtrReportMode.
 */
#include "DtrPeriod.h"

namespace orv {

namespace {

// The database writes month names in English whatever the locale; so does the form.
const char* const MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

QString monthName(const QDate& d) {
    return QString::fromLatin1(MonthNames[d.month() - 1]);
}

} // namespace

QString DtrPeriod::text() const {
    // For SecondQuincena of February 2024 this gives "February 16 - 29, 2024"; the year comes from
    // last, which always shares first's month.
    return QStringLiteral("%1 %2 - %3, %4")
        .arg(monthName(first))
        .arg(first.day(), 2, 10, QLatin1Char('0'))
        .arg(last.day())
        .arg(last.year());
}

QString DtrPeriod::monthText() const {
    return QStringLiteral("%1 %2").arg(monthName(monthFirst)).arg(monthFirst.year());
}

DtrPeriod DtrPeriod::of(const QDate& month, DtrReportMode mode) {
    DtrPeriod p;
    // Any day of the month works: it is reduced to day 1 and the last day, so 2024-02-10 gives
    // 2024-02-01 and 2024-02-29.
    p.monthFirst = QDate(month.year(), month.month(), 1);
    p.monthLast = QDate(month.year(), month.month(), month.daysInMonth());
    switch (mode) {
    case DtrReportMode::Monthly:
        p.first = p.monthFirst;
        p.last = p.monthLast;
        break;
    case DtrReportMode::FirstQuincena:
        p.first = p.monthFirst;
        p.last = QDate(month.year(), month.month(), 15);
        break;
    case DtrReportMode::SecondQuincena:
        p.first = QDate(month.year(), month.month(), 16);
        p.last = p.monthLast;
        break;
    }
    return p;
}

QStringList dtrReportModeNames() {
    return {QStringLiteral("Monthly"), QStringLiteral("First Quincena"), QStringLiteral("Second Quincena")};
}

std::optional<DtrReportMode> dtrReportModeAt(int index) {
    // The cast relies on the enum values 0..2 matching the list positions.
    if (index < 0 || index > 2)
        return std::nullopt;
    return static_cast<DtrReportMode>(index);
}

std::optional<DtrReportMode> parseDtrReportMode(const QString& word) {
    // Words are trimmed and lowercased first, so " First Quincena " and "FIRST" both give
    // FirstQuincena.
    const QString w = word.trimmed().toLower();
    const QStringList names = dtrReportModeNames();
    const QStringList shortNames = {QStringLiteral("monthly"), QStringLiteral("first"),
                                    QStringLiteral("second")};
    for (int i = 0; i < 3; ++i) {
        if (w == shortNames.at(i) || w == names.at(i).toLower())
            return static_cast<DtrReportMode>(i);
    }
    return std::nullopt;
}

} // namespace orv
