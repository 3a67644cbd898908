#pragma once

#include "DtrMonth.h"

#include "data/NamedQuery.h"
#include "registry/PersonnelRegister.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace orv {

class DataCon;

// The marks a clerk toggles on a day.
enum class DayMark { Absent, Off };

// One row of the employee search: someone who punched in the month.
struct DtrSearchHit {
    std::optional<int> employeeid; // none: not linked to the payroll, no record can be made
    int bioid = 0;
    PersonName name;
};

// One day of a generated month as stored, and what a clerk may do with it.
struct DtrDay {
    QDate date;
    QString shown;                 // display_dtr: "Saturday", a holiday, "Absent", "--:--" or empty
    std::array<bool, 4> hasTime{}; // AM-IN, AM-OUT, PM-IN, PM-OUT stored
    bool locked = false;           // posted to payroll: never changed by hand

    bool hasAnyTime() const { return hasTime[0] || hasTime[1] || hasTime[2] || hasTime[3]; }
    bool hasAllTimes() const { return hasTime[0] && hasTime[1] && hasTime[2] && hasTime[3]; }
    // Absent and Off: only a day without any time that shows nothing or the
    // mark's own text (pressing again removes the mark).
    bool canMark(DayMark mark) const { return markRefusal(mark).isEmpty(); }
    // Minutes are added only to a day that shows no text and misses a time.
    bool takesMinutes() const { return minutesRefusal().isEmpty(); }
    // Why the mark cannot be set or removed on this day, in words for the
    // clerk; empty when it can.
    QString markRefusal(DayMark mark) const;
    // Why no minutes can be added to this day; empty when they can.
    QString minutesRefusal() const;
    static QString postedText(); // a locked day
};

// One punch of a day.
struct DtrPunch {
    qint64 id = 0; // att_readid
    QString checkMode;
    bool isCheckIn() const { return checkMode == QLatin1String("check-in"); }
};

// A grid's rows as the statement returned them, and the same rows typed.
template <class Row> struct DtrRows {
    QueryResult rows;
    std::vector<Row> items;
};

// The review of a generated month: the corrections a clerk makes to it. Each
// change is one transaction together with its audit entry. After a change
// that returns true the month must be generated again, which shows it.
// A locked day (posted to payroll) is never changed.
class DtrReview {
public:
    // userid: end_userid of the logged-in user (empty before a login), for the audit trail.
    DtrReview(DataCon& db, QString userid) : m_db(db), m_userid(std::move(userid)) {}

    // The years that have punches, ascending ("2023", "2024").
    QStringList yearsWithPunches();

    // Who punched in the month, by last or first name beginning with typed.
    DtrRows<DtrSearchHit> search(const QString& typed, const DtrMonth& month);
    // The days of an employee's generated month, in date order.
    DtrRows<DtrDay> days(int employeeid, const DtrMonth& month);
    // The punches of a bio ID on a day, in time order (none for an invalid day).
    DtrRows<DtrPunch> punches(int bioid, const QDate& day);

    // The statements of the DTR frame's three grids.
    static const NamedQuery& Searchdtrname();
    static const NamedQuery& DTR_Details();
    static const NamedQuery& detailed_dtr();

    // Absent and Off: a day can be marked only while it has no time at all
    // and shows either nothing or the mark's own text ("Absent", "--:--");
    // pressing again removes the mark. Returns false when the day does not
    // qualify (or has no row, or is locked): then nothing was written.
    bool toggleMark(DayMark mark, int employeeid, const QDate& day);
    static QString markText(DayMark mark);

    // Sets the minutes added by hand to a day (replacing, not adding to, an
    // earlier value). Only a day that shows no text and misses at least one
    // of its four times takes minutes; false for any other day, a missing or
    // a locked one: then nothing was written.
    bool setAddTardy(int employeeid, const QDate& day, int minutes);

    // Re-labels a punch as "check-in" or "check-out" and clears the day's four
    // times, so the next generation fills them from all the day's punches.
    // False for a locked day or a punch that no longer exists or does not
    // lie on that day.
    bool relabelPunch(int employeeid, const QDate& day, qint64 attReadId, const QString& checkMode);

    // The verifier printed on the employee's record (kept in the personnel register).
    DtrVerifier verifier(int employeeid);
    // Throws UserError when the employee is not in the personnel register.
    void saveVerifier(int employeeid, const DtrVerifier& verifier);

private:
    DataCon& m_db;
    QString m_userid;
};

} // namespace orv
