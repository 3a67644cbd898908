/*
 * Reads and edits an INI-style settings file as raw bytes, changing only the lines an edit
 * touches. Every call loads the whole file and splits it into Line records that keep each original
 * line end. locate then finds the section and key, and writes patch the line list and store it
 * whole through QSaveFile. Names match case-insensitively and only the first section of a name is
 * searched. Values are Latin-1 bytes, read with blanks and one pair of matching outer quotes
 * stripped. A file that cannot be opened reads as empty, so writing creates it.
 */
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>
#include <stdexcept>
#include <vector>

namespace orv {

namespace {

// One line of the file: its text without the line end, and the line end itself
// ("\r\n" or "\n"; for the last line also "\r" or nothing).
struct Line {
    QByteArray text;
    QByteArray end;
    bool ended() const { return end.endsWith('\n'); }
};

// Example: "a\r\nb" gives {"a", "\r\n"} and {"b", ""}; a final "\n" adds no empty line, and empty
// content gives no lines. joinLines of the result rebuilds the input byte for byte.
std::vector<Line> splitLines(const QByteArray& content) {
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype lf = content.indexOf('\n', start);
        if (lf < 0) {
            // A file cut after the CR of its last line: that CR ends the line,
            // as it would with the LF, so the value read does not hold it.
            const qsizetype end = content.endsWith('\r') ? content.size() - 1 : content.size();
            lines.push_back({content.mid(start, end - start), content.mid(end)});
            break;
        }
        qsizetype textEnd = lf;
        // Only one CR right before the LF belongs to the line end; any earlier CR stays in the
        // text.
        if (textEnd > start && content.at(textEnd - 1) == '\r')
            --textEnd;
        lines.push_back({content.mid(start, textEnd - start), content.mid(textEnd, lf + 1 - textEnd)});
        start = lf + 1;
    }
    return lines;
}

QByteArray joinLines(const std::vector<Line>& lines) {
    QByteArray out;
    for (const Line& line : lines)
        out += line.text + line.end;
    return out;
}

// Only space and tab count, unlike QByteArray::trimmed, so a CR left in a line's text is kept.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArray trimBlanks(const QByteArray& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s.at(b)))
        ++b;
    while (e > b && isBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

bool sameName(const QByteArray& a, const QString& b) {
    // Names are widened as Latin-1, matching how keys and values are written.
    return QString::fromLatin1(a).compare(b, Qt::CaseInsensitive) == 0;
}

// "[name]" (blanks allowed around); returns the name.
std::optional<QByteArray> sectionName(const QByteArray& line) {
    const QByteArray t = trimBlanks(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    const qsizetype close = t.indexOf(']');
    if (close < 0)
        return std::nullopt;
    // Text after the first ']' is ignored: "[ main ] x" names main, and "[]" gives an empty name.
    return trimBlanks(t.mid(1, close - 1));
}

struct KeyLine {
    QByteArray key;
    QByteArray value;
};

std::optional<KeyLine> keyLine(const QByteArray& line) {
    const QByteArray t = trimBlanks(line);
    // Lines starting with ';' are comments.
    if (t.isEmpty() || t.front() == ';')
        return std::nullopt;
    const qsizetype eq = t.indexOf('=');
    // With no '=', or nothing before it, the line is not a key line.
    if (eq <= 0)
        return std::nullopt;
    QByteArray value = trimBlanks(t.mid(eq + 1));
    // One pair of matching outer quotes is removed: "\"a b\"" reads as a b, while a lone quote
    // character stays.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return KeyLine{trimBlanks(t.left(eq)), value};
}

// Where a key sits in the file: the line of the section header, the line of the
// key (if present) and the last non-blank line of the section.
struct Position {
    std::optional<size_t> section;
    std::optional<size_t> key;
    // Starts at the header, so new keys in an empty section go right after it.
    size_t lastContent = 0;
};

Position locate(const std::vector<Line>& lines, const QString& section, const QString& key) {
    Position pos;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i].text)) {
            if (inside)
                break; // only the first section of that name counts
            inside = sameName(*name, section);
            if (inside) {
                pos.section = i;
                pos.lastContent = i;
            }
            continue;
        }
        if (!inside)
            continue;
        if (!trimBlanks(lines[i].text).isEmpty())
            pos.lastContent = i;
        // A null key, as sectionExists passes, skips the search; only the first matching key line
        // is taken.
        if (!key.isNull() && !pos.key) {
            if (const auto kl = keyLine(lines[i].text); kl && sameName(kl->key, key))
                pos.key = i;
        }
    }
    return pos;
}

// New lines copy the file's first line end, so a CRLF file stays CRLF; a file with no ended line
// gets "\n".
QByteArray lineEndOf(const std::vector<Line>& lines) {
    for (const Line& line : lines)
        if (line.ended())
            return line.end;
    return "\n";
}

