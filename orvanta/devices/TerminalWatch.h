#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace orv {

class DataCon;
class Transaction;

// What the watch service says about one terminal (a row of terminal_watch).
struct TerminalWatchRow {
    QString state;  // TerminalWatch::Watching, Connecting, ...
    QString detail; // why, for Connecting and Paused
    QDateTime stateSince;
    QDateTime lastEvent;    // invalid when no punch was announced yet
    QDateTime lastDownload; // invalid when the service has not downloaded it
    int quietSeconds = 0;   // since the service last wrote the row
};

// The one owner of terminal_watch: the watch service (LiveCapture) writes
// each terminal's row, "Download Attendance" reads it. A terminal is keyed as
// TerminalLock keys it: its address (trimmed, in lower case) and its port.
class TerminalWatch {
public:
    // The states of a row.
    static const QString Watching;    // announced punches are stored as they come
    static const QString Connecting;  // the terminal is out of reach; the service keeps trying
    static const QString Downloading; // the full download (log read, stored, cleared) runs
    static const QString Paused;      // too many punches wait for the database: none taken
    static const QString Stopped;     // the service stopped watching it

    // A row older than this (no word from the service) is not believed.
    static constexpr int StaleSeconds = 90;

    explicit TerminalWatch(DataCon& db) : m_db(db) {}

    // The row of the terminal at address:port; nullopt when the service has
    // none (or the database predates the table).
    std::optional<TerminalWatchRow> find(const QString& address, int port);
    // What the download frame says about the terminal: whether the service
    // watches it, so whether a download is needed.
    static QString describe(const std::optional<TerminalWatchRow>& row);

    // Whether the database has the table (one made before the watch service
    // lacks it until the statement of db/attendance.sql is run).
    static bool present(Transaction& t);
    // Writes the row of the terminal: its state (with since when), and the
    // times of its last stored announcement and last full download when
    // valid (else the stored ones stay). seen_at becomes now.
    static void write(Transaction& t, const QString& address, int port, const QString& state,
                      const QString& detail, const QDateTime& stateSince, const QDateTime& lastEvent,
                      const QDateTime& lastDownload, const QString& watcher);

private:
    DataCon& m_db;
};

} // namespace orv
