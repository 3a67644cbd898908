#pragma once

#include "PunchBatch.h"
#include "data/ConnectionSettings.h"
#include "registry/OfficeRegistry.h"

#include <QDateTime>
#include <QStringList>
#include <QTime>

#include <deque>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orv {

class DataCon;
class Terminal;

struct LiveCaptureOptions {
    QTime downloadAt{2, 0}; // the daily full download of every terminal
    int holdLimit = 100000; // punches held per terminal while the database is away
    // An announced punch waits at most this long for others to share its
    // statement (so a punch is in the database well within a second).
    std::chrono::milliseconds batchWindow{200};
    std::chrono::milliseconds keepAlive{10000};    // a quiet terminal is asked this often whether it is there
    std::chrono::milliseconds idleDeadline{30000}; // one that sends nothing this long is lost
    std::chrono::milliseconds firstRetry{1000};    // reconnects wait this long first, then twice as long...
    std::chrono::milliseconds maxRetry{30000};     // ... up to this
    // A full download that ran and failed (a punch the terminal holds
    // wrongly, say) is tried again with the same doubling but up to this:
    // every try locks the terminal's keypad while it reads the whole log.
    // Announced punches are stored meanwhile, and the log stays.
    std::chrono::milliseconds maxDownloadRetry{15 * 60 * 1000};
    std::chrono::milliseconds seenEvery{20000};    // how often each terminal_watch row is confirmed
    std::chrono::milliseconds refreshEvery{60000}; // how often the terminal rows are read again
    std::chrono::milliseconds stopGrace{10000};    // at stop, how long held punches wait for the database
};

// The watch service: keeps attendance_read current with every terminal.
//
// For each terminal row it first runs the ordinary download (lock, read,
// store, clear, unlock), then keeps a connection that asks the terminal to
// announce each punch as it is made, and stores every announced punch at
// once: punches of all terminals share one statement, written at most
// batchWindow after the first of them arrived, with the download's
// ON CONFLICT insert, so a punch stored from its announcement and read again
// by a later download is one row. The announcing connection never clears
// the terminal's log; only the full download does, once a day at downloadAt
// (and whenever the service starts). On every (re)connection the terminal's
// log is read once more (not cleared) after the registration, so a punch
// made while the connection was down, or between the download and the
// registration, is stored too.
//
// A terminal that goes away is reconnected with a back-off (firstRetry,
// doubled up to maxRetry). While the database is away, announced punches
// are held in memory, up to holdLimit per terminal, and written when it is
// back; past the limit the service takes no more from that terminal (whose
// punches stay in its own log for the next download) until the held ones are
// stored, and says so. The terminal rows are read again every refreshEvery:
// a terminal added is watched, one removed is let go. terminal_watch keeps
// each terminal's state for "Download Attendance".
//
// Everything the service does is told through log(), one line each (called
// from its threads, one at a time).
class LiveCapture {
public:
    using TerminalList = std::function<std::vector<TerminalAddress>(DataCon&)>;
    using Log = std::function<void(const QString& line)>;

    LiveCapture(ConnectionSettings settings, TerminalList terminals, LiveCaptureOptions options, Log log);
    ~LiveCapture();
    LiveCapture(const LiveCapture&) = delete;
    LiveCapture& operator=(const LiveCapture&) = delete;

    void start();
    // Stops watching: every terminal's connection is ended (a running full
    // download first finishes), then what is held is written, waiting up to
    // stopGrace for a database that is away. Returns how many punches could
    // not be stored (they are still in their terminals' logs).
    int stop();

    // One line per terminal: its state, counts and times.
    QStringList status() const;
    // The next time the full downloads run, after `now`.
    static QDateTime nextDownload(const QTime& at, const QDateTime& now);

private:
    struct Watcher;
    using Clock = std::chrono::steady_clock;
    void writerLoop();
    // Stores what is held (up to a statement's worth) and the terminal_watch
    // rows that changed; false when the database could not be reached.
    bool writeOnce(std::unique_ptr<DataCon>& db, bool allRows);
    void watch(Watcher& w);
    // One connection's life: connect, register, read the log once, then take
    // announced punches until it is lost, refused, or a download is due.
    void connectAndWatch(Watcher& w, Terminal& terminal, std::chrono::milliseconds& backoff);
    bool download(Watcher& w, Terminal& terminal);
    // Opens the next download's database connection; false, told and
    // retried later, when the database does not answer.
    bool downloadReachable(Watcher& w);
    // `ran`: the download itself failed (retried up to maxDownloadRetry);
    // otherwise its database connection could not be opened (maxRetry).
    void downloadFailed(Watcher& w, const QString& why, bool ran);
    void setState(Watcher& w, const QString& state, const QString& detail = {});
    // Hands a punch to the writer; false when the terminal holds its limit.
    bool offer(Watcher& w, const PunchBatch::Row& row);
    // Reads the terminal rows again: new ones are watched, gone ones let go.
    void refreshTerminals(DataCon& db);
    void addWatcher(const TerminalAddress& where);
    // Sleeps up to `span`, less when stopping or when the watcher is let go.
    void pause(Watcher& w, std::chrono::milliseconds span);
    bool leaving(const Watcher& w) const;
    void say(const QString& line) const;

    const ConnectionSettings m_settings;
    const TerminalList m_terminals;
    const LiveCaptureOptions m_options;
    const Log m_log;
    const QString m_watcherName; // host and process id, for terminal_watch

    mutable std::mutex m_logMutex;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;      // the writer's: punches or rows to write, or the stop
    std::condition_variable m_watchWake; // the watchers': held punches stored, or the stop
    std::vector<std::shared_ptr<Watcher>> m_watchers;
    std::vector<std::shared_ptr<Watcher>> m_gone; // let go, their threads still ending
    bool m_stopping = false;                      // watchers end
    bool m_draining = false; // every watcher ended: the writer writes what is left and ends
    bool m_databaseUp = true;
    bool m_rowsFailing = false; // the writer's own: terminal_watch refused the last rows
    int m_unstored = 0;
    std::thread m_writer;
};

} // namespace orv
