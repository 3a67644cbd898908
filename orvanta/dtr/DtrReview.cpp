/*
 * Reads a generated month for a clerk and applies the clerk's corrections to it. search, days and
 * punches run the three grid statements, keep the raw result for the grid and turn each row into a
 * typed item for the buttons. toggleMark, setAddTardy and relabelPunch each lock the day's
 * data_dtr row with FOR UPDATE inside one transaction, check the stored day again, write, and
 * record the audit entry in that same transaction; when the stored day does not qualify they
 * return false having written nothing. The DtrDay refusal texts follow the same checks so the
 * screen can explain a refusal before anything is sent.
 */
#include "DtrReview.h"

#include "AuditLog.h"

#include "data/DataCon.h"
#include "data/Errors.h"

namespace orv {

QString DtrDay::postedText() {
    return QStringLiteral("This day was posted to payroll and can no longer be changed.");
}

// The checks run in a fixed order: a lock comes before everything else, then any stored time, then
// the shown text. A locked day that also has times therefore gets the posted text.
QString DtrDay::markRefusal(DayMark mark) const {
    const bool absent = mark == DayMark::Absent;
    if (locked)
        return postedText();
    if (hasAnyTime())
        return absent ? QStringLiteral("Only a day without any time can be marked absent.")
                      : QStringLiteral("Only a day without any time can be marked as a day off.");
    // An empty text lets the mark be set; text equal to the mark's own text lets the same press
    // remove it.
    if (shown.isEmpty() || shown == DtrReview::markText(mark))
        return {};
    // The other mark first has to be taken off with its own button.
    if (shown == DtrReview::markText(absent ? DayMark::Off : DayMark::Absent))
        return absent ? QStringLiteral("This day is marked as a day off. Press \"Off\" to remove that mark "
                                       "before marking it absent.")
                      : QStringLiteral("This day is marked absent. Press \"Absent\" to remove that mark "
                                       "before marking it as a day off.");
    // Any other text, such as a weekday name or a holiday, blocks both marks.
    return (absent ? QStringLiteral("A day showing \"%1\" cannot be marked absent.")
                   : QStringLiteral("A day showing \"%1\" cannot be marked as a day off."))
        .arg(shown);
}

// The same three conditions setAddTardy tests on the stored row, in the order lock, shown text,
// all four times.
QString DtrDay::minutesRefusal() const {
    if (locked)
        return postedText();
    if (!shown.isEmpty())
        return QStringLiteral("Minutes can be added only to a working day that shows no text; this day shows "
                              "\"%1\".")
            .arg(shown);
    if (hasAllTimes())
        return QStringLiteral(
            "This day has all four times. Minutes can be added only to a day that misses a time.");
    return {};
}

const NamedQuery& DtrReview::Searchdtrname() {
    // The month filter applies to both name matches. Punches are matched on
    // the register's numeric bio ID, so a register row whose bio ID is not a
    // number is simply not found. The month is a range of the punch dates'
    // index, probed per person found by name, so years of punches are not
    // read to find one month's.
    static const NamedQuery query(
        QStringLiteral("Searchdtrname"),
        {QStringLiteral("SELECT DISTINCT employeeid,bio_number AS bioid,lname,fname,mname,suffixs "),
         QStringLiteral("from bioemp_profile"),
         QStringLiteral(
             "WHERE (lname ilike :value or fname ilike :value) and EXISTS (SELECT 1 FROM "
             "attendance_read WHERE attendance_read.bioid = bioemp_profile.bio_number and att_date >= "
             "date_trunc('month', :date::timestamp) and att_date < date_trunc('month', "
             ":date::timestamp) + interval '1 month')")});
    return query;
}

// The four times come back as text; days only tests them for null, so their format matters only to
// the grid. The "WEEKEND" column carries display_dtr, whichever text stands in for the times.
const NamedQuery& DtrReview::DTR_Details() {
    static const NamedQuery query(
        QStringLiteral("DTR_Details"),
        {QStringLiteral("SELECT TO_CHAR(att_dates, 'FMMON DD, YYYY') as \"DAY\", "
                        "TO_CHAR(att_dates, 'yyyy-mm-dd') as dates, display_dtr as \"WEEKEND\", "),
         QStringLiteral(
             "to_char(att_time1, 'hh12:mi:ss AM') as \"AM-IN\", to_char(att_time2, 'hh12:mi:ss AM') "
             "as \"AM-OUT\", "),
         QStringLiteral(
             "to_char(att_time3, 'hh12:mi:ss AM') as \"PM-IN\", to_char(att_time4, 'hh12:mi:ss AM') "
             "as \"PM-OUT\", "),
         QStringLiteral("tardy as \"TARDY\", att_lock "), QStringLiteral("FROM data_dtr "),
         // The month as a range of the (employeeid, att_dates) key.
         QStringLiteral(
             "WHERE employeeid = :value and att_dates >= date_trunc('month', :dates::timestamp)::date "
             "and att_dates < (date_trunc('month', :dates::timestamp) + interval '1 month')::date"),
         QStringLiteral(" ORDER BY att_dates::date")});
    return query;
}

const NamedQuery& DtrReview::detailed_dtr() {
    // The day as a range of the (bioid, att_date) key.
    static const NamedQuery query(
        QStringLiteral("detailed_dtr"),
        {QStringLiteral("SELECT  to_char(att_date, 'hh:mi:ss am') as checks,att_readid,check_mode"),
         QStringLiteral("from attendance_read "),
         QStringLiteral("WHERE bioid = :value and att_date >= :dates::date and att_date < :dates::date + 1 "
                        "ORDER BY att_date ")});
    return query;
}

DtrRows<DtrSearchHit> DtrReview::search(const QString& typed, const DtrMonth& month) {
    DtrRows<DtrSearchHit> out;
    // An invalid month returns an empty result and runs no statement.
    if (!month.isValid())
        return out;
    // The typed text gets a trailing % so ilike matches last or first names beginning with it,
    // ignoring case: "ga" finds "Garcia" and "Gabriel".
    out.rows = Searchdtrname().run(m_db, SqlParams()
                                             .bind(QStringLiteral("value"), typed + QLatin1Char('%'))
                                             .bind(QStringLiteral("date"), month.first()));
    for (int i = 0; i < out.rows.rowCount(); ++i)
        out.items.push_back({out.rows.isNull(i, "employeeid")
                                 ? std::nullopt
                                 : std::optional<int>(out.rows.toInt(i, "employeeid")),
                             out.rows.toInt(i, "bioid"), PersonName::from(out.rows, i)});
    return out;
}

DtrRows<DtrDay> DtrReview::days(int employeeid, const DtrMonth& month) {
    DtrRows<DtrDay> out;
    out.rows = DTR_Details().run(
        m_db,
        SqlParams().bind(QStringLiteral("value"), employeeid).bind(QStringLiteral("dates"), month.first()));
    const QueryResult& r = out.rows;
    for (int i = 0; i < r.rowCount(); ++i) {
        DtrDay d;
        // The date is read from the "dates" column, which the statement formats as yyyy-mm-dd for
        // exactly this parse.
        d.date = QDate::fromString(r.text(i, "dates"), QStringLiteral("yyyy-MM-dd"));
        d.shown = r.text(i, "WEEKEND");
        // Each flag is true when that time is stored, in the order AM-IN, AM-OUT, PM-IN, PM-OUT
        // that hasAnyTime and hasAllTimes read.
        d.hasTime = {!r.isNull(i, "AM-IN"), !r.isNull(i, "AM-OUT"), !r.isNull(i, "PM-IN"),
                     !r.isNull(i, "PM-OUT")};
        d.locked = r.toInt(i, "att_lock") != 0;
        out.items.push_back(d);
    }
    return out;
}

DtrRows<DtrPunch> DtrReview::punches(int bioid, const QDate& day) {
    DtrRows<DtrPunch> out;
    out.rows = detailed_dtr().run(
        m_db, SqlParams()
                  .bind(QStringLiteral("value"), bioid)
                  .bind(QStringLiteral("dates"), day.isValid() ? QVariant(day) : QVariant()));
    for (int i = 0; i < out.rows.rowCount(); ++i)
        out.items.push_back({out.rows.toLongLong(i, "att_readid"), out.rows.text(i, "check_mode")});
    return out;
}

// Each step of the recursion seeks the first punch on or after the next year's start, so years
// without punches are skipped. With punches in 2021 and 2023 only: 2021, then the first punch from
// 2022-01-01 on is in 2023, then none from 2024 on gives null and the walk stops, giving "2021"
// and "2023".
QStringList DtrReview::yearsWithPunches() {
    // Walks the punch dates' index a year at a time instead of reading every punch.
    const QueryResult rows =
        m_db.query(QStringLiteral("WITH RECURSIVE y(start) AS ("
                                  " SELECT date_trunc('year', min(att_date)) FROM attendance_read"
                                  " UNION ALL"
                                  " SELECT (SELECT date_trunc('year', min(a.att_date)) FROM attendance_read a"
                                  "         WHERE a.att_date >= y.start + interval '1 year')"
                                  " FROM y WHERE y.start IS NOT NULL)"
                                  " SELECT to_char(start, 'yyyy') AS years FROM y WHERE start IS NOT NULL"));
    QStringList out;
    for (int i = 0; i < rows.rowCount(); ++i)
        out << rows.text(i, QStringLiteral("years"));
    out.sort(); // found in ascending order already; the sort is done here, not by the server
    return out;
}

QString DtrReview::markText(DayMark mark) {
    // markRefusal and toggleMark compare display_dtr with these texts, so they have to equal what
    // generation writes for an absent day and for a day off.
    return mark == DayMark::Absent ? QStringLiteral("Absent") : QStringLiteral("--:--");
}

bool DtrReview::toggleMark(DayMark mark, int employeeid, const QDate& day) {
    // The column comes from two fixed names, not from the caller, before it is put into the
    // statement text with arg.
    const QString column = mark == DayMark::Absent ? QStringLiteral("absents") : QStringLiteral("att_off");
    return m_db.transaction([&](Transaction& t) {
        // FOR UPDATE holds the row until the transaction ends, so a second change to the same day
        // waits, and the checks below see the value that is then overwritten.
        const QueryResult row = t.query(
            QStringLiteral(
                "SELECT att_lock, coalesce(display_dtr, '') AS shown, %1 AS flag, "
                "(att_time1 IS NULL AND att_time2 IS NULL AND att_time3 IS NULL AND att_time4 IS NULL)"
                "::int AS no_times FROM data_dtr WHERE employeeid = $1 AND att_dates = $2 FOR UPDATE")
                .arg(column),
            SqlParams().add(employeeid).add(day));
        // No row (the month was not generated for that day) or a locked day: nothing is written.
        if (row.empty() || row.toInt(0, QStringLiteral("att_lock")) != 0)
            return false;
        const QString shown = row.text(0, QStringLiteral("shown"));
        // The rule of DtrDay::markRefusal, applied to the stored row rather than to the grid's
        // copy, which may be older.
        if (row.toInt(0, QStringLiteral("no_times")) != 1 || (!shown.isEmpty() && shown != markText(mark)))
            return false;
        const int before = row.toInt(0, QStringLiteral("flag"));
        // Only a stored 1 becomes 0; any other value becomes 1.
        const int after = before == 1 ? 0 : 1;
        t.execute(QStringLiteral("UPDATE data_dtr SET %1 = $3 WHERE employeeid = $1 AND att_dates = $2")
                      .arg(column),
                  SqlParams().add(employeeid).add(day).add(after));
        // Before and after are stored as text, e.g. "0" and "1". The entry shares the transaction,
        // so a change that rolls back leaves no entry.
        AuditLog::record(t, m_userid, employeeid, day,
                         mark == DayMark::Absent ? AuditLog::Absent : AuditLog::Off, QString::number(before),
                         QString::number(after));
        return true;
    });
}

bool DtrReview::setAddTardy(int employeeid, const QDate& day, int minutes) {
    // Zero is accepted and clears the added minutes.
    if (minutes < 0)
        throw UserError(QStringLiteral("The minutes to add cannot be negative."));
    return m_db.transaction([&](Transaction& t) {
        // Minutes are added only to a working day that shows no text and
        // misses a time, as the grid offers it; the stored day decides.
        const QueryResult row = t.query(
            QStringLiteral(
                "SELECT att_lock, add_tardy, (coalesce(display_dtr, '') = '')::int AS no_text, "
                "(att_time1 IS NULL OR att_time2 IS NULL OR att_time3 IS NULL OR att_time4 IS NULL)"
                "::int AS time_missing FROM data_dtr WHERE employeeid = $1 AND att_dates = $2 FOR UPDATE"),
            SqlParams().add(employeeid).add(day));
        // Each condition arrives from SQL as 0 or 1; all three must be 1, matching
        // DtrDay::minutesRefusal.
        if (row.empty() || row.toInt(0, QStringLiteral("att_lock")) != 0 ||
            row.toInt(0, QStringLiteral("no_text")) != 1 || row.toInt(0, QStringLiteral("time_missing")) != 1)
            return false;
        const int before = row.toInt(0, QStringLiteral("add_tardy"));
        t.execute(
            QStringLiteral("UPDATE data_dtr SET add_tardy = $3 WHERE employeeid = $1 AND att_dates = $2"),
            SqlParams().add(employeeid).add(day).add(minutes));
        // An unchanged value is still written but not audited: saving 15 twice records one entry,
        // from the old value to 15.
        if (before != minutes)
            AuditLog::record(t, m_userid, employeeid, day, AuditLog::AddTardy, QString::number(before),
                             QString::number(minutes));
        return true;
    });
}

bool DtrReview::relabelPunch(int employeeid, const QDate& day, qint64 attReadId, const QString& checkMode) {
    // Only these two exact lowercase texts are accepted, checked before any transaction is opened.
    if (checkMode != QLatin1String("check-in") && checkMode != QLatin1String("check-out"))
        throw UserError(QStringLiteral("A punch can be re-labelled only as check-in or check-out."));
    return m_db.transaction([&](Transaction& t) {
        const QueryResult lock =
            t.query(QStringLiteral(
                        "SELECT att_lock FROM data_dtr WHERE employeeid = $1 AND att_dates = $2 FOR UPDATE"),
                    SqlParams().add(employeeid).add(day));
        // A day without a data_dtr row counts as unlocked: the punch is still re-labelled, and the
        // clearing below then touches no row.
        if (!lock.empty() && lock.toInt(0, QStringLiteral("att_lock")) != 0)
            return false;
        // The punch must lie on the day whose times are cleared: a punch of
        // another day would leave its own day's times stale.
        const QueryResult punch = t.query(
            QStringLiteral(
                "SELECT check_mode FROM attendance_read WHERE att_readid = $1 AND att_date::date = $2::date "
                "FOR UPDATE"),
            SqlParams().add(attReadId).add(day));
        if (punch.empty())
            return false;
        // Generation keeps the stored time of a mode that has no punch, so without clearing, a
        // time taken from the punch's old mode would stay on the day.
        t.execute(QStringLiteral("UPDATE data_dtr SET att_time1 = NULL, att_time2 = NULL, att_time3 = NULL, "
                                 "att_time4 = NULL WHERE employeeid = $1 AND att_dates = $2"),
                  SqlParams().add(employeeid).add(day));
        t.execute(QStringLiteral("UPDATE attendance_read SET check_mode = $2 WHERE att_readid = $1"),
                  SqlParams().add(attReadId).add(checkMode));
        // The punch's old mode, read under the lock, and the new one go to the audit trail.
        AuditLog::record(t, m_userid, employeeid, day, AuditLog::Relabel,
                         punch.text(0, QStringLiteral("check_mode")), checkMode);
        return true;
    });
}

// A PersonnelRegister is made over the same connection for each call.
DtrVerifier DtrReview::verifier(int employeeid) {
    return PersonnelRegister(m_db).verifier(employeeid);
}

void DtrReview::saveVerifier(int employeeid, const DtrVerifier& v) {
    // m_userid is handed on so the register can attribute the change.
    PersonnelRegister(m_db).saveVerifier(employeeid, v, m_userid);
}

} // namespace orv
