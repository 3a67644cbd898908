/*
 * Runs a service that watches attendance terminals. Each device gets a thread that takes punches
 * the terminal announces, plus its log after each connect. One writer thread stores them in
 * batches and keeps each terminal's terminal_watch row current. Watchers pass punches through
 * their own held queues. Watcher's shared fields and the flags m_stopping, m_draining and
 * m_databaseUp are guarded by m_mutex: m_wake wakes the writer, m_watchWake wakes the watchers.
 * Each watcher also runs a full download at start and then daily. stop joins the watchers first,
 * then lets the writer drain held punches until stopGrace runs out.
 */
#include "LiveCapture.h"

#include "AttendanceDownloader.h"
#include "TerminalLock.h"
#include "TerminalWatch.h"
#include "ZkTerminal.h"
#include "data/DataCon.h"
#include "data/Errors.h"

#include <QHostInfo>
#include <QLocale>

#include <unistd.h>

namespace orv {

namespace {

// Rows one statement takes at most; more wait for the next one.
constexpr int kStatementRows = 20000;
// How long one wait for announced punches lasts, so a stop or a due download
// is noticed soon.
constexpr int kReadSliceMs = 250;
// How often a terminal's row takes the time of its last stored punch.
constexpr std::chrono::seconds kEventRowEvery{1};

// Example: a valid time from today prints as 14:05:09, one from another day as yyyy-MM-dd HH:mm,
// and an invalid one as never.
QString timeText(const QDateTime& t) {
    if (!t.isValid())
        return QStringLiteral("never");
    if (t.date() == QDate::currentDate())
        return t.toString(QStringLiteral("HH:mm:ss"));
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The English locale groups digits, so 20000 prints as 20,000 whatever the system locale is.
QString number(qint64 n) {
    return QLocale(QLocale::English).toString(n);
}

// connect throws when no connection can be made; every caller catches it.
std::unique_ptr<DataCon> openDatabase(const ConnectionSettings& settings) {
    auto db = std::make_unique<DataCon>(settings);
    // The service makes a new connection after every loss instead of the
    // program's one reconnect, so a loss waits here only briefly.
    db->setReconnectWindow(std::chrono::seconds(1));
    db->connect();
    return db;
}

// A database that does not answer is given up soon, so held punches and
// the stop do not wait for it long.
ConnectionSettings serviceSettings(ConnectionSettings s) {
    // Example: a configured 30 s timeout becomes 10 s, while 5 s stays 5 s.
    s.connectTimeoutSeconds = std::min(s.connectTimeoutSeconds, 10);
    s.applicationName = QStringLiteral("Orvanta watch");
    return s;
}

} // namespace

// There is one Watcher per distinct device key. Its thread runs watch and is joined by stop or,
// after it has left, by the writer.
struct LiveCapture::Watcher {
    TerminalAddress where;
    QString key;  // TerminalLock::keyText
    QString name; // office name and address, for the log
    std::thread thread;

