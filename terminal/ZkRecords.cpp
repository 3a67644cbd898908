/*
 * Converts between the terminal's fixed-width binary records and the structs of ZkRecords.h:
 * attendance-log punches in 40-byte, 16-byte and 8-byte layouts, realtime punch events,
 * face-template blocks, and users in 72- and 28-byte layouts. The decoders check the data length
 * against the record size before reading, so the offsets they use stay inside the buffer. An
 * unknown layout or a cut-short table is reported as TerminalError. Text fields pass through
 * fieldText and textField, which stop at the first NUL and pad or cut to the field's width. The
 * privilege helpers pack the SDK level and the enabled flag into the terminal's privilege byte,
 * and unpack them again.
 */
#include "ZkRecords.h"
#include "TerminalError.h"
#include "ZkProtocol.h"

namespace orv::zk {

// Takes at most width bytes from offset and ends the text at the first NUL inside them. A field
// filled to its full width without a NUL still reads whole. The bytes are read as UTF-8.
QString fieldText(const QByteArray& bytes, int offset, int width) {
    QByteArray field = bytes.mid(offset, width);
    const qsizetype nul = field.indexOf('\0');
    if (nul >= 0)
        field.truncate(nul);
    return QString::fromUtf8(field);
}

// Encodes as UTF-8, cuts to room bytes (one less than width when a NUL must fit), then pads with
// NUL to exactly width bytes. Example: width 8 with nulTerminated gives room 7, so a 9-byte text
// keeps 7 bytes plus one NUL.
QByteArray textField(const QString& text, int width, bool nulTerminated) {
    QByteArray bytes = text.toUtf8();
    const int room = nulTerminated ? width - 1 : width;
    if (bytes.size() > room) {
        // The loop steps back over continuation bytes (10xxxxxx) so that the cut lands on the
        // start of a character. Example: room 7 with a 2-byte character at bytes 6..7 drops that
        // character whole and keeps 6 bytes.
        qsizetype cut = room;
        // Do not split a multi-byte character.
        while (cut > 0 && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80)
            --cut;
        bytes.truncate(cut);
    }
    bytes.append(QByteArray(width - bytes.size(), '\0'));
    return bytes;
}

// Writes the 40-byte layout that decodeAttendance reads back: u16 sn, a 24-byte user id with no
// guaranteed NUL, verify, u32 time at offset 27, state at 31, then 8 zero bytes. workCode has no
// place in this layout.
QByteArray encodeAttendance40(const AttendanceRecord& r) {
    QByteArray out;
    out.reserve(kAttendance40);
    putU16(out, r.sn);
    out.append(textField(r.userId, 24, false));
    out.append(static_cast<char>(r.verify));
    putU32(out, r.time);
    out.append(static_cast<char>(r.state));
    out.append(QByteArray(8, '\0'));
    return out;
}

std::vector<AttendanceRecord> decodeAttendance(const QByteArray& table, int recordSize) {
    // Accepts 8, 16 or any size of 40 and up. Records of 40 bytes or more are read by their first
    // 32 bytes, and the rest of each record is skipped.
    if (recordSize != 8 && recordSize != 16 && recordSize < kAttendance40)
        throw TerminalError(
            QStringLiteral(
                "The terminal keeps punches in %1-byte records, a layout this program does not know.")
                .arg(recordSize));
    // Checked before the loop so that every record read below lies whole inside the table.
    if (table.size() % recordSize != 0)
        throw TerminalError(
            QStringLiteral("The terminal's punch log is cut short (%1 bytes, not a whole number "
                           "of %2-byte records).")
                .arg(table.size())
                .arg(recordSize));
    std::vector<AttendanceRecord> out;
    out.reserve(static_cast<size_t>(table.size() / recordSize));
    const auto byte = [&](qsizetype at) { return static_cast<quint8>(table.at(at)); };
    for (qsizetype at = 0; at < table.size(); at += recordSize) {
        AttendanceRecord r;
        const int o = static_cast<int>(at);
        // Each branch reads only offsets below its record size: up to 31 for the 40-byte layout,
        // 15 for 16 and 7 for 8.
        if (recordSize >= kAttendance40) {
            r.sn = getU16(table, o);
            r.userId = fieldText(table, o + 2, 24);
            r.verify = byte(o + 26);
            r.time = getU32(table, o + 27);
            r.state = byte(o + 31);
        } else if (recordSize == 16) {
            // The 16-byte layout holds the enrol number as a u32, turned into decimal text here.
            // It is the only one of the three layouts that carries a work code.
            r.userId = QString::number(getU32(table, o));
            r.time = getU32(table, o + 4);
            r.state = byte(o + 8);
            r.verify = byte(o + 9);
            r.workCode = getU32(table, o + 12);
        } else {
            // The 8-byte layout names the user by sn alone and leaves userId empty for the caller
            // to resolve.
            r.sn = getU16(table, o);
            r.verify = byte(o + 2);
            r.time = getU32(table, o + 3);
            r.state = byte(o + 7);
        }
        out.push_back(std::move(r));
    }
    return out;
}

namespace {

// Reads six bytes starting at at: the year as an offset from 2000, then month, day, hour, minute
// and second, one byte each.
DeviceTime eventTime(const QByteArray& data, int at) {
    const auto byte = [&](int i) { return static_cast<int>(static_cast<quint8>(data.at(at + i))); };
    return {2000 + byte(0), byte(1), byte(2), byte(3), byte(4), byte(5)};
}

// The inverse of eventTime. Each field is masked to one byte, so a year outside 2000..2255 wraps.
void putEventTime(QByteArray& out, const DeviceTime& t) {
    for (const int v : {t.year - 2000, t.month, t.day, t.hour, t.minute, t.second})
        out.append(static_cast<char>(v & 0xFF));
}

// One punch of `size` bytes at `at` (the caller checked the length).
AttendanceEvent decodeEvent(const QByteArray& data, int at, int size) {
    AttendanceEvent e;
    // Layouts 10 and 14 share their first 10 bytes, and 32, 36, 37 and 52 share their first 32.
    // Only those shared bytes are read; any tail is skipped.
    const auto byte = [&](int i) { return static_cast<quint8>(data.at(at + i)); };
    if (size == 10 || size == 14) {
        e.sn = getU16(data, at);
        e.verify = byte(2);
        e.state = byte(3);
        e.time = eventTime(data, at + 4);
    } else if (size == 12) {
        e.userId = QString::number(getU32(data, at));
        e.verify = byte(4);
        e.state = byte(5);
        e.time = eventTime(data, at + 6);
    } else {
        e.userId = fieldText(data, at, 24);
        e.verify = byte(24);
        e.state = byte(25);
        e.time = eventTime(data, at + 26);
    }
    return e;
}

} // namespace

// A size that is 52 or a multiple of 52 is taken as that many 52-byte punches in a row. This is
// tested first, so 104 is not refused. Any other size must be one of kEventSizes and yields one
// punch. Example: 156 bytes give three punches, 37 gives one, and 40 throws.
std::vector<AttendanceEvent> decodeAttendanceEvents(const QByteArray& data) {
    const int size = static_cast<int>(data.size());
    std::vector<AttendanceEvent> out;
    if (size >= 52 && size % 52 == 0) {
        for (int at = 0; at < size; at += 52)
            out.push_back(decodeEvent(data, at, 52));
        return out;
    }
    for (const int known : kEventSizes)
        if (size == known) {
            out.push_back(decodeEvent(data, 0, size));
            return out;
        }
    throw TerminalError(
        QStringLiteral("The terminal announced a punch in %1 bytes, a layout this program does not know.")
            .arg(size));
}

// Writes the fields of the layout chosen by size, then pads with NUL up to size, so 14, 36, 37 and
// 52 get zero tails. A 12-byte event stores userId.toUInt(), which is 0 for text that is not a
// number.
QByteArray encodeAttendanceEvent(const AttendanceEvent& e, int size) {
    QByteArray out;
    out.reserve(size);
    if (size == 10 || size == 14) {
        putU16(out, e.sn);
    } else if (size == 12) {
        putU32(out, e.userId.toUInt());
    } else {
        out.append(textField(e.userId, 24, false));
    }
    out.append(static_cast<char>(e.verify));
    out.append(static_cast<char>(e.state));
    putEventTime(out, e.time);
    out.append(QByteArray(qMax(0, size - static_cast<int>(out.size())), '\0'));
    return out;
}

// Walks records made of a 6-byte head followed by the template. A trailing piece shorter than 6
// bytes ends the loop without an error. The index field holds 256 plus the face index, so 256
// becomes face 0.
std::vector<FaceRecord> decodeFaces(const QByteArray& block) {
    std::vector<FaceRecord> out;
    for (qsizetype at = 0; at + 6 <= block.size();) {
        const int o = static_cast<int>(at);
        const quint16 size = getU16(block, o);
        if (at + 6 + size > block.size())
            throw TerminalError(QStringLiteral("The terminal's face template is cut short."));
        out.push_back({getU16(block, o + 2), getU16(block, o + 4) - 256, block.mid(at + 6, size)});
        at += 6 + size;
    }
    return out;
}

// The 72-byte layout mirrored by decodeUsers: sn, privilege, 8-byte password, 24-byte name, u32
// card at 35, group at 39, 8 zero bytes, then a 24-byte user id at 48. Password, name and user id
// keep room for a NUL, so they hold at most 7, 23 and 23 bytes.
QByteArray encodeUser72(const UserRecord& u) {
    QByteArray out;
    out.reserve(kUser72);
    putU16(out, u.sn);
    out.append(static_cast<char>(u.privilege));
    out.append(textField(u.password, 8));
    out.append(textField(u.name, 24));
    putU32(out, u.card);
    out.append(static_cast<char>(u.group));
    out.append(QByteArray(8, '\0')); // timezone flag and three timezones: the group's
    out.append(textField(u.userId, 24));
    return out;
}

// The 28-byte layout. The 5-byte password and 8-byte name may fill their fields with no NUL. Byte
// 20 and the u16 at 22 are zero, the group sits at 21, and the enrol number is a u32 at 24, so a
// non-numeric userId is stored as 0.
QByteArray encodeUser28(const UserRecord& u) {
    QByteArray out;
    out.reserve(kUser28);
    putU16(out, u.sn);
    out.append(static_cast<char>(u.privilege));
    out.append(textField(u.password, 5, false));
    out.append(textField(u.name, 8, false));
    putU32(out, u.card);
    out.append('\0');
    out.append(static_cast<char>(u.group));
    putU16(out, 0);
    putU32(out, u.userId.toUInt());
    return out;
}

std::vector<UserRecord> decodeUsers(const QByteArray& table, int recordSize) {
    // Only the two layouts this file writes can be read; the caller picks recordSize.
    if (recordSize != kUser72 && recordSize != kUser28)
        throw TerminalError(
            QStringLiteral(
                "The terminal keeps users in %1-byte records, a layout this program does not know.")
                .arg(recordSize));
    if (table.size() % recordSize != 0)
        throw TerminalError(
            QStringLiteral("The terminal's user table is cut short (%1 bytes).").arg(table.size()));
    std::vector<UserRecord> out;
    for (qsizetype at = 0; at < table.size(); at += recordSize) {
        const int o = static_cast<int>(at);
        UserRecord u;
        u.sn = getU16(table, o);
        u.privilege = static_cast<quint8>(table.at(o + 2));
        if (recordSize == kUser72) {
            u.password = fieldText(table, o + 3, 8);
            u.name = fieldText(table, o + 11, 24);
            u.card = getU32(table, o + 35);
            u.group = static_cast<quint8>(table.at(o + 39));
            u.userId = fieldText(table, o + 48, 24);
        } else {
            u.password = fieldText(table, o + 3, 5);
            u.name = fieldText(table, o + 8, 8);
            u.card = getU32(table, o + 16);
            u.group = static_cast<quint8>(table.at(o + 21));
            u.userId = QString::number(getU32(table, o + 24));
        }
        out.push_back(std::move(u));
    }
    return out;
}

// Clamps the SDK level to 0..3 and places it in bits 3..1 as level 0, 1, 3 or 7; bit 0 set means
// disabled. Example: admin (2) disabled gives 6 | 1 = 7.
quint8 privilegeByte(int sdkPrivilege, bool enabled) {
    static constexpr quint8 levels[] = {0, 2, 6, 14};
    const int index = sdkPrivilege < 0 ? 0 : (sdkPrivilege > 3 ? 3 : sdkPrivilege);
    return static_cast<quint8>(levels[index] | (enabled ? 0 : 1));
}

// Reads bits 3..1: 0 gives user, 1 gives enroller, 3 or 6 give admin, and 2, 4, 5 or 7 give
// super-admin. Each byte that privilegeByte produces maps back to the level it came from.
int sdkPrivilege(quint8 privilegeByte) {
    switch ((privilegeByte >> 1) & 7) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 3:
    case 6:
        return 2;
    default:
        return 3;
    }
}

bool isEnabled(quint8 privilegeByte) {
    return (privilegeByte & 1) == 0;
}

} // namespace orv::zk