// Ends a line before a line is written after it. A text that ends in a CR of
// its own keeps it only before "\r\n": a lone LF would make the two one line end.
void closeLine(Line& line, const QByteArray& eol) {
    if (!line.ended())
        line.end = line.text.endsWith('\r') ? QByteArray("\r\n") : eol;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QString IniFile::findIn(const QString& folder, const QStringList& names) {
    for (const QString& name : names) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    // Gives an empty string when no name is a regular file in folder.
    return {};
}

bool IniFile::exists() const {
    return QFile::exists(m_path);
}

QByteArray IniFile::load() const {
    QFile file(m_path);
    // A missing or unreadable file reads as empty, so every lookup then falls back.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void IniFile::store(const QByteArray& content) const {
    QSaveFile file(m_path);
    // Nothing at m_path changes unless every byte was written and commit succeeded.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw std::runtime_error("The settings file " + m_path.toStdString() +
                                 " cannot be written: " + file.errorString().toStdString());
}

QByteArray IniFile::readBytes(const QString& section, const QString& key) const {
    const auto lines = splitLines(load());
    const Position pos = locate(lines, section, key);
    if (!pos.key)
        return {};
    // The located line already passed keyLine inside locate, so this optional is set.
    return keyLine(lines[*pos.key].text)->value;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const {
    const auto lines = splitLines(load());
    const Position pos = locate(lines, section, key);
    if (!pos.key)
        return fallback;
    return QString::fromLatin1(keyLine(lines[*pos.key].text)->value);
}

int IniFile::readInteger(const QString& section, const QString& key, int fallback) const {
    bool ok = false;
    const int value = readString(section, key).trimmed().toInt(&ok);
    // Any text toInt rejects, such as "4x", gives fallback.
    return ok ? value : fallback;
}

bool IniFile::valueExists(const QString& section, const QString& key) const {
    return locate(splitLines(load()), section, key).key.has_value();
}

bool IniFile::sectionExists(const QString& section) const {
    return locate(splitLines(load()), section, {}).section.has_value();
}

QStringList IniFile::keys(const QString& section) const {
    QStringList out;
    bool inside = false;
    for (const Line& line : splitLines(load())) {
        if (const auto name = sectionName(line.text)) {
            if (inside)
                break;
            inside = sameName(*name, section);
            continue;
        }
        // Every key line is listed in file order, duplicates included.
        if (inside)
            if (const auto kl = keyLine(line.text))
                out << QString::fromLatin1(kl->key);
    }
    return out;
}

void IniFile::writeBytes(const QString& section, const QString& key, const QByteArray& value) {
    // A line break in value would split the line and change the file's structure on the next read.
    if (value.contains('\n') || value.contains('\r'))
        throw std::invalid_argument("A settings value cannot span lines: [" + section.toStdString() + "] " +
                                    key.toStdString());
    auto lines = splitLines(load());
    const QByteArray eol = lineEndOf(lines);
    const Position pos = locate(lines, section, key);
    if (pos.key) {
        const QByteArray old = lines[*pos.key].text;
        const qsizetype eq = old.indexOf('=');
        // Everything up to the first '=' is kept, spacing included, and the old value goes with
        // its quotes: "  Name = \"old\"" becomes "  Name =new".
        lines[*pos.key].text = old.left(eq + 1) + value;
    } else if (pos.section) {
        // The key goes after the section's last non-blank line, so blank lines before the next
        // section stay after it.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(pos.lastContent + 1),
                     Line{key.toLatin1() + '=' + value, eol});
        // That line may have been the file's last one without a line end; closing it keeps the new
        // key from joining it.
        closeLine(lines[pos.lastContent], eol);
    } else {
        if (!lines.empty())
            closeLine(lines.back(), eol);
        // A blank line separates the new section unless the file is empty or already ends in one.
        if (!lines.empty() && !trimBlanks(lines.back().text).isEmpty())
            lines.push_back({{}, eol});
        lines.push_back({'[' + section.toLatin1() + ']', eol});
        lines.push_back({key.toLatin1() + '=' + value, eol});
    }
    store(joinLines(lines));
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    // toLatin1 turns characters outside Latin-1 into '?'.
    writeBytes(section, key, value.toLatin1());
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeBytes(section, key, QByteArray::number(value));
}

void IniFile::eraseKey(const QString& section, const QString& key) {
    auto lines = splitLines(load());
    const Position pos = locate(lines, section, key);
    // An absent key leaves the file untouched, not even rewritten.
    if (!pos.key)
        return;
    // Only the first matching line goes; a later duplicate is then what reads find.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*pos.key));
    store(joinLines(lines));
}

} // namespace orv
