/*
 * Emulates an attendance terminal over TCP. An acceptor thread starts one worker thread per
 * connection, and each worker runs a Session that decodes requests and answers them from a
 * SimulatorState shared under m_mutex. A client that disables the device holds a lock,
 * m_disabledBy. While it does, new punches wait in m_pending and state-file writes are put off
 * until that session enables the device or disconnects. New punches go as event frames to every
 * connection that asked for them, through its Link, so event and reply frames never interleave. An
 * optional ticker thread makes random punches and, with a state file set, merges outside edits and
 * writes dirty state back.
 */
#include "ZkSimulator.h"
#include "PacketStream.h"
#include "TcpListener.h"
#include "TerminalError.h"
#include "ZkRecords.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QtDebug>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <sys/stat.h>

namespace orv::sim {

using namespace zk;

namespace {

// Appends the words in order with putU32, the payload used for acks that carry sizes, times and
// checksums.
QByteArray ackData(std::initializer_list<quint32> words) {
    QByteArray out;
    for (quint32 w : words)
        putU32(out, w);
    return out;
}

// A made-up template that starts the way ZKFinger v10 templates do.
QByteArray syntheticTemplate(const QString& userId, int finger) {
    QByteArray out("\x4D\xFD"
                   "SS21",
                   6);
    // Chained SHA-256 from "userId/finger" makes the bytes repeatable, so the same enrolment
    // always gives the same 512 bytes: 6 header bytes, then hash bytes cut to fit.
    QByteArray seed = (userId + u'/' + QString::number(finger)).toUtf8();
    while (out.size() < 512) {
        seed = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
        out.append(seed);
    }
    out.truncate(512);
    return out;
}

// Sent with its terminating NUL in reply to CMD_GET_VERSION.
const char* kVersion = "Ver 6.60 Jan 01 2020";

// Tells a file apart from the one we last wrote or read: its inode, time
// of change and size (empty when it is missing).
QString fileStamp(const QString& path) {
    // When stat fails, e.g. for a missing file, the empty stamp tells absorbStateFileLocked there
    // is nothing to read. The inode changes when a save renames a new file into place, so a
    // rewrite of the same size and time still gets a new stamp.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QStringLiteral("%1/%2.%3/%4")
        .arg(st.st_ino)
        .arg(st.st_mtim.tv_sec)
        .arg(st.st_mtim.tv_nsec)
        .arg(st.st_size);
}

// Equal time, verify, state and user give equal keys, so the merge counts copies of a punch
// instead of telling them apart; the user id comes last, after the numeric fields.
QString punchKey(const SimPunch& p) {
    return QString::asprintf("%d-%d-%d %d:%d:%d|%d|%d|", p.time.year, p.time.month, p.time.day, p.time.hour,
                             p.time.minute, p.time.second, p.verify, p.state) +
           p.userId;
}

// Everything of a state but its punches, for comparing.
QJsonObject withoutPunches(const SimulatorState& s) {
    // Copies every table but the punches into an empty state, so two toJson results can be
    // compared on all other fields.
    SimulatorState rest;
    rest.users = s.users;
    rest.templates = s.templates;
    rest.faces = s.faces;
    rest.clockOffsetSeconds = s.clockOffsetSeconds;
    return rest.toJson();
}

} // namespace

// What the announcing threads need of a connection: its socket (null once
// the connection ended), the lock that keeps packets whole, and the events
// its client registered for.
struct ZkSimulator::Link {
    // Serializes the session's own replies and the frames that announce writes from other threads.
    std::mutex write;
    // Points into the owning Session, which is destroyed when serve returns while copies of the
    // Link may still be held by announce; it is cleared under write first, so announce checks it
    // under the same lock.
    PacketStream* stream = nullptr;
    // Mask from CMD_REG_EVENT; announce sends punches only where EF_ATTLOG is set, so a client
    // that never registers gets none.
    std::atomic<quint32> events = 0;
};

// One client connection: its session id, bulk buffer, upload buffer, faults.
struct ZkSimulator::Session {
    // sessionId comes from the connection number and falls in 0x4001..0x7FFF: connection 1 gets
    // 0x4000 + 7919 + 1.
    Session(ZkSimulator& owner, TcpSocket socket, SimulatorFaults f, int number)
        : sim(owner), stream(std::move(socket)), faults(f), id(number),
          sessionId(static_cast<quint16>(0x4000 + (number * 7919) % 0x3FFF + 1)),
          link(std::make_shared<Link>()) {
        // Members are built in declaration order, so stream already exists when its address is
        // stored here.
        link->stream = &stream;
    }

    ZkSimulator& sim;
    PacketStream stream;
    SimulatorFaults faults;
    int id;
    quint16 sessionId;
    std::shared_ptr<Link> link;
    // Reply number of the request in hand, echoed in every reply frame; serve sets it before
    // handle.
    quint16 replyTo = 0;
    // Requests handled so far, compared by serve against dropAfterPackets.
    int answered = 0;
    // Frames sent so far, counted from 1, compared against corruptChecksumAt.
    int sentPackets = 0;
    // Set by EXIT and RESTART; serve leaves its loop once the ack is sent.
    bool closing = false;
    // Table built by DATA_WRRQ, read in slices by DATA_RDY until FREE_DATA clears it.
    QByteArray bulk;
    // DATA payloads since the last PREPARE_DATA or FREE_DATA, read by CHECKSUM_BUFFER and
    // TMP_WRITE.
    QByteArray upload;

