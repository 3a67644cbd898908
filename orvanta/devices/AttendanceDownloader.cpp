/*
 * Downloads the punch log of one attendance terminal, stores it in the database, and only then
 * clears the terminal's log and sets its clock. Three steps must succeed before reading starts:
 * taking a lock across workstations, connecting to the terminal, and disabling the terminal.
 * ReadGeneralLog calls back into started and take on the calling thread. take checks each punch
 * and packs valid ones into batches. A second thread pops the batches from a bounded BatchQueue
 * and writes each one in its own transaction. Clearing and setting the clock follow only after the
 * storer has finished without error, no punch was rejected, and the database lock is still held.
 * Every exit after the terminal was disabled tries to enable it again.
 */
#include "AttendanceDownloader.h"

#include "PunchBatch.h"
#include "Terminal.h"
#include "TerminalLock.h"
#include "data/DataCon.h"
#include "data/Errors.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace orv {

namespace {

// Handed to TerminalLock together with the address, port and wait time.
const QString BusyMessage = QStringLiteral("This terminal is being downloaded at another workstation.");

// The punches of one batch and their log lines.
struct Batch {
    PunchBatch rows;
    QStringList lines;
    int size() const { return rows.size(); }
};

// Batches waiting to be stored: the reader pushes, the storer pops. push()
// waits while the queue is full and answers false once storing has failed.
class BatchQueue {
public:
    // push blocks once this many batches are waiting, so at most capacity batches queue up besides
    // the one being stored and the one being filled.
    explicit BatchQueue(size_t capacity) : m_capacity(capacity) {}

    bool push(Batch batch) {
        std::unique_lock lock(m_mutex);
        // fail() also releases a producer blocked on a full queue, so the reader cannot hang after
        // the storer has stopped.
        m_changed.wait(lock, [&] { return m_failed || m_batches.size() < m_capacity; });
        if (m_failed)
            return false;
        m_batches.push_back(std::move(batch));
        // Wakes the storer waiting in pop; pop's notify likewise wakes a reader waiting in push.
        m_changed.notify_all();
        return true;
    }
    // The next batch; nullopt once closed and empty, or after a failure.
    std::optional<Batch> pop() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failed || m_closed || !m_batches.empty(); });
        // After a failure, batches still queued are dropped. After close without failure, they are
        // handed out until the queue is empty.
        if (m_failed || m_batches.empty())
            return std::nullopt;
        Batch b = std::move(m_batches.front());
        m_batches.pop_front();
        m_changed.notify_all();
        return b;
    }
    void close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }
    // Called only by the storer after an error; push then answers false and pop answers nullopt.
    void fail() {
        std::lock_guard lock(m_mutex);
        m_failed = true;
        m_changed.notify_all();
    }

private:
    size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_batches;
    bool m_closed = false;
    bool m_failed = false;
};

} // namespace

AttendanceDownloader::AttendanceDownloader(DataCon& db, Terminal& terminal)
    : m_db(db), m_terminal(terminal) {}

// Unknown codes come back as their digits, so code 7 gives "7".
QString AttendanceDownloader::verifyWord(int code) {
    switch (code) {
    case 0:
        return QStringLiteral("password");
    case 1:
        return QStringLiteral("finger");
    case 2:
        return QStringLiteral("card");
    case 3:
        return QStringLiteral("face");
    default:
        return QString::number(code); // includes "4" and "5"
    }
}

QString AttendanceDownloader::checkWord(int code) {
    switch (code) {
    case 0:
        return QStringLiteral("check-in");
    case 1:
        return QStringLiteral("check-out");
    case 2:
        return QStringLiteral("break-out");
    case 3:
        return QStringLiteral("break-in");
    case 4:
        return QStringLiteral("overtime-in");
    case 5:
        return QStringLiteral("overtime-out");
    default:
        return QString::number(code);
    }
}

// Pads month, day, hour, minute and second to two digits, so month 3 becomes "03". The result is
// always "Y-MM-DD HH:MM:SS".
QString AttendanceDownloader::attDateText(int year, int month, int day, int hour, int minute, int second) {
    return QString::asprintf("%d-%.2d-%.2d %.2d:%.2d:%.2d", year, month, day, hour, minute, second);
}

QString AttendanceDownloader::logLine(int count, const QString& enrollNumber, const QString& attDate,
                                      const QString& verify, const QString& mode) {
    // Splits the date and time by position: the first ten characters and everything from index 11
    // on. The split assumes the four-digit-year layout of attDateText.
    return QString::number(count) + QStringLiteral(". ") + QStringLiteral("Id_num :  ") + enrollNumber +
           QStringLiteral("  | Date :  ") + attDate.left(10) + QStringLiteral("  | Time : ") +
           attDate.mid(11) + QStringLiteral(" | Verification Mode : ") + verify +
           QStringLiteral("  | Mode : ") + mode;
}