    // Everything below is guarded by LiveCapture::m_mutex.
    bool leave = false; // the terminal row is gone
    // Punches taken but not yet stored, in arrival order. The writer removes from the front only
    // the ones it stored.
    std::deque<PunchBatch::Row> held;
    // Set when the first punch enters an empty queue and again after a partial store. The writer
    // stores held punches batchWindow after this time.
    Clock::time_point heldSince;
    // Set by offer at the limit. Cleared by connectAndWatch only after held is empty.
    bool refusing = false; // at the hold limit: takes no more punches
    QString state;
    QString detail;
    QDateTime stateSince;
    QDateTime lastEvent;
    QDateTime lastDownload;
    // Starts true, so the writer's first pass sends the row.
    bool rowChanged = true;
    std::chrono::steady_clock::time_point rowWritten{}; // when its row last went out
    bool eventUnwritten = false;                        // punches stored since, whose time the row lacks
    qint64 received = 0;
    qint64 stored = 0;
    int reconnects = 0;
    QDateTime nextDownload;
    QDateTime downloadRetry;
    std::chrono::milliseconds downloadBackoff{0};
    bool downloadDone = false;           // once since start
    // Opened by downloadReachable before the terminal connection is dropped. download takes it
    // over.
    std::unique_ptr<DataCon> downloadDb; // the next download's, opened by its watcher
};

// m_watcherName, the host name plus the process id, identifies this service in the rows it writes.
LiveCapture::LiveCapture(ConnectionSettings settings, TerminalList terminals, LiveCaptureOptions options,
                         Log log)
    : m_settings(serviceSettings(std::move(settings))), m_terminals(std::move(terminals)), m_options(options),
      m_log(std::move(log)),
      m_watcherName(QStringLiteral("%1 pid %2").arg(QHostInfo::localHostName()).arg(::getpid())) {}

LiveCapture::~LiveCapture() {
    stop();
}

// Example with at 02:00: at 01:30 the result is 02:00 today. At exactly 02:00 or later it is 02:00
// tomorrow, so a download that just finished is not due again at once.
QDateTime LiveCapture::nextDownload(const QTime& at, const QDateTime& now) {
    QDateTime next(now.date(), at);
    if (next <= now)
        next = next.addDays(1);
    return next;
}

// m_logMutex is separate from m_mutex, so say can be called while m_mutex is held, as
// refreshTerminals and downloadFailed do.
void LiveCapture::say(const QString& line) const {
    std::lock_guard lock(m_logMutex);
    if (m_log)
        m_log(line);
}

void LiveCapture::start() {
    // The terminal rows are read once here, so a settings or database fault
    // is told at once instead of in the log of a running service.
    std::unique_ptr<DataCon> db = openDatabase(m_settings);
    // An exception from reading the rows reaches the caller of start before any thread starts.
    const std::vector<TerminalAddress> terminals = m_terminals(*db);
    db.reset();
    {
        std::lock_guard lock(m_mutex);
        for (const TerminalAddress& t : terminals)
            addWatcher(t);
    }
    say(QStringLiteral("Watching %1 terminal(s); full download daily at %2.")
            .arg(terminals.size())
            .arg(m_options.downloadAt.toString(QStringLiteral("HH:mm"))));
    // The watchers start before the writer. Punches they offer first simply wait in held.
    m_writer = std::thread([this] { writerLoop(); });
}

// Under m_mutex.
void LiveCapture::addWatcher(const TerminalAddress& where) {
    const QString key = TerminalLock::keyText(where.address, where.port);
    for (const auto& w : m_watchers)
        if (w->key == key)
            return; // another office's row naming the same device
    auto w = std::make_shared<Watcher>();
    w->where = where;
    w->key = key;
    w->name = QStringLiteral("%1 (%2:%3)").arg(where.officeName, where.address.trimmed()).arg(where.port);
    w->state = TerminalWatch::Connecting;
    w->stateSince = QDateTime::currentDateTime();
    // The service downloads each terminal as it starts, then daily.
    w->nextDownload = QDateTime::currentDateTime();
    m_watchers.push_back(w);
    Watcher* raw = w.get();
    // The raw pointer stays valid because the shared_ptr remains in m_watchers or m_gone until the
    // thread is joined.
    w->thread = std::thread([this, raw] { watch(*raw); });
}

// Called by the writer after a successful write. Unknown keys get a watcher. Keys no longer listed
// get leave set, which ends that watcher's loop and its connection.
void LiveCapture::refreshTerminals(DataCon& db) {
    const std::vector<TerminalAddress> terminals = m_terminals(db);
    std::lock_guard lock(m_mutex);
    // Once stop has begun, no watcher is added, because stop has already copied the list it joins.
    if (m_stopping)
        return;
    for (const TerminalAddress& t : terminals) {
        const QString key = TerminalLock::keyText(t.address, t.port);
        bool known = false;
        for (const auto& w : m_watchers)
            known = known || w->key == key;
        if (!known) {
            say(QStringLiteral("%1: a new terminal row; watching it.").arg(t.officeName));
            addWatcher(t);
        }
    }
    // A vanished row is only flagged here. The writer moves the watcher to m_gone and keeps
    // storing its held punches before it is joined.
    for (const auto& w : m_watchers) {
        bool present = false;
        for (const TerminalAddress& t : terminals)
            present = present || TerminalLock::keyText(t.address, t.port) == w->key;
        if (!present && !w->leave) {
            say(QStringLiteral("%1: its terminal row is gone; no longer watched.").arg(w->name));
            w->leave = true;
        }
    }
    // Wakes paused and waiting watchers so a leave takes effect at once.
    m_watchWake.notify_all();
}

bool LiveCapture::leaving(const Watcher& w) const {
    std::lock_guard lock(m_mutex);
    return m_stopping || w.leave;
}

// Returns early on stop or leave, so a back-off wait never delays a stop.
void LiveCapture::pause(Watcher& w, std::chrono::milliseconds span) {
    std::unique_lock lock(m_mutex);
    m_watchWake.wait_for(lock, span, [&] { return m_stopping || w.leave; });
}

// An unchanged state and detail do nothing, so a repeated error neither resets stateSince nor
// sends the row again.
void LiveCapture::setState(Watcher& w, const QString& state, const QString& detail) {
    std::lock_guard lock(m_mutex);
    if (w.state == state && w.detail == detail)
        return;
    w.state = state;
    w.detail = detail;
    w.stateSince = QDateTime::currentDateTime();
    w.rowChanged = true;
    m_wake.notify_all();
}

// Returns false once the watcher is refusing. The caller then stops reading, and the rest stays in
// the terminal's log.
bool LiveCapture::offer(Watcher& w, const PunchBatch::Row& row) {
    std::unique_lock lock(m_mutex);
    if (w.refusing)
        return false;
    const auto full = [&] { return static_cast<int>(w.held.size()) >= m_options.holdLimit; };
    // While the database answers, the limit only means the writer is behind
    // (a long log read at once): the reading waits for it.
    while (full() && m_databaseUp && !m_stopping)
        m_watchWake.wait_for(lock, std::chrono::milliseconds(100));
    // A full queue gets here only when the database is down or a stop has begun. The watcher then
    // refuses instead of growing held past holdLimit.
    if (full()) {
        w.refusing = true;
        return false;
    }
    if (w.held.empty())
        w.heldSince = Clock::now();
    w.held.push_back(row);
    ++w.received;
    m_wake.notify_all();
    return true;
}

// Each pass runs a due full download if the database answers, then connects and watches. The watch
// returns on a loss, a due download, a pause or a leave.
void LiveCapture::watch(Watcher& w) {
    ZkTerminal terminal;
    terminal.setKeepAlive(static_cast<int>(m_options.keepAlive.count()),
                          static_cast<int>(m_options.idleDeadline.count()));
    // Kept across passes: connectAndWatch doubles it on each loss up to maxRetry and resets it
    // after a successful log read.
    std::chrono::milliseconds backoff = m_options.firstRetry;
    while (!leaving(w)) {
        bool due = false;
        {
            std::lock_guard lock(m_mutex);
            const QDateTime now = QDateTime::currentDateTime();
            // A failed download sets downloadRetry, which postpones the next try even after
            // nextDownload has passed.
            due = now >= w.nextDownload && (!w.downloadRetry.isValid() || now >= w.downloadRetry);
        }
        if (due && downloadReachable(w))
            download(w, terminal);
        if (leaving(w))
            break;
        connectAndWatch(w, terminal, backoff);
    }
    // The final Stopped state is what the writer waits for before joining a watcher that has gone.
    terminal.Disconnect();
    std::lock_guard lock(m_mutex);
    w.state = TerminalWatch::Stopped;
    w.detail.clear();
    w.stateSince = QDateTime::currentDateTime();
    w.rowChanged = true;
    m_wake.notify_all();
}

bool LiveCapture::download(Watcher& w, Terminal& terminal) {
    setState(w, TerminalWatch::Downloading);
    say(QStringLiteral("%1: full download (read, store, clear the log).").arg(w.name));
    try {
        // Uses the connection opened by downloadReachable when there is one, else opens a new one.
        // The move leaves downloadDb empty.
        std::unique_ptr<DataCon> db = std::move(w.downloadDb);
        if (!db)
            db = openDatabase(m_settings);
        const DownloadResult r = AttendanceDownloader(*db, terminal).run(w.where);
        // The terminal is disconnected after the download whether it succeeds or fails, so
        // connectAndWatch always starts from a fresh connect and event registration.
        terminal.Disconnect();
        say(QStringLiteral("%1: full download done: read %2, stored %3 new; the log was cleared.")
                .arg(w.name, number(r.read), number(r.stored)));
        std::lock_guard lock(m_mutex);
        w.lastDownload = QDateTime::currentDateTime();
        // The next run is the coming downloadAt after now, and the retry state is cleared.
        w.nextDownload = nextDownload(m_options.downloadAt, w.lastDownload);
        w.downloadRetry = {};
        w.downloadBackoff = std::chrono::milliseconds(0);
        w.downloadDone = true;
        w.rowChanged = true;
        return true;
    } catch (const std::exception&) {
        terminal.Disconnect();
        downloadFailed(w, errorText(std::current_exception()), true);
        return false;
    }
}

// ran tells whether the download itself failed (capped by maxDownloadRetry) or the database could
// not be reached (capped by maxRetry). Example with firstRetry 1 s and a cap of 8 s: the waits are
// 1, 2, 4, 8, 8 s.
void LiveCapture::downloadFailed(Watcher& w, const QString& why, bool ran) {
    std::lock_guard lock(m_mutex);
    const std::chrono::milliseconds cap = ran ? m_options.maxDownloadRetry : m_options.maxRetry;
    w.downloadBackoff =
        w.downloadBackoff.count() == 0 ? m_options.firstRetry : std::min(w.downloadBackoff * 2, cap);
    w.downloadRetry = QDateTime::currentDateTime().addMSecs(w.downloadBackoff.count());
    // Rounds up: a wait of 1500 ms is reported as 2 s.
    say(QStringLiteral("%1: full download failed (tried again in %2 s): %3")
            .arg(w.name)
            .arg((w.downloadBackoff.count() + 999) / 1000)
            .arg(why));
}

// Opening here first means a live watch is not dropped for a download that could store nothing.
bool LiveCapture::downloadReachable(Watcher& w) {
    try {
        w.downloadDb = openDatabase(m_settings);
        return true;
    } catch (const std::exception&) {
        downloadFailed(w,
                       QStringLiteral("the database cannot be reached; nothing was read or cleared. %1")
                           .arg(errorText(std::current_exception())),
                       false);
        return false;
    }
}

void LiveCapture::connectAndWatch(Watcher& w, Terminal& terminal, std::chrono::milliseconds& backoff) {
    const int machine = w.where.machineNumber;
    // lost drops the connection, counts a reconnect and waits the current backoff, cut short by
    // stop or leave. It then doubles backoff up to maxRetry.
    const auto lost = [&](const QString& why) {
        terminal.Disconnect();
        setState(w, TerminalWatch::Connecting, why);
        say(QStringLiteral("%1: %2 Trying again in %3 s.")
                .arg(w.name, why)
                .arg((backoff.count() + 999) / 1000));
        {
            std::lock_guard lock(m_mutex);
            ++w.reconnects;
        }
        pause(w, backoff);
        backoff = std::min(backoff * 2, m_options.maxRetry);
    };

    QString refusedWhy;
    // Returns false only when the hold limit refuses the punch. A punch that cannot become a row
    // is logged and skipped with true, so reading goes on.
    const auto take = [&](const TerminalPunch& p, bool announced) {
        QString why;
        const std::optional<PunchBatch::Row> row = PunchBatch::rowOf(p, &why);
        if (!row) {
            say(QStringLiteral("%1: a punch that cannot be stored (%2); it stays in the terminal's log.")
                    .arg(w.name, why));
            return true;
        }
        if (!offer(w, *row)) {
            // Only the first refusal sets the reason.
            if (refusedWhy.isEmpty())
                refusedWhy =
                    QStringLiteral("%1 punches wait for the database").arg(number(m_options.holdLimit));
            return false;
        }
        if (announced)
            say(QStringLiteral("%1: punch %2 %3 %4 %5")
                    .arg(w.name, p.enrollNumber, row->attDate, row->verifyMode, row->checkMode));
        return true;
    };

    if (!terminal.Connect_Net(w.where.address, w.where.port)) {
        lost(QStringLiteral("Unable to connect: %1").arg(terminal.lastError()));
        return;
    }
    if (!terminal.RegEvent(machine, EventMask::Attendance)) {
        lost(QStringLiteral("The terminal would not announce punches: %1").arg(terminal.lastError()));
        return;
    }
    // Punches made while no connection announced them (before this one, or
    // since the last full download) are in the log: read it, never clear it.
    int fromLog = 0;
    // The callback returns false at the first refused punch, which ends the log read there.
    const bool read = terminal.ReadGeneralLog(machine, nullptr, [&](const std::vector<TerminalPunch>& ps) {
        for (const TerminalPunch& p : ps) {
            if (!take(p, false))
                return false;
            ++fromLog;
        }
        return true;
    });
    // A read ended by a refusal is not a lost terminal; it goes on to the pause below.
    if (!read && refusedWhy.isEmpty()) {
        lost(QStringLiteral("Its log could not be read: %1").arg(terminal.lastError()));
        return;
    }
    if (refusedWhy.isEmpty()) {
        setState(w, TerminalWatch::Watching);
        say(QStringLiteral("%1: watching; %2 punch(es) in its log since the last full download.")
                .arg(w.name, number(fromLog)));
        // Reset only after connect, registration and log read all succeed, so a terminal that
        // drops at once keeps its growing back-off.
        backoff = m_options.firstRetry;
    }

    while (refusedWhy.isEmpty()) {
        // Each call waits at most kReadSliceMs, so stop, leave and a due download are checked
        // about four times a second. Refusal is seen through refusedWhy, not through take's return
        // value.
        const bool ok = terminal.ReadRTLog(
            machine, kReadSliceMs, [&](const TerminalPunch& p) { take(p, true); },
            [&](const QString& reason) { say(QStringLiteral("%1: %2").arg(w.name, reason)); });
        if (!refusedWhy.isEmpty())
            break;
        if (!ok) {
            lost(QStringLiteral("Lost the terminal: %1").arg(terminal.lastError()));
            return;
        }
        std::unique_lock lock(m_mutex);
        if (m_stopping || w.leave)
            return;
        const QDateTime now = QDateTime::currentDateTime();
        // This is the same due test as in watch. Returning disconnected lets watch's next pass run
        // the download. When the database is unreachable, downloadFailed sets a retry and watching
        // goes on.
        if (now >= w.nextDownload && (!w.downloadRetry.isValid() || now >= w.downloadRetry)) {
            lock.unlock();
            // The connection goes only when the download can run: its own
            // database connection is there.
            if (downloadReachable(w)) {
                terminal.Disconnect();
                return;
            }
        }
    }

    // At the hold limit: the terminal keeps the rest in its log until the
    // database has taken what is held.
    terminal.Disconnect();
    setState(w, TerminalWatch::Paused, refusedWhy);
    say(QStringLiteral("%1: paused: %2; the terminal keeps its further punches in its log until they are "
                       "stored, then it is read again.")
            .arg(w.name, refusedWhy));
    std::unique_lock lock(m_mutex);
    // Waits until the writer has stored everything held; it notifies m_watchWake after each store.
    // The next pass then reconnects and reads the log again, taking the refused punches.
    m_watchWake.wait(lock, [&] { return m_stopping || w.leave || w.held.empty(); });
    w.refusing = false;
}

// Returns false only when the connection or the punch transaction fails. A failed row write still
// counts as success.
bool LiveCapture::writeOnce(std::unique_ptr<DataCon>& db, bool allRows) {
    PunchBatch batch;
    std::vector<std::pair<std::shared_ptr<Watcher>, int>> taken;
    struct RowWrite {
        QString address, state, detail;
        int port;
        QDateTime since, lastEvent, lastDownload;
    };
    std::vector<RowWrite> rows;
    std::vector<std::shared_ptr<Watcher>> everyone;
    {
        // Copies up to kStatementRows punches, front first across the watchers, without removing
        // them, so a failed store loses none. Example: with 15,000 held by the first watcher and
        // 8,000 by the second, 15,000 and 5,000 are taken.
        std::lock_guard lock(m_mutex);
        everyone = m_watchers;
        everyone.insert(everyone.end(), m_gone.begin(), m_gone.end());
        for (const auto& w : everyone) {
            const int n = std::min<int>(static_cast<int>(w->held.size()), kStatementRows - batch.size());
            for (int i = 0; i < n; ++i)
                batch.add(w->held[static_cast<size_t>(i)]);
            if (n > 0)
                taken.emplace_back(w, n);
        }
    }
    // The same now becomes lastEvent for every watcher that stores in this pass.
    const QDateTime now = QDateTime::currentDateTime();
    const Clock::time_point startedAt = Clock::now();
    {
        std::lock_guard lock(m_mutex);
        for (const auto& w : everyone) {
            bool stores = false;
            for (const auto& t : taken)
                stores = stores || t.first == w;
            // The time of the last stored punch goes out at most once a second.
            const bool eventDue =
                (stores || w->eventUnwritten) && Clock::now() >= w->rowWritten + kEventRowEvery;
            // A row goes out when every row is due, when its state changed, or when its last-event
            // time is due.
            if (!(allRows || w->rowChanged || eventDue))
                continue;
            rows.push_back({w->where.address, w->state, w->detail, w->where.port, w->stateSince,
                            stores ? now : w->lastEvent, w->lastDownload});
            w->rowChanged = false;
            w->rowWritten = Clock::now();
            w->eventUnwritten = false;
        }
    }
    try {
        if (!db)
            db = openDatabase(m_settings);
        // All the taken punches are stored in one transaction.
        if (!batch.empty())
            db->transaction([&](Transaction& t) { batch.store(t); });
    } catch (const std::exception&) {
        // Dropping db forces a new connection on the next pass. m_databaseUp turning false makes
        // offer stop waiting and refuse at the limit, and the message is said only on the first
        // failure.
        db.reset();
        std::lock_guard lock(m_mutex);
        for (const auto& w : everyone)
            w->rowChanged = true;
        if (m_databaseUp) {
            m_databaseUp = false;
            qint64 held = 0;
            for (const auto& w : everyone)
                held += static_cast<qint64>(w->held.size());
            say(QStringLiteral("The database cannot be reached; punches are held until it is back (%1 now, "
                               "at most %2 per terminal). %3")
                    .arg(number(held), number(m_options.holdLimit), errorText(std::current_exception())));
        }
        return false;
    }
    // The rows on their own: a table the service may not write (or of
    // another shape) leaves the punches stored and says so once; the rows
    // are tried again with the next confirmation of every row.
    if (!rows.empty()) {
        try {
            db->transaction([&](Transaction& t) {
                if (TerminalWatch::present(t))
                    for (const RowWrite& r : rows)
                        TerminalWatch::write(t, r.address, r.port, r.state, r.detail, r.since, r.lastEvent,
                                             r.lastDownload, m_watcherName);
            });
            m_rowsFailing = false;
        } catch (const std::exception&) {
            if (!m_rowsFailing)
                say(QStringLiteral(
                        "The watch state of the terminals (table terminal_watch) could not be written; "
                        "the punches are stored, \"Download Attendance\" shows an older state. %1")
                        .arg(errorText(std::current_exception())));
            m_rowsFailing = true;
            db.reset(); // a lost connection is opened again for the next write
        }
    }
    std::lock_guard lock(m_mutex);
    qint64 written = 0;
    for (const auto& [w, n] : taken) {
        // Erases exactly the n copied punches. Punches offered meanwhile were appended behind
        // them, so the stored ones are still at the front.
        w->held.erase(w->held.begin(), w->held.begin() + n);
        w->stored += n;
        w->lastEvent = now;
        // If the row went out before this store began, it lacks the new lastEvent. eventUnwritten
        // makes the writer send it within kEventRowEvery.
        w->eventUnwritten = w->rowWritten < startedAt;
        written += n;
        if (!w->held.empty())
            w->heldSince = Clock::now();
    }
    if (!m_databaseUp) {
        m_databaseUp = true;
        say(QStringLiteral("The database is back; %1 held punch(es) stored.").arg(number(written)));
    }
    // Wakes watchers waiting in offer or paused for an empty queue.
    m_watchWake.notify_all();
    return true;
}

// Loops until stop sets m_draining, then keeps writing until nothing is held or stopGrace has
// passed.
void LiveCapture::writerLoop() {
    std::unique_ptr<DataCon> db;
    std::chrono::milliseconds backoff = m_options.firstRetry;
    Clock::time_point lastRows = Clock::now();
    Clock::time_point lastRefresh = Clock::now();
    Clock::time_point retryAt = Clock::now();
    Clock::time_point drainDeadline{};
    for (;;) {
        bool allRows = false;
        bool finishing = false;
        {
            std::unique_lock lock(m_mutex);
            // Waits for the first held punch to have waited batchWindow, a
            // changed row, the confirmation of the rows, or the end.
            const auto ready = [&]() -> std::optional<Clock::time_point> {
                std::optional<Clock::time_point> at;
                for (const auto& list : {&m_watchers, &m_gone})
                    for (const auto& w : *list) {
                        if (!w->held.empty()) {
                            const auto t = w->heldSince + m_options.batchWindow;
                            at = at ? std::min(*at, t) : t;
                        }
                        if (w->rowChanged)
                            at = at ? std::min(*at, Clock::now()) : Clock::now();
                        if (w->eventUnwritten) {
                            const auto t = w->rowWritten + kEventRowEvery;
                            at = at ? std::min(*at, t) : t;
                        }
                    }
                return at;
            };
            for (;;) {
                const Clock::time_point now = Clock::now();
                if (m_draining)
                    break;
                // Also wakes for the periodic send of every row (seenEvery) and for the terminal
                // refresh (refreshEvery).
                Clock::time_point until =
                    std::min(lastRows + m_options.seenEvery, lastRefresh + m_options.refreshEvery);
                if (const auto at = ready())
                    until = std::min(until, *at);
                // After a failed write the database is tried again no sooner than retryAt.
                until = std::max(until, retryAt);
                if (now >= until)
                    break;
                m_wake.wait_until(lock, until);
            }
            finishing = m_draining;
            // The grace period starts at the first pass that sees m_draining.
            if (finishing && drainDeadline == Clock::time_point{})
                drainDeadline = Clock::now() + m_options.stopGrace;
            // Example: with seenEvery 60 s and the last full send 61 s ago, this pass sends every
            // row.
            allRows = finishing || Clock::now() >= lastRows + m_options.seenEvery;
            // Threads of watchers let go that ended, with nothing held, go.
            for (auto it = m_gone.begin(); it != m_gone.end();) {
                // A gone watcher is joined only after its thread has set Stopped and every punch
                // it held is stored.
                if ((*it)->held.empty() && (*it)->thread.joinable() &&
                    (*it)->state == TerminalWatch::Stopped) {
                    (*it)->thread.join();
                    it = m_gone.erase(it);
                } else {
                    ++it;
                }
            }
            // Leaving watchers move to m_gone, which writeOnce still visits, so their held punches
            // are stored before they are dropped.
            for (auto it = m_watchers.begin(); it != m_watchers.end();) {
                if ((*it)->leave) {
                    m_gone.push_back(*it);
                    it = m_watchers.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // While draining, a pending retry is waited for, but never past the drain deadline.
        if (finishing && Clock::now() < retryAt)
            std::this_thread::sleep_until(std::min(retryAt, drainDeadline));
        const bool ok = writeOnce(db, allRows);
        if (ok) {
            backoff = m_options.firstRetry;
            retryAt = Clock::now();
            if (allRows)
                lastRows = Clock::now();
            // No refresh while finishing: refreshTerminals adds nothing once m_stopping is set.
            if (!finishing && Clock::now() >= lastRefresh + m_options.refreshEvery) {
                lastRefresh = Clock::now();
                try {
                    refreshTerminals(*db);
                } catch (const std::exception&) {
                    say(QStringLiteral("The terminal rows could not be read again: %1")
                            .arg(errorText(std::current_exception())));
                    // A failed refresh drops the connection, so the next write opens a new one.
                    db.reset();
                }
            }
        } else {
            // Example with firstRetry 1 s and maxRetry 30 s: the waits after failures are 1, 2, 4,
            // 8, 16 s and then 30 s.
            retryAt = Clock::now() + backoff;
            backoff = std::min(backoff * 2, m_options.maxRetry);
        }
        if (finishing) {
            std::lock_guard lock(m_mutex);
            qint64 held = 0;
            for (const auto& list : {&m_watchers, &m_gone})
                for (const auto& w : *list)
                    held += static_cast<qint64>(w->held.size());
            // Ends after a successful write that leaves nothing held, or at the deadline.
            // m_unstored records what was left for stop to report.
            if ((ok && held == 0) || Clock::now() >= drainDeadline) {
                m_unstored = static_cast<int>(held);
                return;
            }
        }
    }
}

// Runs once; a later call, such as the destructor's, returns the earlier count. Watchers are
// joined before m_draining is set, so no punch is offered once the writer's final drain has begun.
int LiveCapture::stop() {
    std::vector<std::shared_ptr<Watcher>> watchers;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return m_unstored;
        m_stopping = true;
        watchers = m_watchers;
        watchers.insert(watchers.end(), m_gone.begin(), m_gone.end());
        m_watchWake.notify_all();
    }
    // A watcher's thread is joined by whoever holds it: here, unless the
    // writer did already (it joins only under m_mutex, before m_draining).
    for (const auto& w : watchers) {
        std::thread t;
        {
            std::lock_guard lock(m_mutex);
            // Taking the thread out under m_mutex keeps the writer from joining the same thread at
            // the same time.
            t = std::move(w->thread);
        }
        if (t.joinable())
            t.join();
    }
    {
        std::lock_guard lock(m_mutex);
        m_draining = true;
        m_wake.notify_all();
    }
    if (m_writer.joinable())
        m_writer.join();
    if (m_unstored > 0)
        say(QStringLiteral("Stopped with %1 punch(es) not stored: the database did not come back in time; "
                           "they are still in their terminals' logs for the next download.")
                .arg(number(m_unstored)));
    else
        say(QStringLiteral("Stopped; every punch taken is stored."));
    return m_unstored;
}

// Lists only watched terminals, not those moved to m_gone.
QStringList LiveCapture::status() const {
    QStringList lines;
    std::lock_guard lock(m_mutex);
    for (const auto& w : m_watchers) {
        QString line = QStringLiteral("%1: %2 since %3").arg(w->name, w->state, timeText(w->stateSince));
        if (!w->detail.isEmpty())
            line += QStringLiteral(" (%1)").arg(w->detail);
        line += QStringLiteral("; %1 punch(es) taken, %2 stored, %3 held; last stored %4; last full download "
                               "%5, next %6; %7 reconnect(s)")
                    .arg(number(w->received), number(w->stored), number(static_cast<qint64>(w->held.size())),
                         timeText(w->lastEvent), timeText(w->lastDownload), timeText(w->nextDownload))
                    .arg(w->reconnects);
        lines << line;
    }
    if (!m_databaseUp)
        lines << QStringLiteral("The database cannot be reached; punches are held until it is back.");
    return lines;
}

} // namespace orv