    void pause(int ms) {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    // Every reply packet goes out in one write.
    void reply(quint16 command, const QByteArray& data = {}) {
        // Delay and damage happen before the lock is taken, so a slow reply never blocks announce.
        pause(faults.delayMs);
        QByteArray frame = encodeFrame(command, sessionId, replyTo, data);
        // With corruptChecksumAt = 3 only this connection's third frame is damaged, in one byte; 0
        // or less never matches, since the count starts at 1.
        if (++sentPackets == faults.corruptChecksumAt)
            frame[kPrefixSize + 2] = static_cast<char>(frame[kPrefixSize + 2] ^ 0x5A);
        std::lock_guard lock(link->write);
        stream.write(frame, 5000);
    }

    // A block in the PREPARE_DATA / DATA... / ACK_OK form.
    void sendBlock(const QByteArray& block) {
        // The announced size is the whole block; DATA chunks of at most kMaxChunk follow, so a
        // block of two and a half chunks goes as two full chunks and a half one, then ACK_OK.
        reply(CMD_PREPARE_DATA, ackData({static_cast<quint32>(block.size()), 0}));
        // at == 0 makes an empty block still send one empty DATA packet.
        for (qsizetype at = 0; at < block.size() || at == 0; at += kMaxChunk) {
            pause(sim.m_options.chunkPauseMs);
            reply(CMD_DATA, block.mid(at, kMaxChunk));
            if (block.isEmpty())
                break;
        }
        pause(sim.m_options.chunkPauseMs);
        reply(CMD_ACK_OK);
        pause(sim.m_options.chunkPauseMs);
    }

    // Builds the table a DATA_WRRQ asks for: a 4-byte length of the records, then the records.
    // Even an empty table returns those 4 bytes; only an unsupported inner/fct pair returns empty,
    // which the caller answers with ACK_ERROR. Punches of an unknown enrol number get sn 0, and
    // templates of one are left out.
    QByteArray buildTable(quint16 inner, quint32 fct) {
        std::lock_guard lock(sim.m_mutex);
        const SimulatorState& s = sim.m_state;
        QByteArray records;
        if (inner == CMD_ATTLOG_RRQ) {
            records.reserve(static_cast<qsizetype>(s.punches.size()) * kAttendance40);
            for (const SimPunch& p : s.punches) {
                AttendanceRecord r;
                const SimUser* u = s.userById(p.userId);
                r.sn = u ? u->sn : 0;
                r.userId = p.userId;
                r.verify = static_cast<quint8>(p.verify);
                r.state = static_cast<quint8>(p.state);
                r.time = encodeTime(p.time);
                records.append(encodeAttendance40(r));
            }
        } else if (inner == CMD_USERTEMP_RRQ && fct == FCT_USER) {
            for (const SimUser& u : s.users)
                records.append(
                    encodeUser72({u.sn, u.privilege, u.password, u.name, u.card, u.group, u.userId}));
        } else if (inner == CMD_DB_RRQ && fct == FCT_FINGERTMP) {
            for (const SimTemplate& t : s.templates) {
                const SimUser* u = s.userById(t.userId);
                if (!u)
                    continue;
                // Each template record holds its size (data plus these 6 bytes), the sn, finger
                // and flag, then the data.
                putU16(records, static_cast<quint16>(t.data.size() + 6));
                putU16(records, u->sn);
                records.append(static_cast<char>(t.finger));
                records.append(static_cast<char>(t.flag));
                records.append(t.data);
            }
        } else {
            return {};
        }
        QByteArray buffer;
        putU32(buffer, static_cast<quint32>(records.size()));
        buffer.append(records);
        return buffer;
    }

    // Returns 23 words, the unset ones 0. Words 17, 18 and 19 are the fixed capacities in 14, 15
    // and 16 minus the counts in 6, 4 and 8; only the punch one is clamped at 0.
    QByteArray freeSizes() {
        std::lock_guard lock(sim.m_mutex);
        const SimulatorState& s = sim.m_state;
        std::vector<quint32> w(23, 0);
        w[4] = static_cast<quint32>(s.users.size());
        w[6] = static_cast<quint32>(s.templates.size());
        w[8] = static_cast<quint32>(s.punches.size());
        w[14] = 10000;
        w[15] = 10000;
        w[16] = 200000;
        w[17] = w[14] - w[6];
        w[18] = w[15] - w[4];
        w[19] = w[16] > w[8] ? w[16] - w[8] : 0;
        w[20] = static_cast<quint32>(s.faces.size());
        w[22] = 3000;
        QByteArray out;
        for (quint32 v : w)
            putU32(out, v);
        return out;
    }

    // Matches the exact, case-sensitive name; for any other name known is false and the caller
    // answers ACK_ERROR. The serial number holds the bound port, so simulators on different ports
    // report different serials.
    QString option(const QString& name, bool& known) {
        known = true;
        if (name == "~SerialNumber")
            return QStringLiteral("ORVSIM%1").arg(sim.m_port);
        if (name == "~Platform")
            return QStringLiteral("ZMM220_TFT");
        if (name == "~DeviceName")
            return QStringLiteral("Orvanta simulator");
        if (name == "~OEMVendor")
            return QStringLiteral("Orvanta");
        if (name == "~PIN2Width")
            return QStringLiteral("9");
        if (name == "~ZKFPVersion")
            return QString::number(sim.m_options.fpVersion);
        if (name == "ZKFaceVersion")
            return QStringLiteral("7");
        if (name == "FaceFunOn")
            return sim.m_options.faces ? QStringLiteral("1") : QStringLiteral("0");
        if (name == "~OS" || name == "~SSR" || name == "~ExtendFmt")
            return QStringLiteral("1");
        if (name == "WorkCode" || name == "~IsABCPinEnable" || name == "~T9FunOn" ||
            name == "CompatOldFirmware")
            return QStringLiteral("0");
        if (name == "MAC")
            return QStringLiteral("00:17:61:00:00:01");
        if (name == "IPAddress")
            return sim.m_options.address;
        if (name == "~ProductTime")
            return QStringLiteral("2020-01-01 00:00:00");
        known = false;
        return {};
    }

    void persist() {
        std::lock_guard lock(sim.m_mutex);
        sim.persistLocked();
    }

    // Commands that break out of the switch are answered ACK_OK at the end; those that return have
    // replied already. Most requests get one frame; the sendBlock cases send several.
    void handle(const Packet& p) {
        const QByteArray& d = p.data;
        switch (p.command) {
        case CMD_CONNECT:
        case CMD_REFRESHDATA:
        case CMD_REFRESHOPTION:
        case CMD_CANCELCAPTURE:
        case CMD_STARTVERIFY:
        case CMD_OPTIONS_WRQ:
        case CMD_STATE_RRQ:
            reply(CMD_ACK_OK);
            return;
        case CMD_REG_EVENT:
            // A payload under 4 bytes sets the mask to 0, which turns events off.
            link->events = d.size() >= 4 ? getU32(d, 0) : 0;
            reply(CMD_ACK_OK);
            return;
        case CMD_EXIT:
        case CMD_RESTART:
            reply(CMD_ACK_OK);
            // The serve loop ends after this ack, and the connection's lock is released there.
            closing = true;
            return;
        case CMD_DISABLEDEVICE: {
            std::lock_guard lock(sim.m_mutex);
            // Another session's DISABLEDEVICE takes over the lock, since only the latest session
            // id is kept.
            sim.m_disabledBy = id;
            break;
        }
        case CMD_ENABLEDEVICE: {
            std::vector<SimPunch> released;
            {
                std::lock_guard lock(sim.m_mutex);
                // Punches held while disabled are taken out under m_mutex; the ack is sent first
                // and only then are they announced, so the client sees its reply before the queued
                // events.
                released = sim.releaseLockLocked(id);
            }
            reply(CMD_ACK_OK);
            sim.announce(released);
            return;
        }
        case CMD_GET_VERSION:
            reply(CMD_ACK_OK, QByteArray(kVersion, static_cast<qsizetype>(std::strlen(kVersion)) + 1));
            return;
        case CMD_OPTIONS_RRQ: {
            QByteArray raw = d;
            // The option name ends at the first NUL, and the answer is "name=value" with a NUL
            // after it.
            const qsizetype nul = raw.indexOf('\0');
            if (nul >= 0)
                raw.truncate(nul);
            const QString name = QString::fromLatin1(raw);
            bool known = false;
            const QString value = option(name, known);
            if (!known) {
                reply(CMD_ACK_ERROR);
                return;
            }
            reply(CMD_ACK_OK, (name + u'=' + value).toLatin1() + QByteArray(1, '\0'));
            return;
        }
        case CMD_GET_FREE_SIZES:
            reply(CMD_ACK_OK, freeSizes());
            return;
        case CMD_GET_TIME: {
            QDateTime now;
            {
                std::lock_guard lock(sim.m_mutex);
                now = sim.m_state.clock();
            }
            // The clock is read under m_mutex and the reply is sent after it is released.
            reply(CMD_ACK_OK, ackData({encodeTime(toDeviceTime(now))}));
            return;
        }
        case CMD_SET_TIME: {
            if (d.size() < 4) {
                reply(CMD_ACK_ERROR);
                return;
            }
            const QDateTime t = toDateTime(decodeTime(getU32(d, 0)));
            if (!t.isValid()) {
                reply(CMD_ACK_ERROR);
                return;
            }
            {
                std::lock_guard lock(sim.m_mutex);
                sim.m_state.setClock(t);
                // Saved at once, or put off by persistLocked while a client holds the lock.
                sim.persistLocked();
            }
            break;
        }
        case CMD_DATA_WRRQ: {
            // Bytes 1-2 name the inner command and 3-6 the table; byte 0 is not read.
            if (d.size() < 7) {
                reply(CMD_ACK_ERROR);
                return;
            }
            const QByteArray buffer = buildTable(getU16(d, 1), getU32(d, 3));
            if (buffer.isEmpty()) {
                reply(CMD_ACK_ERROR);
                return;
            }
            // A table of at most smallReplyBytes goes back in one DATA packet. A larger one is
            // kept in bulk and acknowledged with a NUL byte, the size twice and 0, and the client
            // then fetches it in slices with DATA_RDY.
            if (buffer.size() <= sim.m_options.smallReplyBytes) {
                reply(CMD_DATA, buffer);
                return;
            }
            bulk = buffer;
            const auto size = static_cast<quint32>(bulk.size());
            QByteArray stat(1, '\0');
            putU32(stat, size);
            putU32(stat, size);
            putU32(stat, 0);
            reply(CMD_ACK_OK, stat);
            return;
        }
        case CMD_DATA_RDY: {
            if (d.size() < 8) {
                reply(CMD_ACK_ERROR);
                return;
            }
            const quint32 offset = getU32(d, 0);
            const quint32 length = getU32(d, 4);
            // A zero length is acknowledged with no data.
            if (length == 0) {
                reply(CMD_ACK_OK);
                return;
            }
            // Summed as qint64 so offset + length cannot wrap around 32 bits; a range past the end
            // of bulk is refused.
            if (static_cast<qint64>(offset) + length > bulk.size()) {
                reply(CMD_ACK_ERROR);
                return;
            }
            sendBlock(bulk.mid(offset, length));
            return;
        }
        // Both buffers are dropped, ending a transfer in either direction.
        case CMD_FREE_DATA:
            bulk.clear();
            upload.clear();
            break;
        case CMD_PREPARE_DATA: // an upload follows
            upload.clear();
            break;
        case CMD_DATA:
            upload.append(d);
            break;
        case CMD_CHECKSUM_BUFFER:
            // Covers every DATA payload since the last PREPARE_DATA or FREE_DATA.
            reply(CMD_ACK_OK, ackData({static_cast<quint32>(qChecksum(upload))}));
            return;
        case CMD_CLEAR_ATTLOG:
        case CMD_CLEAR_DATA: {
            std::lock_guard lock(sim.m_mutex);
            SimulatorState& s = sim.m_state;
            // CLEAR_ATTLOG empties the punch log only; CLEAR_DATA empties the
            // table its data byte names, or everything without one.
            const bool everything = p.command == CMD_CLEAR_DATA && d.isEmpty();
            const quint32 what =
                p.command == CMD_CLEAR_DATA && !d.isEmpty() ? static_cast<quint8>(d.at(0)) : FCT_ATTLOG;
            // With keepLog the punch log survives clears, while users and templates still go.
            if ((everything || what == FCT_ATTLOG) && !sim.m_options.keepLog)
                s.punches.clear();
            if (everything || what == FCT_FINGERTMP)
                s.templates.clear();
            // Clearing users also drops templates and faces, which belong to enrol numbers.
            if (everything || what == FCT_USER) {
                s.users.clear();
                s.templates.clear();
                s.faces.clear();
            }
            sim.persistLocked();
            break;
        }
        case CMD_USER_WRQ: {
            // Only the two record sizes are taken; decodeUsers reads the single record that size
            // holds.
            if (d.size() != kUser72 && d.size() != kUser28) {
                reply(CMD_ACK_ERROR);
                return;
            }
            const UserRecord r = decodeUsers(d, static_cast<int>(d.size())).front();
            if (r.sn == 0 || r.userId.isEmpty()) {
                reply(CMD_ACK_ERROR);
                return;
            }
            std::lock_guard lock(sim.m_mutex);
            auto& users = sim.m_state.users;
            // The same enrol number under another index: the new index replaces the old record.
            std::erase_if(users, [&](const SimUser& u) { return u.userId == r.userId && u.sn != r.sn; });
            SimUser u{r.sn, r.userId, r.name, r.password, r.privilege, r.card, r.group};
            // A record with the same sn is overwritten in place; otherwise it is appended. With
            // {sn 5, "7"} present, writing {sn 9, "7"} first removes sn 5 and then appends sn 9.
            auto at =
                std::find_if(users.begin(), users.end(), [&](const SimUser& x) { return x.sn == r.sn; });
            if (at != users.end())
                *at = u;
            else
                users.push_back(u);
            sim.persistLocked();
            break;
        }
        case CMD_DELETE_USER: {
            if (d.size() < 2) {
                reply(CMD_ACK_ERROR);
                return;
            }
            std::lock_guard lock(sim.m_mutex);
            auto& s = sim.m_state;
            // Removes every record of that sn's enrol number, with its templates and faces. An
            // unknown sn is not saved but still gets ACK_OK.
            const SimUser* u = s.userBySn(getU16(d, 0));
            if (u) {
                const QString userId = u->userId;
                std::erase_if(s.users, [&](const SimUser& x) { return x.userId == userId; });
                std::erase_if(s.templates, [&](const SimTemplate& x) { return x.userId == userId; });
                std::erase_if(s.faces, [&](const SimFace& x) { return x.userId == userId; });
                sim.persistLocked();
            }
            break;
        }
        case CMD_USERTEMP_RRQ:
        case CMD_GET_USERTEMP: {
            if (d.size() < 3) {
                reply(CMD_ACK_ERROR);
                return;
            }
            QByteArray bytes;
            {
                std::lock_guard lock(sim.m_mutex);
                const auto& s = sim.m_state;
                // The user is found by the sn in bytes 0-1 and the template by the finger in byte
                // 2; if none matches, the reply is ACK_ERROR.
                if (const SimUser* u = s.userBySn(getU16(d, 0)))
                    for (const SimTemplate& t : s.templates)
                        if (t.userId == u->userId && t.finger == static_cast<quint8>(d.at(2)))
                            bytes = t.data;
            }
            if (bytes.isEmpty()) {
                reply(CMD_ACK_ERROR);
                return;
            }
            // GET_USERTEMP adds a trailing NUL; USERTEMP_RRQ sends the bytes as stored.
            if (p.command == CMD_GET_USERTEMP)
                bytes.append('\0');
            sendBlock(bytes);
            return;
        }
        case CMD_TMP_WRITE: {
            if (d.size() < 6) {
                reply(CMD_ACK_ERROR);
                return;
            }
            // Bytes 0-1 are the sn, 2 the finger, 3 the flag and 4-5 the size. The template is the
            // first size bytes of upload, so the DATA upload must come first.
            const quint16 size = getU16(d, 4);
            std::lock_guard lock(sim.m_mutex);
            auto& s = sim.m_state;
            const SimUser* u = s.userBySn(getU16(d, 0));
            if (!u || size == 0 || size > upload.size()) {
                reply(CMD_ACK_ERROR);
                return;
            }
            const int finger = static_cast<quint8>(d.at(2));
            const QString userId = u->userId;
            std::erase_if(s.templates,
                          [&](const SimTemplate& t) { return t.userId == userId && t.finger == finger; });
            // Replaces any template of the same finger for that enrol number.
            s.templates.push_back({userId, finger, static_cast<quint8>(d.at(3)), upload.left(size)});
            sim.persistLocked();
            break;
        }
        case CMD_DELETE_USERTEMP:
        case CMD_DEL_FPTMP: {
            std::lock_guard lock(sim.m_mutex);
            auto& s = sim.m_state;
            QString userId;
            int finger = -1;
            // DEL_FPTMP names the user by a 24-byte text id, DELETE_USERTEMP by sn. A short
            // payload leaves userId empty and finger -1, and the request is still saved and
            // acknowledged.
            if (p.command == CMD_DEL_FPTMP && d.size() >= 25) {
                userId = fieldText(d, 0, 24);
                finger = static_cast<quint8>(d.at(24));
            } else if (p.command == CMD_DELETE_USERTEMP && d.size() >= 3) {
                if (const SimUser* u = s.userBySn(getU16(d, 0)))
                    userId = u->userId;
                finger = static_cast<quint8>(d.at(2));
            }
            std::erase_if(s.templates,
                          [&](const SimTemplate& t) { return t.userId == userId && t.finger == finger; });
            sim.persistLocked();
            break;
        }
        case CMD_STARTENROLL: {
            // The person enrols at once: the template (or, for index 111, the
            // face) is there when the enrolment has started.
            QString userId;
            int finger = 0;
            // A payload of 25 bytes or more holds a text id and the finger at byte 24; one of 5 or
            // more holds a 32-bit number, written as decimal text, and the finger at byte 4.
            if (d.size() >= 25) {
                userId = fieldText(d, 0, 24);
                finger = static_cast<quint8>(d.at(24));
            } else if (d.size() >= 5) {
                userId = QString::number(getU32(d, 0));
                finger = static_cast<quint8>(d.at(4));
            } else {
                reply(CMD_ACK_ERROR);
                return;
            }
            std::lock_guard lock(sim.m_mutex);
            auto& s = sim.m_state;
            // Index 111 stores a face at index 12 whether or not faces are switched on; fingers
            // 0..9 store a fingerprint; anything else is refused.
            if (finger == 111) {
                std::erase_if(s.faces, [&](const SimFace& f) { return f.userId == userId && f.index == 12; });
                s.faces.push_back({userId, 12, syntheticTemplate(userId, finger)});
            } else if (finger <= 9) {
                std::erase_if(s.templates,
                              [&](const SimTemplate& t) { return t.userId == userId && t.finger == finger; });
                s.templates.push_back({userId, finger, 1, syntheticTemplate(userId, finger)});
            } else {
                reply(CMD_ACK_ERROR);
                return;
            }
            sim.persistLocked();
            break;
        }
        case CMD_FACE_RRQ: {
            // With faces off, face requests get ACK_UNKNOWN.
            if (!sim.m_options.faces) {
                reply(CMD_ACK_UNKNOWN);
                return;
            }
            if (d.size() < 3) {
                reply(CMD_ACK_ERROR);
                return;
            }
            QByteArray block;
            {
                std::lock_guard lock(sim.m_mutex);
                const auto& s = sim.m_state;
                const quint16 sn = getU16(d, 0);
                if (const SimUser* u = s.userBySn(sn))
                    for (const SimFace& f : s.faces)
                        if (f.userId == u->userId) {
                            // Each face record is the size, sn, 256 + index and the data; all
                            // faces of the user are joined into one block.
                            putU16(block, static_cast<quint16>(f.data.size()));
                            putU16(block, sn);
                            putU16(block, static_cast<quint16>(256 + f.index));
                            block.append(f.data);
                        }
            }
            if (block.isEmpty()) { // no face of this user: no data
                reply(CMD_DATA);
                return;
            }
            sendBlock(block);
            return;
        }
        case CMD_FACE_WRQ: {
            if (!sim.m_options.faces) {
                reply(CMD_ACK_UNKNOWN);
                return;
            }
            std::lock_guard lock(sim.m_mutex);
            auto& s = sim.m_state;
            // Bytes 0-1 are the sn, 2 the index, the rest the face data; at least one data byte is
            // needed.
            const SimUser* u = d.size() > 3 ? s.userBySn(getU16(d, 0)) : nullptr;
            if (!u) {
                reply(CMD_ACK_ERROR);
                return;
            }
            const int index = static_cast<quint8>(d.at(2));
            const QString userId = u->userId;
            std::erase_if(s.faces, [&](const SimFace& f) { return f.userId == userId && f.index == index; });
            s.faces.push_back({userId, index, d.mid(3)});
            sim.persistLocked();
            break;
        }
        default:
            // Commands not listed get ACK_UNKNOWN and are not saved.
            reply(CMD_ACK_UNKNOWN);
            return;
        }
        reply(CMD_ACK_OK);
    }
};

// The given state is taken as what the state file holds, and its stamp is recorded, so
// absorbStateFileLocked reads the file only after something else changes it.
ZkSimulator::ZkSimulator(SimulatorOptions options, SimulatorState state)
    : m_options(std::move(options)), m_state(std::move(state)) {
    if (!m_options.stateFile.isEmpty()) {
        m_fileState = m_state;
        m_fileStamp = fileStamp(m_options.stateFile);
    }
}

ZkSimulator::~ZkSimulator() {
    stop();
}

// A second start does nothing. m_port comes from the listener, so option() reports the port
// actually bound. The ticker runs only when there are random punches to make or a state file to
// watch.
void ZkSimulator::start() {
    if (m_listener)
        return;
    m_listener = std::make_unique<TcpListener>(m_options.address, m_options.port);
    m_port = m_listener->port();
    m_stopping = false;
    m_acceptor = std::thread([this] { acceptLoop(); });
    if (m_options.punchEveryMs > 0 || !m_options.stateFile.isEmpty())
        m_ticker = std::thread([this] { tickLoop(); });
}

// Order matters. m_stopping ends the accept loop and the session loops, whose waits time out every
// 100. All threads are joined before the listener goes. Then a lock still held is dropped, and its
// pending punches join the log and are saved without being announced.
void ZkSimulator::stop() {
    if (!m_listener)
        return;
    m_stopping = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
    {
        std::lock_guard lock(m_workersMutex);
        for (auto& w : m_workers)
            if (w->thread.joinable())
                w->thread.join();
        m_workers.clear();
    }
    if (m_ticker.joinable())
        m_ticker.join();
    m_listener.reset();
    std::lock_guard lock(m_mutex);
    m_disabledBy = 0;
    for (const SimPunch& p : m_pending)
        m_state.punches.push_back(p);
    m_pending.clear();
    persistLocked();
}

void ZkSimulator::acceptLoop() {
    int nextId = 0;
    while (!m_stopping) {
        // The 100 timeout lets the loop see m_stopping; finished workers are joined and removed on
        // every pass, even when nothing was accepted.
        TcpSocket socket = m_listener->accept(100);
        {
            std::lock_guard lock(m_workersMutex);
            m_workers.remove_if([](const std::unique_ptr<Worker>& w) {
                if (!w->done)
                    return false;
                w->thread.join();
                return true;
            });
        }
        if (!socket.isOpen())
            continue;
        SimulatorFaults faults;
        {
            std::lock_guard lock(m_mutex);
            // Faults set for one connection only apply to the next accepted socket, after which
            // m_faultsSet is cleared.
            if (m_faultsSet) {
                faults = m_faults;
                if (m_faultsOnce)
                    m_faultsSet = false;
            }
        }
        const int id = ++nextId;
        ++m_connections;
        auto worker = std::make_unique<Worker>();
        Worker* w = worker.get();
        w->thread = std::thread([this, w, faults, id, s = std::move(socket)]() mutable {
            serve(std::move(s), faults, id);
            // done is set after serve returns, so the loop above joins only threads that have
            // finished.
            w->done = true;
        });
        std::lock_guard lock(m_workersMutex);
        m_workers.push_back(std::move(worker));
    }
}

// Serves one socket on the calling thread with the same one-time fault handling as acceptLoop.
void ZkSimulator::serveConnection(TcpSocket socket) {
    SimulatorFaults faults;
    {
        std::lock_guard lock(m_mutex);
        if (m_faultsSet) {
            faults = m_faults;
            if (m_faultsOnce)
                m_faultsSet = false;
        }
    }
    serve(std::move(socket), faults, ++m_connections);
}

void ZkSimulator::serve(TcpSocket socket, SimulatorFaults faults, int id) {
    // The link is listed in m_links before any request is read, so punches announced from then on
    // can reach this client.
    Session session(*this, std::move(socket), faults, id);
    {
        std::lock_guard lock(m_mutex);
        m_links.push_back(session.link);
    }
    if (!m_options.quiet)
        std::fprintf(stderr, "zksim: connection %d opened\n", id);
    try {
        while (!m_stopping && !session.closing) {
            // The 100 timeout lets the loop see m_stopping and closing; an empty result just
            // loops.
            const auto payload = session.stream.readPayload(100);
            if (!payload)
                continue;
            const Packet p = decodePayload(*payload, false);
            // A request with a wrong checksum is logged and handled all the same.
            if (checksum(*payload) != 0)
                qWarning("zksim: request %u arrived with a wrong checksum; served anyway", p.command);
            if (p.command == CMD_ACK_OK) // acknowledgement of an event: no answer
                continue;
            std::function<void(quint16)> hook;
            {
                std::lock_guard lock(m_mutex);
                m_commands.push_back(p.command);
                // The hook is copied under m_mutex and called without it, after the reply, so it
                // may call back into the simulator.
                hook = m_hook;
            }
            session.replyTo = p.reply;
            session.handle(p);
            ++session.answered;
            if (hook)
                hook(p.command);
            // With dropAfterPackets = N the connection ends after its Nth handled request; a
            // negative value never ends it.
            if (faults.dropAfterPackets >= 0 && session.answered >= faults.dropAfterPackets)
                break;
        }
    } catch (const std::exception& e) {
        if (!m_options.quiet)
            std::fprintf(stderr, "zksim: connection %d: %s\n", id, e.what());
    }
    std::vector<SimPunch> released;
    {
        // A lost client's lock ends with its connection, as the terminal's own
        // time-out would end it; released before the close, so a client that
        // sees the connection drop finds the terminal unlocked.
        std::lock_guard lock(m_mutex);
        released = releaseLockLocked(id);
        std::erase(m_links, session.link);
    }
    {
        std::lock_guard lock(session.link->write);
        // Cleared under write, so an announce in progress finishes its frame first and later ones
        // skip this connection.
        session.link->stream = nullptr;
    }
    session.stream.close();
    announce(released);
    if (!m_options.quiet)
        std::fprintf(stderr, "zksim: connection %d closed\n", id);
}

// Only the holder can release: any other session id gets an empty list. Held punches join the log
// and are returned for the caller to announce once m_mutex is free; deferred writes are flushed.
std::vector<SimPunch> ZkSimulator::releaseLockLocked(int sessionId) {
    std::vector<SimPunch> released;
    if (m_disabledBy != sessionId)
        return released;
    m_disabledBy = 0;
    if (!m_pending.empty()) {
        for (const SimPunch& p : m_pending)
            m_state.punches.push_back(p);
        released.swap(m_pending);
        persistLocked();
    } else if (m_unsaved || m_dirty) {
        persistLocked();
    }
    return released;
}

void ZkSimulator::persistLocked() {
    if (m_options.stateFile.isEmpty())
        return;
    // While a client holds the device locked (a batch of writes), the file is
    // written once, when the lock ends, instead of after every write.
    if (m_disabledBy != 0) {
        m_unsaved = true;
        return;
    }
    // Outside edits of the file are merged in first, so this write does not overwrite them.
    absorbStateFileLocked();
    m_unsaved = false;
    m_dirty = false;
    try {
        m_state.save(m_options.stateFile);
        // Recorded so the next absorb sees this write as no change.
        m_fileState = m_state;
        m_fileStamp = fileStamp(m_options.stateFile);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zksim: %s\n", e.what());
    }
}

void ZkSimulator::absorbStateFileLocked() {
    const QString stamp = fileStamp(m_options.stateFile);
    // A missing or unchanged file leaves nothing to merge.
    if (stamp.isEmpty() || stamp == m_fileStamp)
        return;
    m_fileStamp = stamp;
    SimulatorState onDisk;
    try {
        onDisk = SimulatorState::load(m_options.stateFile);
    } catch (const std::exception& e) {
        // A bad edit (or one caught half written): said, and tried again at
        // the file's next change.
        std::fprintf(stderr, "zksim: %s; the change of the state file is not taken\n", e.what());
        return;
    }
    // The punches the file gained since we last wrote or read it join the
    // log, and those it lost leave it.
    QHash<QString, int> before;
    // The merge is a multiset difference by punchKey. If the last known file held A, A, B and the
    // disk now holds A, C, then C is added, and one A and the B are removed from the live log;
    // punches made since the last write stay.
    for (const SimPunch& p : m_fileState.punches)
        ++before[punchKey(p)];
    std::vector<SimPunch> added;
    for (const SimPunch& p : onDisk.punches) {
        int& n = before[punchKey(p)];
        if (n > 0)
            --n;
        else
            added.push_back(p);
    }
    std::erase_if(m_state.punches, [&](const SimPunch& p) {
        const auto gone = before.find(punchKey(p));
        if (gone == before.end() || gone.value() <= 0)
            return false;
        --gone.value();
        return true;
    });
    m_state.punches.insert(m_state.punches.end(), added.begin(), added.end());
    // Punches added by editing the file are queued for the ticker to announce, since announce
    // locks m_mutex itself.
    m_toAnnounce.insert(m_toAnnounce.end(), added.begin(), added.end());
    // Users, templates, faces and clock are taken from disk as a whole, but only when the file
    // changed them; otherwise changes made since the last write are kept.
    if (withoutPunches(onDisk) != withoutPunches(m_fileState)) {
        m_state.users = onDisk.users;
        m_state.templates = onDisk.templates;
        m_state.faces = onDisk.faces;
        m_state.clockOffsetSeconds = onDisk.clockOffsetSeconds;
    }
    m_fileState = std::move(onDisk);
    // m_dirty makes the ticker or the next lock release write the merged state back.
    m_dirty = true;
}

// Frames and user sns are built under m_mutex from a copy of m_links. The hook runs and frames are
// written after m_mutex is released, each link locked only for its own writes. Events go out with
// EF_ATTLOG in the frame's session-id place and reply number 0.
void ZkSimulator::announce(const std::vector<SimPunch>& punches) {
    if (punches.empty())
        return;
    std::vector<std::shared_ptr<Link>> links;
    std::vector<QByteArray> frames;
    std::function<void(const SimPunch&)> hook;
    {
        std::lock_guard lock(m_mutex);
        links = m_links;
        hook = m_punchHook;
        for (const SimPunch& p : punches) {
            AttendanceEvent e;
            e.userId = p.userId;
            const SimUser* u = m_state.userById(p.userId);
            e.sn = u ? u->sn : 0;
            e.verify = static_cast<quint8>(p.verify);
            e.state = static_cast<quint8>(p.state);
            e.time = p.time;
            frames.push_back(
                encodeFrame(CMD_REG_EVENT, EF_ATTLOG, 0, encodeAttendanceEvent(e, m_options.eventSize)));
        }
    }
    if (hook)
        for (const SimPunch& p : punches)
            hook(p);
    for (const auto& link : links) {
        // The mask is atomic, so it is read here without m_mutex.
        if (!(link->events & EF_ATTLOG))
            continue;
        std::lock_guard lock(link->write);
        if (!link->stream)
            continue;
        try {
            for (const QByteArray& frame : frames)
                link->stream->write(frame, 1000);
        } catch (const TerminalError&) {
            // A client that does not read: its connection ends.
            link->stream->socket().shutdown();
            // Detached so later announces skip this connection.
            link->stream = nullptr;
        }
    }
}

// Picks at random a user who has not punched yet in the current device second, and switches that
// user's state on each punch, starting at 0. m_lastRandom lives in memory only, so after a restart
// each user starts at 0 again whatever the log holds.
void ZkSimulator::randomPunch() {
    SimPunch p;
    {
        std::lock_guard lock(m_mutex);
        if (m_state.users.empty())
            return;
        p.time = toDeviceTime(m_state.clock());
        std::vector<const SimUser*> free;
        free.reserve(m_state.users.size());
        for (const SimUser& u : m_state.users) {
            const auto last = m_lastRandom.find(u.userId);
            if (last == m_lastRandom.end() || !(last->second.first == p.time))
                free.push_back(&u);
        }
        if (free.empty())
            return; // everyone has punched in this second
        const SimUser* u = free[QRandomGenerator::global()->bounded(static_cast<quint32>(free.size()))];
        const auto last = m_lastRandom.find(u->userId);
        p.userId = u->userId;
        p.verify = 1;
        p.state = last == m_lastRandom.end() ? 0 : 1 - last->second.second; // in, out, in...
        m_lastRandom[p.userId] = {p.time, p.state};
        // While disabled the punch waits in m_pending and is announced only when the lock is
        // released.
        if (m_disabledBy != 0) {
            m_pending.push_back(p);
            return;
        }
        m_state.punches.push_back(p);
        m_dirty = true; // written within a second, not at every punch
    }
    announce({p});
}

// Wakes at least every 100 ms, and for the next punch and the next 250 ms check. A check merges
// outside file edits and saves dirty state once the last ticker save is a second old; both are
// skipped while a client holds the lock. Punches queued by a merge are announced on every check.
void ZkSimulator::tickLoop() {
    using Clock = std::chrono::steady_clock;
    using namespace std::chrono_literals;
    const std::chrono::milliseconds every(m_options.punchEveryMs);
    auto nextPunch = Clock::now() + every;
    auto nextCheck = Clock::now();
    auto lastSave = Clock::now();
    while (!m_stopping) {
        auto wake = std::min(nextCheck, Clock::now() + 100ms);
        if (every.count() > 0)
            wake = std::min(wake, nextPunch);
        std::this_thread::sleep_until(wake);
        const auto now = Clock::now();
        if (every.count() > 0 && now >= nextPunch) {
            randomPunch();
            // Adding every keeps a steady rate; the check below starts the schedule over from now
            // when the loop is more than a second behind.
            nextPunch += every;
            if (now - nextPunch > 1s) // fell far behind: go on from now, without a burst
                nextPunch = now + every;
        }
        if (now < nextCheck)
            continue;
        nextCheck = now + 250ms;
        std::vector<SimPunch> added;
        {
            std::lock_guard lock(m_mutex);
            if (!m_options.stateFile.isEmpty() && m_disabledBy == 0) {
                absorbStateFileLocked();
                if (m_dirty && now - lastSave >= 1s) {
                    persistLocked();
                    lastSave = now;
                }
            }
            added.swap(m_toAnnounce);
        }
        announce(added);
    }
}

// Returns a copy taken under m_mutex.
SimulatorState ZkSimulator::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

// Replaces everything and saves; the merge in persistLocked may still bring in punches from an
// outside edit of the file.
void ZkSimulator::setState(SimulatorState state) {
    std::lock_guard lock(m_mutex);
    m_state = std::move(state);
    persistLocked();
}

// change runs under m_mutex, which is not recursive, so it must not call other locking methods of
// this simulator.
void ZkSimulator::modify(const std::function<void(SimulatorState&)>& change) {
    std::lock_guard lock(m_mutex);
    change(m_state);
    persistLocked();
}

// Stamped with the device clock, offset included, not with local time.
SimPunch ZkSimulator::punch(const QString& userId, int verify, int state) {
    SimPunch p;
    p.userId = userId;
    p.verify = verify;
    p.state = state;
    {
        std::lock_guard lock(m_mutex);
        p.time = toDeviceTime(m_state.clock());
    }
    punchAt(p);
    return p;
}

// Uses the time given. While disabled the punch is queued; otherwise it is logged and saved, then
// announced after m_mutex is released.
void ZkSimulator::punchAt(const SimPunch& punch) {
    {
        std::lock_guard lock(m_mutex);
        if (m_disabledBy != 0) {
            m_pending.push_back(punch);
            return;
        }
        m_state.punches.push_back(punch);
        persistLocked();
    }
    announce({punch});
}

void ZkSimulator::setPunchHook(std::function<void(const SimPunch&)> hook) {
    std::lock_guard lock(m_mutex);
    m_punchHook = std::move(hook);
}

bool ZkSimulator::isDisabled() const {
    std::lock_guard lock(m_mutex);
    return m_disabledBy != 0;
}

int ZkSimulator::pendingPunches() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_pending.size());
}

// everyConnection false applies the faults to the next accepted connection only.
void ZkSimulator::setFaults(SimulatorFaults faults, bool everyConnection) {
    std::lock_guard lock(m_mutex);
    m_faults = faults;
    m_faultsOnce = !everyConnection;
    m_faultsSet = true;
}

void ZkSimulator::setCommandHook(std::function<void(quint16)> hook) {
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

// Every command code handled so far, in order, unknown ones included; event acknowledgements are
// not counted.
std::vector<quint16> ZkSimulator::commandsSeen() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

} // namespace orv::sim
