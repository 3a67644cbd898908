/*
 * Turns a statement that uses :name parameters into the server's $n form and converts the bound
 * QVariants to text values, with nullopt standing for NULL. scanParameters finds each :name while
 * skipping quoted text, line comments and :: casts. prepare uses it to number the names by first
 * appearance. parameterNames uses it to list the names. Named and positional values cannot be
 * mixed, names match without regard to letter case, and a bound name the statement never uses
 * throws.
 */
#include "SqlParams.h"

#include <algorithm>
#include <stdexcept>

namespace orv {

namespace {

// A name must start with a letter or underscore, so ":1" or ": x" is left as plain text.
bool isNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isNamePart(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Walks the statement and calls onName(name, begin, end) for each :name.
template <class OnName> void scanParameters(const QString& sql, OnName&& onName) {
    // The callback gets the name without its colon, plus the colon's index and the index just past
    // the name's last character.
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        // Two quotes in a row inside quoted text count as one escaped quote, so 'it''s :x' yields
        // no parameter. Without a closing quote, the scan runs to the end of the text.
        if (c == u'\'' || c == u'"') { // literal or quoted identifier; doubled quotes stay inside
            ++i;
            while (i < n) {
                if (sql.at(i) == c) {
                    if (i + 1 < n && sql.at(i + 1) == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // Steps past the closing quote; after an unclosed quote, i goes past n and the outer
            // loop ends.
            ++i;
            continue;
        }
        // The newline is not consumed here, so the next pass steps over it as an ordinary
        // character.
        if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') { // line comment
            while (i < n && sql.at(i) != u'\n')
                ++i;
            continue;
        }
        if (c == u':') {
            // Skipping both colons keeps "amount::int" from being read as a parameter named int.
            if (i + 1 < n && sql.at(i + 1) == u':') { // cast
                i += 2;
                continue;
            }
            if (i + 1 < n && isNameStart(sql.at(i + 1))) {
                qsizetype e = i + 1;
                while (e < n && isNamePart(sql.at(e)))
                    ++e;
                // Hands over the text between begin and end. In ":from AND", name is "from", begin
                // is 0 and end is 5.
                onName(sql.mid(i + 1, e - i - 1), i, e);
                i = e;
                continue;
            }
        }
        ++i;
    }
}

} // namespace

// Binding a name again in any letter case replaces the value but keeps the first spelling, so
// bind("X",1) then bind("x",2) leaves one entry "X" = 2.
SqlParams& SqlParams::bind(const QString& name, const QVariant& value) {
    for (auto& [n, v] : m_named)
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            v = value;
            return *this;
        }
    m_named.emplace_back(name, value);
    return *this;
}

SqlParams& SqlParams::add(const QVariant& value) {
    m_positional.push_back(value);
    return *this;
}

std::optional<QVariant> SqlParams::named(const QString& name) const {
    for (const auto& [n, v] : m_named)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

// An invalid or null QVariant becomes nullopt, which the statement receives as SQL NULL.
std::optional<std::string> SqlParams::toText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
    case QMetaType::Bool:
        return value.toBool() ? "true" : "false";
    // Hex form with a \x prefix and lowercase digits: the bytes 0x01 0xAB travel as \x01ab.
    case QMetaType::QByteArray: {
        // bytea hex form
        return "\\x" + value.toByteArray().toHex().toStdString();
    }
    default:
        return value.toString().toStdString();
    }
}

// Handles two forms. With positional values, the text goes through unchanged and the values are
// taken in order. Otherwise each :name is rewritten to $n, where n is its place among the distinct
// names. With no values at all, the named path runs and every :name becomes NULL.
SqlParams::Prepared SqlParams::prepare(const QString& sql) const {
    Prepared out;
    if (!m_positional.empty()) {
        if (!m_named.empty())
            throw std::invalid_argument("A statement takes either named or positional values, not both.");
        out.sql = sql.toStdString();
        for (const QVariant& v : m_positional)
            out.values.push_back(toText(v));
        return out;
    }
    std::vector<QString> order;
    QString text;
    qsizetype copied = 0;
    // A repeated name reuses its number. "a = :x AND b = :y OR c = :X" becomes "a = $1 AND b = $2
    // OR c = $1", with order holding x and y.
    scanParameters(sql, [&](const QString& name, qsizetype begin, qsizetype end) {
        size_t index = 0;
        while (index < order.size() && order[index].compare(name, Qt::CaseInsensitive) != 0)
            ++index;
        if (index == order.size())
            order.push_back(name);
        // Copies the text between the previous parameter and this one, then the $n.
        text += sql.mid(copied, begin - copied) + QLatin1Char('$') + QString::number(index + 1);
        copied = end;
    });
    // Appends the text after the last parameter; with no parameters, this is the whole statement.
    text += sql.mid(copied);
    // A value bound under a name the statement does not use is a mistake
    // (a misspelt name would otherwise run the statement with NULL).
    for (const auto& [name, value] : m_named) {
        const bool used = std::any_of(order.begin(), order.end(), [&](const QString& n) {
            return n.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!used)
            throw std::invalid_argument(
                QStringLiteral("A value is bound to :%1, which the statement does not use.")
                    .arg(name)
                    .toStdString());
    }
    out.sql = text.toStdString();
    for (const QString& name : order) {
        const auto value = named(name);
        // Values follow the order vector, so $1 gets the value bound to the first-seen name,
        // matched case-insensitively.
        out.values.push_back(value ? toText(*value) : std::nullopt); // unset parameters are NULL
    }
    return out;
}

// Uses the same scan as prepare, so its names and their order match the $n numbering prepare would
// produce.
std::vector<QString> parameterNames(const QString& sql) {
    std::vector<QString> names;
    scanParameters(sql, [&](const QString& name, qsizetype, qsizetype) {
        for (const QString& n : names)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return;
        names.push_back(name);
    });
    return names;
}

} // namespace orv
