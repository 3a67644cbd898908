/*
 * Formats a PersonName in two orders and parses the two kinds of typed id. Both printed() and
 * listed() trim each part, drop parts that come out blank, shorten the middle name to its first
 * letter and a period, and then pass the text through withSuffix. parseBioId and parseEmployeeId
 * share wholeNumber, which accepts plain ASCII digits only; parseEmployeeId also refuses zero and
 * throws instead of returning nullopt.
 */
#include "PersonName.h"

#include "data/Errors.h"
#include "data/QueryResult.h"

#include <QRegularExpression>
#include <QStringList>

namespace orv {

namespace {

// Only the first character of the trimmed middle name is kept: "Reyes" gives "R.". A blank middle
// name gives an empty text, which the callers then drop.
QString initial(const QString& middle) {
    const QString m = middle.trimmed();
    return m.isEmpty() ? QString() : m.left(1) + QLatin1Char('.');
}

// Appends the suffix: after a blank, or directly when it brings its own comma.
QString withSuffix(QString text, const QString& suffix) {
    const QString s = suffix.trimmed();
    if (s.isEmpty())
        return text;
    // An empty text takes the suffix with no leading blank, so a name with only a suffix gives
    // "Jr." and not " Jr.".
    if (s.startsWith(QLatin1Char(',')) || text.isEmpty())
        return text + s;
    return text + QLatin1Char(' ') + s;
}

// The digit cap keeps toInt within int range, since nine digits reach at most 999999999. Signs,
// inner blanks and decimal points fail the pattern. "0" passes and gives 0.
std::optional<int> wholeNumber(const QString& text, int maxDigits) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > maxDigits || !digits.match(t).hasMatch())
        return std::nullopt;
    return t.toInt();
}

} // namespace

QString PersonName::printed() const {
    QStringList parts;
    for (const QString& p : {first.trimmed(), initial(middle), last.trimmed()})
        if (!p.isEmpty())
            parts << p;
    return withSuffix(parts.join(QLatin1Char(' ')), suffix);
}

// The ", " goes in only when there is both a last name and a given part. Last "" with first
// "Pedro" gives "Pedro", and last "Garcia" alone gives "Garcia".
QString PersonName::listed() const {
    QString text = last.trimmed();
    QStringList given;
    for (const QString& p : {first.trimmed(), initial(middle)})
        if (!p.isEmpty())
            given << p;
    if (!given.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + given.join(QLatin1Char(' '));
    return withSuffix(text, suffix);
}

PersonName PersonName::from(const QueryResult& rows, int row) {
    return {rows.text(row, QStringLiteral("lname")), rows.text(row, QStringLiteral("fname")),
            rows.text(row, QStringLiteral("mname")), rows.text(row, QStringLiteral("suffixs"))};
}

std::optional<int> parseBioId(const QString& text) {
    return wholeNumber(text, 9);
}

// "0" and "000" pass wholeNumber as 0 but are refused here by the above-zero test.
int parseEmployeeId(const QString& text) {
    const std::optional<int> id = wholeNumber(text, 9);
    if (!id || *id <= 0)
        throw UserError(QStringLiteral("\"%1\" is not an employee id: an employee id is a whole number.")
                            .arg(text.trimmed()));
    return *id;
}

} // namespace orv
