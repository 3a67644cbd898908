#include "PermanentExport.h"

#include "data/DataCon.h"
#include "data/Errors.h"

#include <QDate>
#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <charconv>

namespace orv {

namespace {

struct Punch {
    int bioid = 0;
    qint64 seconds = 0; // since 1970-01-01 00:00, of the stored time (no time zone)
    bool checkIn = false;
};

// Writes value with at least width digits, left-padded with zeros, at out;
// returns the end.
char* putDigits(char* out, qint64 value, int width) {
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 20);
    for (int i = n; i < width; ++i)
        *out++ = '0';
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

// One line: the bio ID right-aligned in 9 (after at least one blank), the
// time as "yyyy-MM-dd hh:mm:ss", the check mode's fields.
void append(QByteArray& out, const Punch& p) {
    char line[64];
    char id[20];
    const int idLength = static_cast<int>(putDigits(id, p.bioid, 1) - id);
    char* at = line;
    for (int i = std::max(1, 9 - idLength); i > 0; --i)
        *at++ = ' ';
    at = std::copy(id, id + idLength, at);
    *at++ = '\t';
    const qint64 days = p.seconds >= 0 ? p.seconds / 86400 : -((-p.seconds + 86399) / 86400);
    const qint64 ofDay = p.seconds - days * 86400;
    const QDate date = QDate::fromJulianDay(2440588 + days); // 2440588: 1970-01-01
    at = putDigits(at, date.year(), 4);
    *at++ = '-';
    at = putDigits(at, date.month(), 2);
    *at++ = '-';
    at = putDigits(at, date.day(), 2);
    *at++ = ' ';
    at = putDigits(at, ofDay / 3600, 2);
    *at++ = ':';
    at = putDigits(at, ofDay / 60 % 60, 2);
    *at++ = ':';
    at = putDigits(at, ofDay % 60, 2);
    out.append(line, at - line);
    out.append(p.checkIn ? QByteArrayView("\t1\t0\t1\t0\r\n") : QByteArrayView("\t1\t1\t1\t0\r\n"));
}

} // namespace

qint64 PermanentExport::write(const DtrMonth& month, const QString& path, const Progress& progress) {
    if (!month.isValid())
        throw UserError(QStringLiteral("Please select a year and a month first."));
    // Unordered from the server (sorting is switched off for its planner);
    // put in order of bio ID and time here. The time comes as a number and
    // the check mode as stored: the server's text formatting and case-blind
    // match cost more than the read itself on a month of a large office.
    const QueryResult rows = m_db.query(
        QStringLiteral(
            "SELECT bioid, date_part('epoch', att_date)::bigint AS seconds, check_mode "
            "FROM attendance_read WHERE att_date >= $1::date AND att_date < $2::date AND bioid < $3"),
        SqlParams().add(month.first()).add(month.nextFirst()).add(BioIdLimit));
    const int total = rows.rowCount();
    const int bioCol = rows.requireColumn(QStringLiteral("bioid"));
    const int secondsCol = rows.requireColumn(QStringLiteral("seconds"));
    const int modeCol = rows.requireColumn(QStringLiteral("check_mode"));
    std::vector<Punch> punches(static_cast<size_t>(total));
    const auto number = [](QByteArrayView text) {
        qint64 value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    };
    for (int i = 0; i < total; ++i) {
        Punch& p = punches[static_cast<size_t>(i)];
        p.bioid = static_cast<int>(number(rows.raw(i, bioCol)));
        p.seconds = number(rows.raw(i, secondsCol));
        const QByteArrayView mode = rows.raw(i, modeCol);
        p.checkIn = mode.size() == 8 && qstrnicmp(mode.data(), "check-in", 8) == 0;
    }
    std::sort(punches.begin(), punches.end(), [](const Punch& a, const Punch& b) {
        return a.bioid != b.bioid ? a.bioid < b.bioid : a.seconds < b.seconds;
    });

    const QString shown = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw UserError(QStringLiteral("Cannot write %1: %2").arg(shown, file.errorString()));
    if (progress)
        progress(0, total);
    QByteArray buffer;
    buffer.reserve(1 << 17);
    const int step = std::max(1, total / 100);
    for (int n = 0; n < total; ++n) {
        append(buffer, punches[static_cast<size_t>(n)]);
        if (buffer.size() >= (1 << 16)) {
            if (file.write(buffer) != buffer.size())
                throw UserError(QStringLiteral("Cannot write %1: %2").arg(shown, file.errorString()));
            buffer.clear();
        }
        if (progress && ((n + 1) % step == 0 || n + 1 == total))
            progress(n + 1, total);
    }
    if (!buffer.isEmpty() && file.write(buffer) != buffer.size())
        throw UserError(QStringLiteral("Cannot write %1: %2").arg(shown, file.errorString()));
    if (!file.commit())
        throw UserError(QStringLiteral("Cannot write %1: %2").arg(shown, file.errorString()));
    return total;
}

} // namespace orv
