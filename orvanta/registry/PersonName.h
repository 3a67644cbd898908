#pragma once

#include <QString>

#include <optional>

namespace orv {

class QueryResult;

// A person's name as the personnel register keeps it (lname, fname, mname,
// suffixs), and the two ways every screen, command and report shows it.
// Blank parts are left out, so a middle name or suffix stored as an empty
// text leaves no stray ". " or blank behind.
struct PersonName {
    QString last;
    QString first;
    QString middle;
    QString suffix;

    // "Pedro R. Garcia Jr.": the name printed on the time record. A suffix
    // kept with its own comma (", Jr.") follows the last name directly.
    QString printed() const;
    // "Garcia, Pedro R. Jr.": lists, labels, progress lines and notes.
    QString listed() const;

    // From the columns lname, fname, mname, suffixs of a result row.
    static PersonName from(const QueryResult& rows, int row);
};

// A bio ID (the enrol number on the terminals) is a whole number: digits
// only, blanks at either end allowed, at most nine digits. nullopt otherwise.
std::optional<int> parseBioId(const QString& text);

// An employee id (the payroll system's) as typed on a command line or read
// back from a grid: a whole number above 0. Throws UserError naming the text.
int parseEmployeeId(const QString& text);

} // namespace orv
