/*
 * Implements the terminal client over a PacketStream. Each request goes out through send with the
 * next reply number, and receive waits for the packet carrying that number; on the way it
 * acknowledges and queues realtime events and drops late keep-alive answers. Public operations run
 * inside guarded, which turns the exception classes below into a bool and a TerminalFault and
 * closes the stream on any other TerminalError. Writes and log reads run inside whileDisabled,
 * which locks the keypad unless the caller already did so through EnableDevice. Bulk tables arrive
 * through readBulkChunks with several chunk requests in flight; the user table is cached in
 * m_users and the punch log in m_log.
 */
#include "ZkTerminal.h"
#include "AttendanceStream.h"
#include "TerminalError.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QtDebug>

#include <algorithm>
#include <deque>

namespace orv {

using namespace zk;

namespace {

// The terminal answered, but said no. The connection stays usable.
class Refusal : public TerminalError {
public:
    using TerminalError::TerminalError;
};

// The terminal answered that it has no such record.
class NoData : public Refusal {
public:
    using Refusal::Refusal;
};

// The terminal does not know the operation.
class Unsupported : public Refusal {
public:
    using Refusal::Refusal;
};

// One text serves both the warning log and the Unsupported error of the face calls.
const QString kNoFaces = QStringLiteral("face templates not supported by this terminal");

// Names a reply code for error messages. Both unknown-command codes read the same, and any other
// code is shown as its number.
QString replyName(quint16 code) {
    switch (code) {
    case CMD_ACK_OK:
        return QStringLiteral("OK");
    case CMD_ACK_ERROR:
        return QStringLiteral("an error");
    case CMD_ACK_UNAUTH:
        return QStringLiteral("a request for the communication key");
    case CMD_ACK_UNKNOWN:
    case CMD_ACK_ERROR_CMD:
        return QStringLiteral("an unknown-command reply");
    default:
        return QStringLiteral("reply code %1").arg(code);
    }
}

} // namespace

ZkTerminal::ZkTerminal() = default;

// Closing the socket is all: a terminal ends a session whose client went away.
ZkTerminal::~ZkTerminal() = default;

// Runs work and records the outcome in m_lastError and m_lastFault. The catch order matters:
// NoData and Unsupported derive from Refusal, which derives from TerminalError, so each must be
// caught before its base. A refusal keeps the connection; any other TerminalError, Stopped
// included, closes it. Exceptions of other types pass through unrecorded.
bool ZkTerminal::guarded(const std::function<void()>& work) {
    try {
        work();
        m_lastError.clear();
        m_lastFault = TerminalFault::None;
        return true;
    } catch (const NoData& e) {
        m_lastError = e.text();
        m_lastFault = TerminalFault::NoData;
    } catch (const Unsupported& e) {
        m_lastError = e.text();
        m_lastFault = TerminalFault::Unsupported;
    } catch (const Refusal& e) {
        m_lastError = e.text();
        m_lastFault = TerminalFault::Refused;
    } catch (const TerminalError& e) {
        // The stream is in an unknown state after a broken exchange.
        m_lastError = e.text();
        m_lastFault = TerminalFault::Failed;
        m_stream.close();
    }
    return false;
}

// Throws a plain TerminalError, which guarded records as Failed.
void ZkTerminal::requireConnection() const {
    if (!m_stream.isOpen())
        throw TerminalError(QStringLiteral("There is no connection to the terminal."));
}

// Reply numbers run 0..65534 and wrap from 65534 to 0. receive() matches the answer against
// m_reply, so a plain exchange must have no other send between its send and its receive.
// readBulkChunks keeps its own record of each chunk's number for this reason.
void ZkTerminal::send(quint16 command, const QByteArray& data) {
    requireConnection();
    m_reply = m_reply >= 65534 ? 0 : static_cast<quint16>(m_reply + 1);
    m_stream.write(encodeFrame(command, m_session, m_reply, data), m_timeoutMs);
}

Packet ZkTerminal::receive() {
    return receive(m_reply);
}

// Reads until the packet with the expected reply number arrives. Event packets go to takeEvent,
// and the answer to an outstanding keep-alive is dropped; neither restarts the deadline. Every
// packet read counts as hearing from the terminal for ReadRTLog's idle check.
Packet ZkTerminal::receive(quint16 expected) {
    // One deadline for the reply, however many event packets come before it.
    const QDeadlineTimer deadline(m_timeoutMs);
    for (;;) {
        // Clamped so that readPayload never gets a negative wait.
        const int left = static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
        const auto payload = m_stream.readPayload(left);
        // Missing the reply is a failure: guarded closes the stream, because the late answer could
        // otherwise be taken for the reply to a later request.
        if (!payload)
            throw TerminalError(QStringLiteral("The terminal did not answer within %1 s.")
                                    .arg(m_timeoutMs / 1000.0, 0, 'g', 3));
        Packet p = decodePayload(*payload);
        m_sinceHeard.restart();
        if (p.command == CMD_REG_EVENT) { // an event the terminal sent unasked
            takeEvent(p);
            continue;
        }
        // A keep-alive sent by ReadRTLog may still be unanswered when another request goes out.
        // Its answer is skipped here unless it carries the expected number.
        if (m_keepAlive && p.reply == *m_keepAlive && p.reply != expected) { // a late keep-alive answer
            m_keepAlive.reset();
            continue;
        }
        if (p.reply != expected)
            throw TerminalError(
                QStringLiteral("The terminal answered another request than ours (reply number %1 "
                               "where %2 was expected).")
                    .arg(p.reply)
                    .arg(expected));
        // Skipped while m_session is 0, which holds during CMD_CONNECT before the terminal has
        // named the session.
        if (m_session != 0 && p.session != m_session)
            throw TerminalError(QStringLiteral("The terminal answered for another session (%1 where %2 was "
                                               "expected).")
                                    .arg(p.session)
                                    .arg(m_session));
        return p;
    }
}

Packet ZkTerminal::exchange(quint16 command, const QByteArray& data) {
    send(command, data);
    return receive();
}

// Throws Refusal, so the connection stays open. what completes the sentence "The terminal refused
// to ...".
void ZkTerminal::expectOk(const Packet& reply, const QString& what) {
    if (reply.command != CMD_ACK_OK)
        throw Refusal(QStringLiteral("The terminal refused to %1 (it answered %2).")
                          .arg(what, replyName(reply.command)));
}

// Resets all per-connection state before connecting, so a failed attempt keeps no events, cached
// users or log from the previous terminal. A communication-key request or any other non-OK answer
// throws TerminalError, which closes the new stream.
bool ZkTerminal::Connect_Net(const QString& address, int port) {
    m_stream.close();
    m_wantsPunches = false;
    m_events.clear();
    m_keepAlive.reset();
    m_sinceHeard.start();
    m_log.clear();
    m_logRead = false;
    m_logPosition = 0;
    m_users.reset();
    m_lockedByCaller = false;
    return guarded([&] {
        m_stream = PacketStream(TcpSocket::connectTo(address, port, m_timeoutMs));
        m_session = 0;
        m_reply = 65534; // the first request goes out as 0
        const Packet reply = exchange(CMD_CONNECT);
        if (reply.command == CMD_ACK_UNAUTH)
            throw TerminalError(
                QStringLiteral("The terminal at %1:%2 asks for a communication key; set its key "
                               "to 0 on the terminal's menu.")
                    .arg(address)
                    .arg(port));
        if (reply.command != CMD_ACK_OK)
            throw TerminalError(
                QStringLiteral("The terminal at %1:%2 did not accept the connection (it answered "
                               "%3).")
                    .arg(address)
                    .arg(port)
                    .arg(replyName(reply.command)));
        // From here on, receive checks that every answer carries this session id.
        m_session = reply.session;
    });
}

// Sends CMD_EXIT with the timeout capped at 2 s and ignores its failure, then closes the stream
// and clears the lock, event and keep-alive state. The cached users and log are kept until the
// next Connect_Net.
void ZkTerminal::Disconnect() {
    if (m_stream.isOpen()) {
        const int saved = m_timeoutMs;
        m_timeoutMs = std::min(m_timeoutMs, 2000);
        try {
            exchange(CMD_EXIT);
        } catch (const TerminalError&) {
            // closing anyway
        }
        m_timeoutMs = saved;
    }
    m_stream.close();
    m_lockedByCaller = false;
    m_wantsPunches = false;
    m_events.clear();
    m_keepAlive.reset();
}

// Locks the keypad around work and unlocks it afterwards, even when work throws. The unlock after
// a failure is best effort, and its own error is swallowed so that the first error reaches
// guarded. When the caller holds the lock, work runs alone so that the caller's lock is not
// released.
void ZkTerminal::whileDisabled(const std::function<void()>& work) {
    if (m_lockedByCaller) {
        work();
        return;
    }
    expectOk(exchange(CMD_DISABLEDEVICE), QStringLiteral("lock its keypad"));
    try {
        work();
    } catch (...) {
        if (m_stream.isOpen()) {
            try {
                exchange(CMD_ENABLEDEVICE);
            } catch (const TerminalError&) {
            }
        }
        throw;
    }
    expectOk(exchange(CMD_ENABLEDEVICE), QStringLiteral("unlock its keypad"));
}

// The free-sizes reply must be at least 80 bytes; it carries the three counts as u32 values at
// offsets 16, 24 and 32, taken in the order of Counts' members.
ZkTerminal::Counts ZkTerminal::counts() {
    const Packet reply = exchange(CMD_GET_FREE_SIZES);
    expectOk(reply, QStringLiteral("report its record counts"));
    if (reply.data.size() < 80)
        throw TerminalError(
            QStringLiteral("The terminal's record counts are cut short (%1 bytes).").arg(reply.data.size()));
    return {getU32(reply.data, 16), getU32(reply.data, 24), getU32(reply.data, 32)};
}

// A small block comes whole in one CMD_DATA. Otherwise CMD_PREPARE_DATA announces a u32 size,
// CMD_DATA packets with the same reply number follow until that many bytes have arrived, and a
// final CMD_ACK_OK closes the transfer. reply is the number of the request being answered.
QByteArray ZkTerminal::receiveBlock(Packet first, const QString& what, quint16 reply) {
    if (first.command == CMD_DATA)
        return first.data;
    if (first.command != CMD_PREPARE_DATA)
        throw Refusal(QStringLiteral("The terminal refused to send %1 (it answered %2).")
                          .arg(what, replyName(first.command)));
    if (first.data.size() < 4)
        throw TerminalError(QStringLiteral("The terminal announced %1 without saying its size.").arg(what));
    const quint32 size = getU32(first.data, 0);
    if (size > kMaxPayload)
        throw TerminalError(
            QStringLiteral("The terminal announced a block of %1 bytes, more than it may send at "
                           "once.")
                .arg(size));
    QByteArray block;
    block.reserve(static_cast<qsizetype>(size));
    while (block.size() < static_cast<qsizetype>(size)) {
        const Packet p = receive(reply);
        // An empty CMD_DATA would never advance the loop, so it is taken as a broken transfer.
        if (p.command != CMD_DATA || p.data.isEmpty())
            throw TerminalError(QStringLiteral("The terminal broke off sending %1 after %2 of %3 bytes.")
                                    .arg(what)
                                    .arg(block.size())
                                    .arg(size));
        block.append(p.data);
    }
    // The loop stops at or beyond size. A last packet that overshoots, such as 64 + 64 bytes for
    // an announced 100, fails here.
    if (block.size() != static_cast<qsizetype>(size))
        throw TerminalError(QStringLiteral("The terminal sent %1 bytes of %2 where it announced %3.")
                                .arg(block.size())
                                .arg(what)
                                .arg(size));
    const Packet done = receive(reply);
    if (done.command != CMD_ACK_OK)
        throw TerminalError(QStringLiteral("The terminal did not close its transfer of %1 (it answered %2).")
                                .arg(what, replyName(done.command)));
    return block;
}

// Announces a bulk read with CMD_DATA_WRRQ. The terminal may answer with the whole table in one
// CMD_DATA. Otherwise its answer holds the total size at data offset 1, and the table is fetched
// in chunks of at most kMaxChunk bytes through CMD_DATA_RDY requests of (offset, length), each
// answered as receiveBlock expects. Chunks reach bytes in order, and a CMD_FREE_DATA whose answer
// goes unchecked ends the read.
void ZkTerminal::readBulkChunks(quint16 innerCommand, quint32 fct, const QString& what,
                                const std::function<void(const QByteArray&)>& bytes) {
    const Packet first = exchange(CMD_DATA_WRRQ, bulkRequest(innerCommand, fct));
    if (first.command == CMD_DATA) {
        bytes(first.data);
        return;
    }
    if (first.command != CMD_ACK_OK && first.command != CMD_PREPARE_DATA)
        throw Refusal(QStringLiteral("The terminal refused to send %1 (it answered %2).")
                          .arg(what, replyName(first.command)));
    if (first.data.size() < 5)
        throw TerminalError(
            QStringLiteral("The terminal agreed to send %1 but did not say its size.").arg(what));
    const quint32 size = getU32(first.data, 1);
    // Caps the announced total at 512 MiB before any chunk request goes out.
    constexpr quint32 kMaxTotal = 512u << 20;
    if (size > kMaxTotal)
        throw TerminalError(
            QStringLiteral("The terminal announced %1 of %2 bytes, more than a terminal holds.")
                .arg(what)
                .arg(size));
    // Requests a few chunks ahead: while one chunk travels, the terminal
    // already holds the request for the next, as the protocol allows.
    constexpr size_t kAhead = 8;
    struct Asked {
        quint16 reply;
        quint32 length;
    };
    std::deque<Asked> asked;
    quint32 next = 0;
    const auto ask = [&] {
        // Example: a size of 200000 gives four requests of 65472, 65472, 65472 and 3584 bytes. All
        // four go out at once, since they are fewer than kAhead.
        const quint32 length = std::min(kMaxChunk, size - next);
        QByteArray request;
        putU32(request, next);
        putU32(request, length);
        send(CMD_DATA_RDY, request);
        // Records the reply number that send just used, so the answer to this chunk can be told
        // apart from the others still in flight.
        asked.push_back({m_reply, length});
        next += length;
    };
    while (next < size && asked.size() < kAhead)
        ask();
    while (!asked.empty()) {
        const Asked chunk = asked.front();
        // Answers are taken in the order of the requests, each by its own reply number.
        const QByteArray block = receiveBlock(receive(chunk.reply), what, chunk.reply);
        if (block.size() != static_cast<qsizetype>(chunk.length))
            throw TerminalError(QStringLiteral("The terminal sent %1 bytes of %2 where %3 were asked for.")
                                    .arg(block.size())
                                    .arg(what)
                                    .arg(chunk.length));
        asked.pop_front();
        // The next request goes out before bytes runs, so the terminal stays busy while the caller
        // handles this chunk. If bytes throws a TerminalError, requests stay unanswered and
        // guarded closes the stream.
        if (next < size)
            ask();
        bytes(block);
    }
    exchange(CMD_FREE_DATA);
}

// The joined chunks start with a u32 byte count n; the n bytes after it are returned and any bytes
// past them are dropped. Example: a buffer of 4 + 720 bytes with n 720 returns all 720, while n
// 800 throws.
QByteArray ZkTerminal::readBulk(quint16 innerCommand, quint32 fct, const QString& what) {
    QByteArray buffer;
    readBulkChunks(innerCommand, fct, what, [&](const QByteArray& bytes) { buffer.append(bytes); });
    if (buffer.size() < 4)
        throw TerminalError(QStringLiteral("The terminal sent %1 without its length.").arg(what));
    const quint32 n = getU32(buffer, 0);
    if (n > static_cast<quint32>(buffer.size() - 4))
        throw TerminalError(QStringLiteral("The terminal sent %1 cut short (%2 of %3 bytes).")
                                .arg(what)
                                .arg(buffer.size() - 4)
                                .arg(n));
    return buffer.mid(4, n);
}

namespace {

// Splits the packed time field with decodeTime into the punch's date and time fields.
TerminalPunch punchOf(const AttendanceRecord& r) {
    const DeviceTime t = decodeTime(r.time);
    return {r.userId, r.verify, r.state,  t.year,   t.month,
            t.day,    t.hour,   t.minute, t.second, static_cast<int>(r.workCode)};
}

// Thrown inside a transfer that the caller stopped.
class Stopped : public TerminalError {
public:
    // Thrown when the punches callback returns false. As a TerminalError it ends the read as
    // Failed and closes the connection, since chunk requests may still be in flight.
    Stopped() : TerminalError(QStringLiteral("The reading of the punch log was stopped.")) {}
};

} // namespace

// Feeds each chunk of the log to AttendanceStream and passes the records returned to punches, one
// block per chunk. started is called once, with the record count, when tableBytes() first holds a
// value. Records of the 8-byte layout carry only sn and wait until the transfer ends, because
// resolving them calls users(). Its requests would go out while chunk requests are in flight, and
// receive would meet chunk answers with other reply numbers.
void ZkTerminal::streamLog(const std::function<void(int)>& started,
                           const std::function<bool(const std::vector<TerminalPunch>&)>& punches) {
    const Counts c = counts();
    AttendanceStream stream(c.records);
    bool told = false;
    std::vector<AttendanceRecord> byIndex; // old firmware: punches name the user by index only
    std::vector<TerminalPunch> block;
    readBulkChunks(CMD_ATTLOG_RRQ, 0, QStringLiteral("its punch log"), [&](const QByteArray& bytes) {
        std::vector<AttendanceRecord> records = stream.feed(bytes);
        if (!told && stream.tableBytes()) {
            told = true;
            if (started)
                started(static_cast<int>(stream.recordCount()));
        }
        if (records.empty())
            return;
        if (stream.recordSize() == 8) {
            byIndex.insert(byIndex.end(), records.begin(), records.end());
            return;
        }
        block.clear();
        block.reserve(records.size());
        for (const AttendanceRecord& r : records)
            block.push_back(punchOf(r));
        if (!punches(block))
            throw Stopped();
    });
    stream.finish();
    // A log that comes back empty while the terminal counts punches is not an
    // empty log: taking it as one would let the download clear punches it
    // never read. The exchange itself went well, so the connection stays
    // open and the caller's unlock goes out on it.
    if (c.records > 0 && stream.tableBytes().value_or(0) == 0)
        throw Refusal(QStringLiteral("The terminal counts %1 punches but sent none of them.").arg(c.records));
    // Each sn is looked up in the cached user list. An sn the list lacks becomes its number as
    // text, so the punch is still delivered. All such punches reach punches in one block.
    if (!byIndex.empty()) {
        const auto& list = users();
        block.clear();
        for (AttendanceRecord& r : byIndex) {
            const auto u =
                std::find_if(list.begin(), list.end(), [&](const UserRecord& x) { return x.sn == r.sn; });
            r.userId = u != list.end() ? u->userId : QString::number(r.sn);
            block.push_back(punchOf(r));
        }
        if (!punches(block))
            throw Stopped();
    }
}

// The first argument is unused. Streams the log in blocks to punches; when punches returns false
// the read stops and reports Failed, dropping the connection.
bool ZkTerminal::ReadGeneralLog(int, const std::function<void(int)>& started,
                                const std::function<bool(const std::vector<TerminalPunch>&)>& punches) {
    return guarded([&] {
        requireConnection();
        if (m_lockedByCaller)
            streamLog(started, punches);
        else
            whileDisabled([&] { streamLog(started, punches); });
    });
}

// m_log is replaced only after the whole log has arrived.
void ZkTerminal::readLog() {
    std::vector<TerminalPunch> log;
    streamLog({}, [&](const std::vector<TerminalPunch>& block) {
        log.insert(log.end(), block.begin(), block.end());
        return true;
    });
    m_log = std::move(log);
    m_logRead = true;
    m_logPosition = 0;
}

// Clears the previous log first, so a failed read leaves no stale punches for
// SSR_GetGeneralLogData.
bool ZkTerminal::ReadGeneralLogData(int) {
    m_logRead = false;
    m_log.clear();
    return guarded([&] {
        requireConnection();
        if (m_lockedByCaller)
            readLog();
        else
            whileDisabled([&] { readLog(); });
    });
}

// Returns the punches of m_log one per call, reading the log on the first call when needed, and
// returns false once past the last. m_logRead stays true at the end, so later calls keep returning
// false until ReadGeneralLogData or Connect_Net starts over.
bool ZkTerminal::SSR_GetGeneralLogData(int machineNumber, QString& enrollNumber, int& verifyMode,
                                       int& inOutMode, int& year, int& month, int& day, int& hour,
                                       int& minute, int& second, int& workCode) {
    if (!m_logRead && !ReadGeneralLogData(machineNumber))
        return false;
    if (m_logPosition >= m_log.size())
        return false;
    const TerminalPunch& p = m_log[m_logPosition++];
    enrollNumber = p.enrollNumber;
    verifyMode = p.verifyMode;
    inOutMode = p.inOutMode;
    year = p.year;
    month = p.month;
    day = p.day;
    hour = p.hour;
    minute = p.minute;
    second = p.second;
    workCode = p.workCode;
    return true;
}

// Clears the log under the keypad lock. The answer to CMD_REFRESHDATA is not checked, so only a
// refused clear fails the call.
bool ZkTerminal::ClearGLog(int) {
    return guarded([&] {
        whileDisabled([&] {
            expectOk(exchange(CMD_CLEAR_ATTLOG), QStringLiteral("clear its punch log"));
            exchange(CMD_REFRESHDATA);
        });
    });
}

// Sends the computer's local time in the terminal's packed clock format. Only a refused
// CMD_SET_TIME fails the call.
bool ZkTerminal::SetDeviceTime(int) {
    return guarded([&] {
        QByteArray data;
        putU32(data, encodeTime(toDeviceTime(QDateTime::currentDateTime())));
        expectOk(exchange(CMD_SET_TIME, data), QStringLiteral("set its clock"));
        exchange(CMD_REFRESHDATA);
    });
}

// The outputs are zeroed first, so a failed call leaves 0 in every field.
bool ZkTerminal::GetDeviceTime(int, int& year, int& month, int& day, int& hour, int& minute, int& second) {
    year = month = day = hour = minute = second = 0;
    return guarded([&] {
        const Packet reply = exchange(CMD_GET_TIME);
        expectOk(reply, QStringLiteral("tell its clock"));
        if (reply.data.size() < 4)
            throw TerminalError(
                QStringLiteral("The terminal's clock reply is cut short (%1 bytes).").arg(reply.data.size()));
        const DeviceTime t = decodeTime(getU32(reply.data, 0));
        year = t.year;
        month = t.month;
        day = t.day;
        hour = t.hour;
        minute = t.minute;
        second = t.second;
    });
}

// All three counts come from one CMD_GET_FREE_SIZES. An unknown status number is a Refusal and
// keeps the connection.
bool ZkTerminal::GetDeviceStatus(int, int status, int& value) {
    value = 0;
    return guarded([&] {
        const Counts c = counts();
        switch (status) {
        case DeviceStatus::Users:
            value = static_cast<int>(c.users);
            break;
        case DeviceStatus::Fingerprints:
            value = static_cast<int>(c.fingers);
            break;
        case DeviceStatus::Punches:
            value = static_cast<int>(c.records);
            break;
        default:
            throw Refusal(QStringLiteral("The count %1 cannot be read from a terminal here.").arg(status));
        }
    });
}

// m_lockedByCaller changes only after the terminal answers OK. While it is set, whileDisabled
// leaves the keypad locked.
bool ZkTerminal::EnableDevice(int, bool enabled) {
    return guarded([&] {
        if (enabled) {
            expectOk(exchange(CMD_ENABLEDEVICE), QStringLiteral("unlock its keypad"));
            m_lockedByCaller = false;
        } else {
            expectOk(exchange(CMD_DISABLEDEVICE), QStringLiteral("lock its keypad"));
            m_lockedByCaller = true;
        }
    });
}

// Reads and caches the user table on first use, guessing the record size from the table length and
// the user count. It is 28 only when the length divides evenly by the count into 28-byte records,
// and 72 otherwise. Example: 10 users in 280 bytes give 28, and in 720 bytes give 72; with no
// users the 72-byte layout is assumed. m_userRecordSize keeps the choice for SSR_SetUserInfo.
const std::vector<UserRecord>& ZkTerminal::users() {
    if (!m_users) {
        const Counts c = counts();
        const QByteArray table = readBulk(CMD_USERTEMP_RRQ, FCT_USER, QStringLiteral("its user list"));
        int size = kUser72;
        if (c.users > 0 && table.size() % c.users == 0 && table.size() / c.users == kUser28)
            size = kUser28;
        m_userRecordSize = size;
        m_users = decodeUsers(table, size);
    }
    return *m_users;
}

// Turns a failure back into an exception. guarded has already recorded it and, unless it was a
// refusal, closed the stream; its text is then thrown again.
std::vector<UserRecord> ZkTerminal::readUsers() {
    std::vector<UserRecord> out;
    if (!guarded([&] { out = users(); }))
        throw TerminalError(m_lastError);
    return out;
}

// Compares the enrol number exactly, as text, against the cached list, reading the list first if
// needed.
std::optional<UserRecord> ZkTerminal::findUser(const QString& enrollNumber) {
    for (const UserRecord& u : users())
        if (u.userId == enrollNumber)
            return u;
    return std::nullopt;
}

// A missing user is a Refusal, so the connection stays open.
UserRecord ZkTerminal::requireUser(const QString& enrollNumber) {
    auto u = findUser(enrollNumber);
    if (!u)
        throw Refusal(QStringLiteral("The terminal has no user with enrol number %1.").arg(enrollNumber));
    return *u;
}

// An existing user keeps its sn, card and group. A new one gets the sn after the highest in use,
// e.g. 8 when 1, 2 and 7 are taken. The record is written in the layout of the last user-table
// read, and the cache changes only after the terminal has stored it.
bool ZkTerminal::SSR_SetUserInfo(int, const QString& enrollNumber, const QString& name,
                                 const QString& password, int privilege, bool enabled) {
    return guarded([&] {
        if (enrollNumber.trimmed().isEmpty())
            throw Refusal(QStringLiteral("A user needs an enrol number."));
        UserRecord u;
        if (auto existing = findUser(enrollNumber)) {
            u = *existing;
        } else {
            quint16 top = 0;
            for (const UserRecord& x : users())
                top = std::max(top, x.sn);
            // 65535 is the top of the u16 sn, so no next sn exists.
            if (top >= 65535)
                throw Refusal(QStringLiteral("The terminal's user table is full."));
            u.sn = static_cast<quint16>(top + 1);
            u.userId = enrollNumber;
        }
        u.name = name;
        u.password = password;
        u.privilege = privilegeByte(privilege, enabled);
        const QByteArray record = m_userRecordSize == kUser28 ? encodeUser28(u) : encodeUser72(u);
        whileDisabled([&] {
            expectOk(exchange(CMD_USER_WRQ, record), QStringLiteral("store user %1").arg(enrollNumber));
            exchange(CMD_REFRESHDATA);
        });
        auto& list = *m_users;
        const auto at =
            std::find_if(list.begin(), list.end(), [&](const UserRecord& x) { return x.sn == u.sn; });
        if (at != list.end())
            *at = u;
        else
            list.push_back(u);
    });
}

// Cancels any capture first, leaving its answer unchecked. Then starts enrolment with a 24-byte
// NUL-terminated enrol number, the finger index and the flag, each of the last two cut to one
// byte.
bool ZkTerminal::StartEnrollEx(const QString& enrollNumber, int fingerIndex, int flag) {
    return guarded([&] {
        QByteArray data = textField(enrollNumber, 24);
        data.append(static_cast<char>(fingerIndex & 0xFF));
        data.append(static_cast<char>(flag & 0xFF));
        exchange(CMD_CANCELCAPTURE);
        expectOk(exchange(CMD_STARTENROLL, data),
                 QStringLiteral("start the enrolment of %1").arg(enrollNumber));
    });
}

// Asks for one finger by user sn and finger index. An OK or error reply, or an empty block, means
// there is no template and gives NoData, so a caller can tell a missing finger from a failed read.
// A template is returned as Base64 text with its byte length.
bool ZkTerminal::GetUserTmpExStr(int, const QString& enrollNumber, int fingerIndex, int& flag,
                                 QString& templateText, int& length) {
    flag = 0;
    templateText.clear();
    length = 0;
    return guarded([&] {
        const UserRecord u = requireUser(enrollNumber);
        QByteArray request;
        putU16(request, u.sn);
        request.append(static_cast<char>(fingerIndex & 0xFF));
        const Packet first = exchange(CMD_USERTEMP_RRQ, request);
        if (first.command == CMD_ACK_ERROR || first.command == CMD_ACK_OK)
            throw NoData(
                QStringLiteral("User %1 has no template for finger %2.").arg(enrollNumber).arg(fingerIndex));
        // m_reply is still the number of the CMD_USERTEMP_RRQ just sent, which the following data
        // packets carry.
        const QByteArray bytes = receiveBlock(first, QStringLiteral("the template"), m_reply);
        if (bytes.isEmpty())
            throw NoData(
                QStringLiteral("User %1 has no template for finger %2.").arg(enrollNumber).arg(fingerIndex));
        // A single template comes without its flag; the terminal keeps only valid ones here.
        flag = 1;
        templateText = QString::fromLatin1(bytes.toBase64());
        length = static_cast<int>(bytes.size());
    });
}

// Rejects text that is not strict Base64 or that decodes to nothing. Also rejects templates over
// 0xFFFF bytes, whose length would not fit the u16 of CMD_TMP_WRITE.
bool ZkTerminal::SetUserTmpExStr(int, const QString& enrollNumber, int fingerIndex, int flag,
                                 const QString& templateText) {
    return guarded([&] {
        const auto decoded =
            QByteArray::fromBase64Encoding(templateText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || (*decoded).isEmpty())
            throw Refusal(QStringLiteral("The template of finger %1 of user %2 is not a template text.")
                              .arg(fingerIndex)
                              .arg(enrollNumber));
        const QByteArray& bytes = *decoded;
        if (bytes.size() > 0xFFFF)
            throw Refusal(
                QStringLiteral("The template of finger %1 is too large for a terminal.").arg(fingerIndex));
        const UserRecord u = requireUser(enrollNumber);
        // Uploads in steps: announce the size, send the bytes into the terminal's buffer, ask for
        // its checksum (answer unchecked), then write the buffer to the user's finger.
        whileDisabled([&] {
            QByteArray size;
            putU32(size, static_cast<quint32>(bytes.size()));
            expectOk(exchange(CMD_PREPARE_DATA, size), QStringLiteral("take a template"));
            expectOk(exchange(CMD_DATA, bytes), QStringLiteral("take a template"));
            exchange(CMD_CHECKSUM_BUFFER);
            QByteArray write;
            putU16(write, u.sn);
            write.append(static_cast<char>(fingerIndex & 0xFF));
            write.append(static_cast<char>(flag & 0xFF));
            putU16(write, static_cast<quint16>(bytes.size()));
            const Packet stored = exchange(CMD_TMP_WRITE, write);
            // Sent before the write's answer is checked, so CMD_FREE_DATA goes out even when the
            // write was refused.
            exchange(CMD_FREE_DATA);
            expectOk(stored, QStringLiteral("store the template of finger %1").arg(fingerIndex));
            exchange(CMD_REFRESHDATA);
        });
    });
}

// Reads all faces of the user in one block and returns, as Base64 text, the one whose index
// matches faceIndex.
bool ZkTerminal::GetUserFaceStr(int, const QString& enrollNumber, int faceIndex, QString& templateText,
                                int& length) {
    templateText.clear();
    length = 0;
    return guarded([&] {
        const UserRecord u = requireUser(enrollNumber);
        QByteArray request;
        putU16(request, u.sn);
        request.append(static_cast<char>(50)); // all faces of the user
        const Packet first = exchange(CMD_FACE_RRQ, request);
        // A terminal that serves faces answers with data (empty for a user
        // without one); any other answer is a terminal that does not know the
        // command.
        if (first.command != CMD_DATA && first.command != CMD_PREPARE_DATA) {
            qWarning().noquote() << kNoFaces;
            throw Unsupported(kNoFaces);
        }
        const QByteArray block = receiveBlock(first, QStringLiteral("the face template"), m_reply);
        std::vector<FaceRecord> faces;
        try {
            // A cut-short block becomes a TerminalError that names the user; as a failure it
            // closes the connection.
            faces = decodeFaces(block);
        } catch (const TerminalError&) {
            throw TerminalError(
                QStringLiteral("The terminal's face template of user %1 is cut short.").arg(enrollNumber));
        }
        for (const FaceRecord& f : faces)
            if (f.index == faceIndex) {
                templateText = QString::fromLatin1(f.data.toBase64());
                length = static_cast<int>(f.data.size());
                return;
            }
        // A user without this face, an empty block included, gives NoData.
        throw NoData(QStringLiteral("User %1 has no face template %2.").arg(enrollNumber).arg(faceIndex));
    });
}

// Sends sn, the face index as one byte and the raw template in one CMD_FACE_WRQ, outside any
// keypad lock. The last argument is unused. Templates over 60000 bytes are refused before anything
// goes out.
bool ZkTerminal::SetUserFaceStr(int, const QString& enrollNumber, int faceIndex, const QString& templateText,
                                int) {
    return guarded([&] {
        const auto decoded =
            QByteArray::fromBase64Encoding(templateText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || (*decoded).isEmpty())
            throw Refusal(QStringLiteral("There is no face template of user %1 to write.").arg(enrollNumber));
        if ((*decoded).size() > 60000)
            throw Refusal(QStringLiteral("The face template of user %1 is too large for a terminal.")
                              .arg(enrollNumber));
        const UserRecord u = requireUser(enrollNumber);
        QByteArray data;
        putU16(data, u.sn);
        data.append(static_cast<char>(faceIndex & 0xFF));
        data.append(*decoded);
        const Packet reply = exchange(CMD_FACE_WRQ, data);
        // The write is our own code: a terminal that answers it with anything
        // but OK (for a user it has) does not know it.
        if (reply.command != CMD_ACK_OK) {
            qWarning().noquote() << kNoFaces;
            throw Unsupported(kNoFaces);
        }
    });
}

// Acknowledges with reply number 0, and no answer is awaited. Only attendance events are queued,
// and only after RegEvent has asked for them; other events are acknowledged and dropped.
void ZkTerminal::takeEvent(const Packet& event) {
    // Every event is acknowledged; the terminal does not answer that.
    m_stream.write(encodeFrame(CMD_ACK_OK, m_session, 0, {}), m_timeoutMs);
    if (m_wantsPunches && event.session == EF_ATTLOG)
        m_events.push_back(event);
}

// A packet that does not decode is reported whole. A punch whose user index is unknown is reported
// alone, and the rest of the packet is still delivered. Work codes are always 0 here.
void ZkTerminal::deliverEvent(const Packet& event, const std::function<void(const TerminalPunch&)>& punch,
                              const std::function<void(const QString&)>& unreadable) {
    const auto cannotRead = [&](const QString& why) {
        if (unreadable)
            unreadable(why + QStringLiteral(" The punch stays in the terminal's log for the next download."));
    };
    std::vector<AttendanceEvent> announced;
    try {
        announced = decodeAttendanceEvents(event.data);
    } catch (const TerminalError& e) {
        cannotRead(e.text());
        return;
    }
    for (const AttendanceEvent& e : announced) {
        QString enrollNumber = e.userId;
        if (enrollNumber.isEmpty()) {
            // Named by its index only: the user list knows the enrol number,
            // read again once for a user enrolled since it was read.
            const auto byIndex = [&]() -> QString {
                // users() exchanges packets here. The answer to an outstanding keep-alive arriving
                // meanwhile is skipped by receive.
                for (const UserRecord& u : users())
                    if (u.sn == e.sn)
                        return u.userId;
                return {};
            };
            enrollNumber = byIndex();
            if (enrollNumber.isEmpty()) {
                m_users.reset();
                enrollNumber = byIndex();
            }
            if (enrollNumber.isEmpty()) {
                cannotRead(
                    QStringLiteral("The terminal announced a punch of user index %1, whom its user list "
                                   "does not know.")
                        .arg(e.sn));
                continue;
            }
        }
        punch({enrollNumber, e.verify, e.state, e.time.year, e.time.month, e.time.day, e.time.hour,
               e.time.minute, e.time.second, 0});
    }
}

// Registers eventMask with the terminal. This connection queues punches only after the OK, and
// turning attendance off drops the punches already queued. The idle clock restarts so that
// ReadRTLog does not count the time before registration.
bool ZkTerminal::RegEvent(int, int eventMask) {
    return guarded([&] {
        QByteArray mask;
        putU32(mask, static_cast<quint32>(eventMask));
        expectOk(exchange(CMD_REG_EVENT, mask), QStringLiteral("announce its events"));
        m_wantsPunches = (eventMask & EventMask::Attendance) != 0;
        if (!m_wantsPunches)
            m_events.clear();
        m_sinceHeard.restart();
    });
}

// Delivers the queued punches, then waits up to waitMs for more while checking the connection.
// After m_keepAliveMs of silence a CMD_GET_TIME goes out; after m_idleDeadlineMs of silence with
// nothing in the socket, the connection is declared lost. With a waitMs of 0 it delivers what is
// queued and returns.
bool ZkTerminal::ReadRTLog(int, int waitMs, const std::function<void(const TerminalPunch&)>& punch,
                           const std::function<void(const QString&)>& unreadable) {
    return guarded([&] {
        requireConnection();
        const QDeadlineTimer deadline(std::max(0, waitMs));
        // Handles a packet read here, where no request awaits an answer except perhaps the
        // keep-alive.
        const auto take = [&](const QByteArray& payload) {
            const Packet p = decodePayload(payload);
            m_sinceHeard.restart();
            if (p.command == CMD_REG_EVENT)
                takeEvent(p);
            else if (m_keepAlive && p.reply == *m_keepAlive)
                m_keepAlive.reset();
            // Any other reply answers nothing this connection waits for.
        };
        for (;;) {
            while (!m_events.empty()) {
                const Packet event = std::move(m_events.front());
                m_events.pop_front();
                deliverEvent(event, punch, unreadable);
            }
            const qint64 quiet = m_sinceHeard.elapsed();
            // The reader may have been away longer than the deadline: what
            // waits in the socket counts before the terminal is called lost.
            if (quiet >= m_idleDeadlineMs) {
                if (const auto waiting = m_stream.readPayload(0)) {
                    take(*waiting);
                    continue;
                }
                throw TerminalError(
                    QStringLiteral("The terminal sent nothing for %1 s, not even the answer to a "
                                   "keep-alive; the connection counts as lost.")
                        .arg(quiet / 1000));
            }
            if (quiet >= m_keepAliveMs && !m_keepAlive) {
                send(CMD_GET_TIME, {}); // any request the terminal must answer
                m_keepAlive = m_reply;
            }
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                return;
            // Waits no longer than the deadline, the idle limit or the next keep-alive. Example:
            // with a 30 s keep-alive, a 90 s idle limit, 5 s left and 28 s of silence, the wait is
            // 2 s. While a keep-alive is outstanding, only the deadline and the idle limit bound
            // it.
            qint64 wait = std::min<qint64>(left, m_idleDeadlineMs - quiet);
            if (!m_keepAlive)
                wait = std::min<qint64>(wait, m_keepAliveMs - quiet);
            if (const auto payload = m_stream.readPayload(static_cast<int>(std::max<qint64>(0, wait))))
                take(*payload);
        }
    });
}

// Sends the option name NUL-terminated. An error reply is NoData, an option the terminal does not
// know. An OK reply's text is cut at the first NUL; the part after the first '=' is returned
// trimmed, or the whole text when there is no '='.
bool ZkTerminal::GetSysOption(int, const QString& option, QString& value) {
    value.clear();
    return guarded([&] {
        const Packet reply = exchange(CMD_OPTIONS_RRQ, option.toLatin1() + QByteArray(1, '\0'));
        if (reply.command == CMD_ACK_ERROR)
            throw NoData(QStringLiteral("The terminal does not know the option %1.").arg(option));
        expectOk(reply, QStringLiteral("report its option %1").arg(option));
        // "Name=Value", NUL-terminated.
        QByteArray text = reply.data;
        const qsizetype nul = text.indexOf('\0');
        if (nul >= 0)
            text.truncate(nul);
        const qsizetype equals = text.indexOf('=');
        value = QString::fromLatin1(equals >= 0 ? text.mid(equals + 1) : text).trimmed();
    });
}

} // namespace orv
