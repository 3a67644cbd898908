#pragma once

#include "DtrMonth.h"

#include <QString>

#include <functional>

namespace orv {

class DataCon;

// A month of punches as a terminal attendance file (".dat"), for the
// permanent employees' time keeping outside this system: one line per punch
// of a bio ID below 5000, by bio ID and then time:
//
//   bio ID right-aligned in 9 characters (always after at least one blank),
//   TAB, the time as yyyy-MM-dd hh:mm:ss, TAB, 1, TAB, 0 for a check-in (any
//   letter case) else 1, TAB, 1, TAB, 0, CR LF.
//
// The file is written beside its name and moved into place when complete:
// a failed export leaves no half file and keeps an older file of that name.
class PermanentExport {
public:
    // done punches of total written; runs on the exporting thread.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // Bio IDs from this one on are not exported.
    static constexpr int BioIdLimit = 5000;

    explicit PermanentExport(DataCon& db) : m_db(db) {}

    // Writes the month's punches to exactly path; returns how many. Throws
    // UserError when the file cannot be written.
    qint64 write(const DtrMonth& month, const QString& path, const Progress& progress = {});

private:
    DataCon& m_db;
};

} // namespace orv
