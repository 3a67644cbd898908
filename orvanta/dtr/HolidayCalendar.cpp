/*
 * Reads and changes the holidays table. add and remove each run their write and its audit entry in
 * one transaction, and return what happened instead of throwing for a taken date or a missing id.
 * list runs the Holidays statement for the month the form shows, and years gives the choices of
 * the form's year list.
 */
#include "HolidayCalendar.h"

#include "AuditLog.h"

#include "data/DataCon.h"
#include "data/Errors.h"

namespace orv {

const QString HolidayCalendar::Regular = QStringLiteral("Regular Holiday");
const QString HolidayCalendar::Special = QStringLiteral("Special Holiday");

const NamedQuery& HolidayCalendar::Holidays() {
    // Year and month are compared separately, so any day of a month selects the whole month:
    // 2024-03-17 lists every holiday of March 2024. The day comes back only as "dd, yyyy", and the
    // form rebuilds the full date from the month it listed.
    static const NamedQuery query(
        QStringLiteral("Holidays"),
        {QStringLiteral("SELECT "), QStringLiteral("\tto_char(hol_date, 'dd, yyyy') as hol_date, "),
         QStringLiteral("\thol_descrip,holidaysid"), QStringLiteral("FROM"),
         QStringLiteral(
             "\tholidays WHERE EXTRACT(year from hol_date::date) = EXTRACT(year from :value::date) and "
             "EXTRACT(month from hol_date::date) = EXTRACT(month from :value::date)"),
         QStringLiteral("\tORDER BY hol_date::date")});
    return query;
}

QList<int> HolidayCalendar::years(int currentYear) {
    // The current year and the next are added even when they have no holiday, and UNION drops
    // repeats: holidays in 2022 and 2024 with 2024 current give 2022, 2024, 2025.
    const QueryResult r = m_db.query(
        QStringLiteral("SELECT y FROM (SELECT DISTINCT extract(year from hol_date)::int AS y FROM holidays "
                       "UNION SELECT $1::int UNION SELECT $1::int + 1) AS years ORDER BY y"),
        SqlParams().add(currentYear));
    QList<int> out;
    for (int i = 0; i < r.rowCount(); ++i)
        out << r.toInt(i, QStringLiteral("y"));
    return out;
}

QueryResult HolidayCalendar::list(const QDate& month) {
    return Holidays().run(
        m_db, SqlParams().bind(QStringLiteral("value"), month.isValid() ? QVariant(month) : QVariant()));
}

HolidayCalendar::AddResult HolidayCalendar::add(const QDate& date, const QString& description) {
    const QString text = description.trimmed();
    if (!date.isValid())
        throw UserError(QStringLiteral("Please enter the holiday's date."));
    if (text.isEmpty())
        throw UserError(QStringLiteral("Please enter the holiday's description."));
    // The length is counted after trimming, so surrounding spaces do not count toward
    // DescriptionLength.
    if (text.size() > DescriptionLength)
        throw UserError(QStringLiteral("A holiday's description can be at most %1 characters long.")
                            .arg(DescriptionLength));
    return m_db.transaction([&](Transaction& t) {
        // ON CONFLICT on hol_date needs a unique key on that column in PostgreSQL; a second
        // holiday on a taken date inserts nothing, RETURNING gives no row, and that is reported as
        // DateTaken with no audit entry.
        const QueryResult inserted =
            t.query(QStringLiteral("INSERT INTO holidays (hol_date, hol_descrip) VALUES ($1, $2) "
                                   "ON CONFLICT (hol_date) DO NOTHING RETURNING holidaysid"),
                    SqlParams().add(date).add(text));
        if (inserted.empty())
            return AddResult::DateTaken;
        // A holiday belongs to no employee, so the employee of the entry is a null QVariant.
        AuditLog::record(t, m_userid, QVariant(), date, AuditLog::HolidayAdded, QString(), text);
        return AddResult::Added;
    });
}

bool HolidayCalendar::remove(qint64 holidaysid) {
    return m_db.transaction([&](Transaction& t) {
        // RETURNING hands back the deleted row's date and description for the audit entry; no row
        // means the id was already gone.
        const QueryResult removed = t.query(
            QStringLiteral(
                "DELETE FROM holidays WHERE holidaysid = $1 RETURNING to_char(hol_date, 'YYYY-MM-DD') AS "
                "hol_date, hol_descrip"),
            SqlParams().add(holidaysid));
        if (removed.empty())
            return false;
        AuditLog::record(
            t, m_userid, QVariant(),
            QDate::fromString(removed.text(0, QStringLiteral("hol_date")), QStringLiteral("yyyy-MM-dd")),
            AuditLog::HolidayDeleted, removed.text(0, QStringLiteral("hol_descrip")), QString());
        return true;
    });
}

} // namespace orv
