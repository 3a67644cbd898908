#include "DtrGenerator.h"

#include "data/DataCon.h"
#include "data/Errors.h"

#include <QMap>

#include <algorithm>

namespace orv {

namespace {

// The month of the listed employees ($1 employee ids, $2 their bio IDs, both
// as integer arrays; $3 the first day of the month), written in one upsert.
// An employee may be listed under several bio IDs: the punches of all of them
// make the one month, and a new row takes the first listed bio ID.
//
// Punch modes, first matching rule wins: '1' check-in before 11:00, '2'
// check-out before 13:00, '3' check-in before 16:00, '4' check-out before
// 19:00 (mode words compared without letter case); anything else has no mode.
// Minutes late are taken on the punch's hour and minute (seconds dropped):
// 1 = punch - 08:00, 2 = 12:00 - punch, 3 = punch - 13:00, 4 = 17:00 - punch,
// each at least 0.
//
// The text before the marks (`base`): the holiday text (the weekday name when
// the holiday falls on a weekend), else the weekend name, else empty; a base
// that reads "--:--" or "absent" (any letter case) is cleared, as the marks
// own those words. An existing row then shows "Absent" when marked absent,
// else "--:--" when marked off, else the base. Times without a punch of
// their mode keep what is stored; `works` and `bioid` are written only on
// insert; `holidays` is 1 on a holiday and a stale 1 goes back to 0.
const QString MonthUpsert = QStringLiteral(R"SQL(
WITH listed AS (
    SELECT e.employeeid, e.bioid, e.ord
    FROM unnest($1::int[], $2::int[]) WITH ORDINALITY AS e(employeeid, bioid, ord)
),
emp AS (
    SELECT l.employeeid, l.bioid
    FROM listed l
    WHERE l.ord = (SELECT min(f.ord) FROM listed f WHERE f.employeeid = l.employeeid)
),
source AS (
    SELECT DISTINCT employeeid, bioid FROM listed
),
days AS (
    SELECT d::date AS day,
           CASE EXTRACT(ISODOW FROM d) WHEN 6 THEN 'Saturday' WHEN 7 THEN 'Sunday' ELSE '' END AS weekend,
           CASE WHEN EXTRACT(ISODOW FROM d) IN (6, 7) THEN 0 ELSE 1 END AS works
    FROM generate_series($3::date, $3::date + interval '1 month' - interval '1 day', interval '1 day') AS d
),
holiday AS (
    -- hol_date is unique: a day has one holiday at most
    SELECT hol_date AS day,
           CASE EXTRACT(ISODOW FROM hol_date) WHEN 6 THEN 'Saturday' WHEN 7 THEN 'Sunday'
                ELSE coalesce(hol_descrip, '') END AS shown
    FROM holidays
    WHERE hol_date >= $3::date AND hol_date < $3::date + interval '1 month'
),
punch AS (
    SELECT e.employeeid, a.att_date::date AS day, a.att_date,
           (EXTRACT(HOUR FROM a.att_date) * 60 + EXTRACT(MINUTE FROM a.att_date))::int AS minute,
           CASE WHEN a.check_mode ILIKE 'check-in' AND a.att_date::time < '11:00:00'::time THEN 1
                WHEN a.check_mode ILIKE 'check-out' AND a.att_date::time < '13:00:00'::time THEN 2
                WHEN a.check_mode ILIKE 'check-in' AND a.att_date::time < '16:00:00'::time THEN 3
                WHEN a.check_mode ILIKE 'check-out' AND a.att_date::time < '19:00:00'::time THEN 4
           END AS mode
    FROM source e
    JOIN attendance_read a ON a.bioid = e.bioid
    WHERE a.att_date >= $3::date AND a.att_date < $3::date + interval '1 month'
),
per_day AS (
    SELECT employeeid, day,
           max(att_date) FILTER (WHERE mode = 1) AS time1,
           max(att_date) FILTER (WHERE mode = 2) AS time2,
           max(att_date) FILTER (WHERE mode = 3) AS time3,
           max(att_date) FILTER (WHERE mode = 4) AS time4,
           sum(GREATEST(CASE mode WHEN 1 THEN minute - 480
                                  WHEN 2 THEN 720 - minute
                                  WHEN 3 THEN minute - 780
                                  WHEN 4 THEN 1020 - minute
                                  ELSE 0 END, 0))::int AS tardy
    FROM punch
    GROUP BY employeeid, day
),
fresh AS (
    SELECT e.employeeid, e.bioid, days.day, days.works,
           coalesce(h.shown, days.weekend) AS base,
           CASE WHEN h.day IS NULL THEN 0 ELSE 1 END AS holiday,
           p.time1, p.time2, p.time3, p.time4,
           coalesce(p.tardy, 0) AS tardy
    FROM emp e
    CROSS JOIN days
    LEFT JOIN holiday h ON h.day = days.day
    LEFT JOIN per_day p ON p.employeeid = e.employeeid AND p.day = days.day
)
INSERT INTO data_dtr AS d (employeeid, bioid, att_dates, display_dtr, works,
                           att_time1, att_time2, att_time3, att_time4, tardy, holidays)
SELECT employeeid, bioid, day,
       CASE WHEN base ILIKE '--:--' OR base ILIKE 'absent' THEN '' ELSE base END,
       works, time1, time2, time3, time4, tardy, holiday
FROM fresh
ON CONFLICT (employeeid, att_dates) DO UPDATE SET
    display_dtr = CASE WHEN d.absents = 1 THEN 'Absent'
                       WHEN d.att_off = 1 THEN '--:--'
                       ELSE EXCLUDED.display_dtr END,
    att_time1 = coalesce(EXCLUDED.att_time1, d.att_time1),
    att_time2 = coalesce(EXCLUDED.att_time2, d.att_time2),
    att_time3 = coalesce(EXCLUDED.att_time3, d.att_time3),
    att_time4 = coalesce(EXCLUDED.att_time4, d.att_time4),
    tardy = EXCLUDED.tardy + d.add_tardy,
    holidays = CASE WHEN EXCLUDED.holidays = 1 THEN 1
                    WHEN d.holidays = 1 THEN 0
                    ELSE d.holidays END
)SQL");

QString intArray(const std::vector<int>& values) {
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(values.size()));
    for (int v : values)
        parts << QString::number(v);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace

qint64 DtrGenerator::generateMonth(int employeeid, int bioid, const DtrMonth& month) {
    return generateChunk({DtrEmployee{employeeid, bioid, {}}}, month);
}

qint64 DtrGenerator::generateChunk(const std::vector<DtrEmployee>& chunk, const DtrMonth& month) {
    if (!month.isValid())
        throw UserError(QStringLiteral("Please select a month first."));
    if (chunk.empty())
        return 0;
    std::vector<int> employees, bioids;
    for (const DtrEmployee& e : chunk) {
        employees.push_back(e.employeeid);
        bioids.push_back(e.bioid);
    }
    return m_db.transaction([&](Transaction& t) {
        return t.execute(MonthUpsert,
                         SqlParams().add(intArray(employees)).add(intArray(bioids)).add(month.first()));
    });
}

DtrBatchResult DtrGenerator::generateMany(const std::vector<DtrEmployee>& employees, const DtrMonth& month,
                                          const Progress& progress, const std::function<bool()>& stop) {
    DtrBatchResult result;
    // An employee listed under several bio IDs is one month made of the
    // punches of all of them, so they go into the same statement, together.
    std::vector<std::vector<DtrEmployee>> people;
    QMap<int, size_t> position;
    for (const DtrEmployee& e : employees) {
        const auto it = position.constFind(e.employeeid);
        if (it == position.cend()) {
            position.insert(e.employeeid, people.size());
            people.push_back({e});
        } else {
            people[*it].push_back(e);
        }
    }
    for (const auto& ids : people)
        if (ids.size() > 1) {
            QStringList bioids;
            for (const DtrEmployee& e : ids)
                bioids << QString::number(e.bioid);
            result.notes << QStringLiteral("Employee %1 is registered under several bio IDs (%2); the "
                                           "punches of all of them were taken together.")
                                .arg(ids.front().employeeid)
                                .arg(bioids.join(QStringLiteral(", ")));
        }

    const int total = static_cast<int>(people.size());
    result.total = total;
    int done = 0;
    QList<QPair<QString, QStringList>> failures; // reason, who
    if (progress)
        progress(0, total);
    for (size_t start = 0; start < people.size(); start += BatchSize) {
        if (stop && stop()) {
            result.stopped = true;
            break;
        }
        const size_t end = std::min(people.size(), start + BatchSize);
        std::vector<DtrEmployee> chunk;
        for (size_t i = start; i < end; ++i)
            chunk.insert(chunk.end(), people[i].begin(), people[i].end());
        try {
            result.days += generateChunk(chunk, month);
            result.employees += static_cast<int>(end - start);
        } catch (const std::exception&) {
            const QString reason = errorText(std::current_exception());
            QStringList names;
            for (size_t i = start; i < end; ++i)
                names << (people[i].front().name.isEmpty()
                              ? QStringLiteral("employee %1").arg(people[i].front().employeeid)
                              : QStringLiteral("%1 (employee %2)")
                                    .arg(people[i].front().name)
                                    .arg(people[i].front().employeeid));
            result.failedEmployees += static_cast<int>(end - start);
            // The same reason again (the connection is gone): one list.
            if (failures.isEmpty() || failures.last().first != reason)
                failures.append({reason, {}});
            failures.last().second << names;
        }
        done += static_cast<int>(end - start);
        if (progress)
            progress(done, total);
    }
    for (const auto& [reason, who] : failures)
        result.failed << QStringLiteral("%1: %2").arg(who.join(QStringLiteral("; ")), reason);
    return result;
}

} // namespace orv
