#pragma once

#include "ZkProtocol.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

// The record layouts of the terminal's tables.
namespace orv::zk {

// One punch of the attendance log.
struct AttendanceRecord {
    quint16 sn = 0;    // the terminal's internal user index
    QString userId;    // the enrol number as text
    quint8 verify = 0; // 0 password, 1 finger, 2 card, 3 face, ...
    quint32 time = 0;  // encoded as encodeTime
    quint8 state = 0;  // 0 check-in, 1 check-out, 2 break-out, 3 break-in, 4/5 overtime in/out
    quint32 workCode = 0;
};

// A punch that the terminal announces as it is made (the data of an
// EF_ATTLOG event).
struct AttendanceEvent {
    QString userId;    // the enrol number; empty in the layouts that name the user by index only
    quint16 sn = 0;    // the user index of those layouts
    quint8 verify = 0; // as in AttendanceRecord
    quint8 state = 0;
    DeviceTime time;
};

// The sizes of an attendance event's data that terminals send:
//   32  user id (24 bytes, NUL-padded), verify, state, time (TFT firmware);
//   36, 37 and 52: the same 32 bytes followed by 4, 5 or 20 more;
//   10  u16 user index, verify, state, time;  14: the same and 4 more bytes;
//   12  u32 enrol number, verify, state, time.
// The time is six bytes: year from 2000, month, day, hour, minute, second.
inline constexpr int kEventSizes[] = {10, 12, 14, 32, 36, 37, 52};

// The punches of one event packet: one, or several 52-byte ones one after
// another. Throws TerminalError for data of any other size.
std::vector<AttendanceEvent> decodeAttendanceEvents(const QByteArray& data);
// One punch in the layout of `size` (one of kEventSizes).
QByteArray encodeAttendanceEvent(const AttendanceEvent& e, int size);

// One user of the user table.
struct UserRecord {
    quint16 sn = 0;
    quint8 privilege = 0; // bit 0: disabled; bits 3..1: level (0 user, 1 enroller, 3 admin, 7 super-admin)
    QString password;
    QString name;
    quint32 card = 0;
    quint8 group = 1;
    QString userId;
};

inline constexpr int kAttendance40 = 40;
inline constexpr int kUser72 = 72;
inline constexpr int kUser28 = 28;

QByteArray encodeAttendance40(const AttendanceRecord& r);

// Decodes a table of records of recordSize bytes each (40 or more: the TFT
// layout; 16: numeric PIN; 8: sn only, userId left empty). Throws
// TerminalError when the table length is no multiple of the record size or
// the size is one this client does not know.
std::vector<AttendanceRecord> decodeAttendance(const QByteArray& table, int recordSize);

// One face template of a user, as the face read returns them.
struct FaceRecord {
    quint16 sn = 0;
    int index = 0;
    QByteArray data;
};
// The records of a face read: u16 template length, u16 sn, u16 256 + face
// index, then the template bytes. Throws TerminalError when a record is cut
// short.
std::vector<FaceRecord> decodeFaces(const QByteArray& block);

QByteArray encodeUser72(const UserRecord& u);
QByteArray encodeUser28(const UserRecord& u);
std::vector<UserRecord> decodeUsers(const QByteArray& table, int recordSize);

// Text of a fixed-width, NUL-padded field, and the field for a text
// (truncated so that a terminating NUL fits when nulTerminated).
QString fieldText(const QByteArray& bytes, int offset, int width);
QByteArray textField(const QString& text, int width, bool nulTerminated = true);

// SDK privilege (0 user, 1 enroller, 2 admin, 3 super-admin) and enabled flag
// to the privilege byte, and back.
quint8 privilegeByte(int sdkPrivilege, bool enabled);
int sdkPrivilege(quint8 privilegeByte);
bool isEnabled(quint8 privilegeByte);

} // namespace orv::zk
