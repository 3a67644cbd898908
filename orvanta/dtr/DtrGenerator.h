#pragma once

#include "DtrMonth.h"

#include "registry/PersonnelRegister.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace orv {

class DataCon;

// Someone whose month can be generated: the payroll employee id that keys the
// time record and the bio ID whose punches fill it (PersonnelRegister finds them).
using DtrEmployee = EnrolledEmployee;

struct DtrBatchResult {
    int employees = 0;    // employee months generated
    int total = 0;        // employee months asked for
    qint64 days = 0;      // day rows written
    QStringList notes;    // who was left out or needed care, and why
    bool stopped = false; // ended early on request; the months written stay
    // Employee months not generated (their statement failed; each month is
    // all or nothing, so those months are as they were), and why.
    int failedEmployees = 0;
    QStringList failed;
};

// Turns punches into the daily time record of a month.
//
// For every day of the month the employee's row is created or refreshed: the
// four times by mode (check-in before 11:00 = AM-IN, check-out before 13:00 =
// AM-OUT, check-in before 16:00 = PM-IN, check-out before 19:00 = PM-OUT; the
// latest punch of a mode wins; a day without a punch of a mode keeps the time
// stored before), the minutes late or under (hours and minutes only, negatives
// as 0, summed over the day, plus the minutes added by hand), the holiday mark,
// and the text shown instead of times: "Absent" over "--:--" over the holiday
// text over the weekend name. A holiday on a weekend shows the weekday name.
// `works` is set when a row is created and left alone afterwards; absences,
// days off, added minutes and locks are read, never written.
//
// A month is one statement in one transaction, for one employee or many.
class DtrGenerator {
public:
    using Progress = std::function<void(int done, int total)>;

    explicit DtrGenerator(DataCon& db) : m_db(db) {}

    // One employee's month; returns the number of day rows written.
    qint64 generateMonth(int employeeid, int bioid, const DtrMonth& month);
    qint64 generateMonth(const DtrEmployee& employee, const DtrMonth& month) {
        return generateMonth(employee.employeeid, employee.bioid, month);
    }

    // Generates the month of every listed employee, several employees per
    // statement and transaction. A statement that fails leaves its months as
    // they were; the others are still generated, and the result names the
    // employees whose month was not. An employee listed under several bio IDs gets
    // one month from the punches of all of them (a new row takes the first
    // listed bio ID). progress counts employees and runs on the calling thread.
    // stop is asked before each statement; when it answers true the run ends
    // there (each statement is its own transaction, so the months already
    // written are whole).
    DtrBatchResult generateMany(const std::vector<DtrEmployee>& employees, const DtrMonth& month,
                                const Progress& progress = {}, const std::function<bool()>& stop = {});

    // How many employees share one statement in generateMany.
    static constexpr int BatchSize = 50;

private:
    qint64 generateChunk(const std::vector<DtrEmployee>& chunk, const DtrMonth& month);

    DataCon& m_db;
};

} // namespace orv
