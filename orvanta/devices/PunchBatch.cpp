/*
 * Collects attendance rows as four parallel string lists, one per column, and stores a whole batch
 * with a single INSERT that unnests four bound PostgreSQL array literals. rowOf turns a terminal
 * punch into a row, or gives nullopt with a reason when the enrol number is not a number or the
 * date and time are impossible. add appends the row's fields, with the text fields already quoted
 * as array elements. store sends the batch within the caller's transaction. add and clear always
 * touch all four lists together, so the lists stay the same length.
 */
#include "PunchBatch.h"

#include "AttendanceDownloader.h"
#include "Terminal.h"
#include "data/DataCon.h"

#include <QDate>
#include <QTime>

namespace orv {

namespace {

// unnest walks the four arrays side by side, so element i of each array becomes one row. ON
// CONFLICT skips a row whose (bioid, att_date) is already stored, so the reported row count covers
// only new rows.
const QString kInsertBatch =
    QStringLiteral("INSERT INTO attendance_read(bioid,att_date,check_mode,verify_mode) "
                   "SELECT * FROM unnest($1::integer[], $2::timestamp[], $3::varchar[], $4::text[]) "
                   "ON CONFLICT (bioid, att_date) DO NOTHING");

// An element of a PostgreSQL array literal, quoted.
QString arrayElement(const QString& text) {
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again; a"b becomes "a\"b". Unquoted, a comma or brace in the text would split or end
    // the element.
    QString out = text;
    out.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + out + u'"';
}

// Wraps elements that are already formatted, e.g. {1,2} or {"a","b"}; an empty list gives {},
// though store never sends one.
QString literal(const QStringList& elements) {
    return u'{' + elements.join(u',') + u'}';
}

} // namespace

// QChar::isDigit also accepts digits of other scripts, so the ASCII test keeps only 0 to 9. " 0042
// " gives 42; "-5" and "12a" give nullopt. A value above the int maximum, or one too long for
// qlonglong (ok is false), is rejected.
std::optional<int> PunchBatch::bioIdOf(const QString& enrollNumber) {
    const QString t = enrollNumber.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (QChar c : t)
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    if (!ok || v > 2147483647LL)
        return std::nullopt;
    return static_cast<int>(v);
}

// QDate and QTime are invalid for out-of-range fields, e.g. February 30 or hour 24.
bool PunchBatch::validTime(const TerminalPunch& p) {
    return QDate(p.year, p.month, p.day).isValid() && QTime(p.hour, p.minute, p.second).isValid();
}

// The date text is built before the checks so that the impossible-time reason can quote it; reason
// may be null.
std::optional<PunchBatch::Row> PunchBatch::rowOf(const TerminalPunch& p, QString* reason) {
    const QString date =
        AttendanceDownloader::attDateText(p.year, p.month, p.day, p.hour, p.minute, p.second);
    const std::optional<int> bioid = bioIdOf(p.enrollNumber);
    if (!bioid) {
        if (reason)
            *reason = QStringLiteral("its enrol number \"%1\" is not a number").arg(p.enrollNumber);
        return std::nullopt;
    }
    if (!validTime(p)) {
        if (reason)
            *reason = QStringLiteral("its time %1 is impossible").arg(date);
        return std::nullopt;
    }
    return Row{*bioid, date, AttendanceDownloader::checkWord(p.inOutMode),
               AttendanceDownloader::verifyWord(p.verifyMode)};
}

void PunchBatch::add(const Row& row) {
    // Bio IDs are integers and go unquoted; the three text columns are quoted by arrayElement.
    m_bioids << QString::number(row.bioid);
    m_dates << arrayElement(row.attDate);
    m_checks << arrayElement(row.checkMode);
    m_verifies << arrayElement(row.verifyMode);
}

void PunchBatch::clear() {
    m_bioids.clear();
    m_dates.clear();
    m_checks.clear();
    m_verifies.clear();
}

qint64 PunchBatch::store(Transaction& t) const {
    // An empty batch returns 0 without a statement; otherwise the insert commits or rolls back
    // together with the rest of t.
    if (empty())
        return 0;
    return t.execute(kInsertBatch, SqlParams()
                                       .add(literal(m_bioids))
                                       .add(literal(m_dates))
                                       .add(literal(m_checks))
                                       .add(literal(m_verifies)));
}

} // namespace orv