// Its wording states that the log was cleared and the clock set, so it fits only a result from a
// run that completed.
QString AttendanceDownloader::summaryLine(const DownloadResult& r) {
    return QStringLiteral(
               "Read %1, stored %2, already present %3; the terminal's log was cleared and its clock "
               "set.")
        .arg(r.read)
        .arg(r.stored)
        .arg(r.alreadyPresent);
}

// Returns counts: read is the punches accepted from the terminal, stored is the rows inserted, and
// alreadyPresent is the accepted rows the store did not insert. It throws UserError whenever a
// step fails, and the message says whether anything was cleared.
DownloadResult AttendanceDownloader::run(const TerminalAddress& where, const DownloadProgress& progress) {
    // The progress calls come from the reading and the storing thread; the
    // caller gets them one at a time.
    std::mutex progressMutex;
    // Both the reader and the storer report through progress, so every callback goes through
    // progressMutex.
    const auto status = [&](const QString& text) {
        std::lock_guard lock(progressMutex);
        if (progress.status)
            progress.status(text);
    };
    // Messages name the office when one is given and fall back to the network address.
    const QString device = where.officeName.isEmpty() ? where.address : where.officeName;
    const int machine = where.machineNumber;
    DownloadResult result;

    // TerminalLock is a local, so it lives until run returns or throws.
    status(QStringLiteral("Please wait.."));
    // One workstation at a time on a terminal, for the whole road: a second
    // one would otherwise clear what was punched after the first unlocked.
    TerminalLock terminalLock(m_db.settings(), where.address, where.port, m_lockWait, BusyMessage, [&] {
        status(QStringLiteral("Waiting for the download of this terminal at another workstation.."));
    });
    // Failures here throw before the try block, so no unlock is attempted: the device has not been
    // disabled yet.
    if (!m_terminal.Connect_Net(where.address, where.port))
        throw UserError(
            QStringLiteral("Unable to connect on %1 device. %2").arg(device, m_terminal.lastError()));
    if (!m_terminal.EnableDevice(machine, false))
        throw UserError(
            QStringLiteral("The %1 device could not be locked for the download; nothing was read or "
                           "cleared. %2")
                .arg(device, m_terminal.lastError()));

    // Unlocks the terminal; after a lost connection, through a new one.
    const auto unlock = [&]() -> bool {
        // If enabling fails, for example because the terminal connection dropped, it reconnects
        // once and tries again.
        if (m_terminal.EnableDevice(machine, true))
            return true;
        return m_terminal.Connect_Net(where.address, where.port) && m_terminal.EnableDevice(machine, true);
    };

    try {
        // Batches are stored on a thread of their own while the terminal
        // still sends the rest of its log; a few wait at most, so memory
        // stays flat however long the log.
        BatchQueue queue(3);
        // Written only by the storer thread and read after join, which orders the write before the
        // read.
        std::exception_ptr storeError;
        int storedPunches = 0;
        // Each batch is stored in its own transaction, so a failed batch rolls back alone and the
        // batches stored before it stay.
        std::thread storer([&] {
            try {
                while (std::optional<Batch> batch = queue.pop()) {
                    qint64 inserted = 0;
                    try {
                        // store returns the number of rows inserted. A batch of 50 with 47
                        // inserted adds 47 to stored and 3 to alreadyPresent.
                        inserted = m_db.transaction([&](Transaction& t) { return batch->rows.store(t); });
                    } catch (const std::exception&) {
                        // Any database error is rewrapped with the device name; the outer catch
                        // keeps it and fails the queue.
                        throw UserError(
                            QStringLiteral("The punches of the %1 device could not be stored; nothing was "
                                           "cleared from the device. %2")
                                .arg(device, errorText(std::current_exception())));
                    }
                    result.stored += static_cast<int>(inserted);
                    result.alreadyPresent += batch->size() - static_cast<int>(inserted);
                    storedPunches += batch->size();
                    // storedPunches counts every punch handled so far, inserted or not, and is
                    // sent with each batch's log lines.
                    std::lock_guard lock(progressMutex);
                    if (progress.lines)
                        progress.lines(batch->lines, storedPunches);
                }
            } catch (...) {
                // Saving the exception and failing the queue lets the reader stop pushing; the
                // reading thread rethrows it later.
                storeError = std::current_exception();
                queue.fail();
            }
        });
        // Whatever happens below, the storer ends before this scope does.
        struct JoinOnExit {
            BatchQueue& queue;
            std::thread& thread;
            // Runs only when an exception skipped finishStoring. Closing first lets pop return, so
            // join cannot block forever. A joinable std::thread destroyed without join would call
            // std::terminate. Being declared after storer, this object is destroyed before it.
            ~JoinOnExit() {
                if (thread.joinable()) {
                    queue.close();
                    thread.join();
                }
            }
        } joinOnExit{queue, storer};
        // The normal end: no more batches, wait for the storer, then rethrow its error, if any.
        const auto finishStoring = [&] {
            queue.close();
            storer.join();
            if (storeError)
                std::rethrow_exception(storeError);
        };

        // Zero until started runs; punches read before that are reported as "of 0".
        int total = 0;
        Batch batch;
        std::optional<UserError> badPunch;
        // When the terminal reports no punches, no status or started callback is sent.
        const auto started = [&](int count) {
            total = count;
            if (total > 0) {
                status(QStringLiteral("Total attendance to download : ") + QString::number(total));
                std::lock_guard lock(progressMutex);
                if (progress.started)
                    progress.started(total);
            }
        };
        // Returning false goes back to ReadGeneralLog; a bad punch is kept in badPunch instead of
        // thrown, so the batches already queued are still stored first.
        const auto take = [&](const std::vector<TerminalPunch>& punches) -> bool {
            for (const TerminalPunch& p : punches) {
                // count is the one-based number of this punch. result.read grows only after a
                // punch passes both checks, so it counts accepted punches.
                const int count = result.read + 1;
                const std::optional<int> bioid = PunchBatch::bioIdOf(p.enrollNumber);
                if (!bioid) {
                    badPunch = UserError(
                        QStringLiteral("The %1 device holds a punch whose enrol number \"%2\" is not a "
                                       "number (punch %3 of %4). Nothing was cleared from the device; "
                                       "correct that user on the device and download again.")
                            .arg(device, p.enrollNumber)
                            .arg(count)
                            .arg(total));
                    return false;
                }
                const QString date = attDateText(p.year, p.month, p.day, p.hour, p.minute, p.second);
                if (!PunchBatch::validTime(p)) {
                    badPunch = UserError(
                        QStringLiteral("The %1 device holds a punch of enrol number %2 with the impossible "
                                       "time %3 (punch %4 of %5). Nothing was cleared from the device.")
                            .arg(device, p.enrollNumber, date)
                            .arg(count)
                            .arg(total));
                    return false;
                }
                result.read = count;
                const QString verifyText = verifyWord(p.verifyMode);
                const QString checkText = checkWord(p.inOutMode);
                batch.rows.add({*bioid, date, checkText, verifyText});
                batch.lines << logLine(count, p.enrollNumber, date, verifyText, checkText);
                if (batch.size() >= m_batchSize) {
                    if (!queue.push(std::move(batch)))
                        return false; // storing failed: stop the transfer
                    // A moved-from Batch has no specified contents, so it is replaced with a fresh
                    // one.
                    batch = Batch();
                }
            }
            return true;
        };
        // Blocks until the terminal has sent its log or take has returned false; meanwhile, the
        // storer writes earlier batches.
        const bool read = m_terminal.ReadGeneralLog(machine, started, take);
        // What came before a bad punch is stored; the next download skips it.
        if (batch.size() > 0)
            queue.push(std::move(batch));
        // Errors are checked in this order: a storage error first, then a bad punch, then a failed
        // read. When several happen, only the first is reported.
        finishStoring();
        if (badPunch)
            throw *badPunch;
        if (!read)
            throw UserError(QStringLiteral("The punches could not be read from the %1 device; nothing was "
                                           "cleared. %2")
                                .arg(device, m_terminal.lastError()));

        // The lock ended with its connection (the database server restarted):
        // another workstation may have downloaded and unlocked the terminal
        // meanwhile, so its log is left alone.
        if (!terminalLock.held())
            throw UserError(
                QStringLiteral("The connection to the database was lost during the download of the %1 "
                               "device, and with it this workstation's hold on the terminal. The %2 punches "
                               "read were stored, but nothing was cleared from the device; download it "
                               "again to finish.")
                    .arg(device)
                    .arg(result.read));

        // Everything read is stored: now the log may go.
        if (!m_terminal.ClearGLog(machine))
            throw UserError(
                QStringLiteral("All %1 punches of the %2 device were stored, but its log could not be "
                               "cleared; the next download skips them. %3")
                    .arg(result.read)
                    .arg(device, m_terminal.lastError()));
        // Set only after ClearGLog has succeeded.
        result.cleared = true;
        // Reached only after the log was cleared, so a clock failure reports the download as done.
        if (!m_terminal.SetDeviceTime(machine))
            throw UserError(
                QStringLiteral("The attendance of the %1 device was downloaded, but its clock could not "
                               "be set. %2")
                    .arg(device, m_terminal.lastError()));
        result.clockSet = true;
    } catch (...) {
        // Its result is ignored here so that the original error is the one rethrown.
        unlock();
        throw;
    }
    // The download and clearing have already succeeded, but a device still disabled is reported as
    // an error.
    if (!unlock())
        throw UserError(
            QStringLiteral("The attendance of the %1 device was downloaded, but the device could not be "
                           "unlocked; restart it. %2")
                .arg(device, m_terminal.lastError()));
    return result;
}

} // namespace orv
