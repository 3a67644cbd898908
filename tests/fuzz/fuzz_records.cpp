// Hostile record tables: punches in every layout, users, face templates, and
// the punch log read as a stream cut anywhere, which must give what the
// whole table gives.
#include "AttendanceStream.h"
#include "TerminalError.h"
#include "ZkProtocol.h"
#include "ZkRecords.h"

#include <cstdlib>

using namespace orv;
using namespace orv::zk;

namespace {

// Two decodes agree only if they have the same length and each position matches on all six
// compared fields, in order.
bool same(const std::vector<AttendanceRecord>& a, const std::vector<AttendanceRecord>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].sn != b[i].sn || a[i].userId != b[i].userId || a[i].verify != b[i].verify ||
            a[i].time != b[i].time || a[i].state != b[i].state || a[i].workCode != b[i].workCode)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size < 3)
        return 0;
    // The first byte is the record count handed to the stream and used to infer the record size of
    // the whole table.
    const quint32 counted = data[0];
    // The second byte sets the cut size for the streamed read, from 1 to 97 bytes.
    const size_t step = 1 + data[1] % 97;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));

    // Each layout is decoded on its own, including size 3. Only TerminalError is tolerated; any
    // other exception ends the run as a finding.
    for (const int recordSize : {8, 16, 40, 49, 3}) {
        try {
            for (const AttendanceRecord& r : decodeAttendance(bytes, recordSize))
                (void)decodeTime(r.time);
        } catch (const TerminalError&) {
        }
    }
    for (const int recordSize : {kUser72, kUser28}) {
        try {
            for (const UserRecord& u : decodeUsers(bytes, recordSize)) {
                (void)sdkPrivilege(u.privilege);
                (void)encodeUser72(u);
                (void)encodeUser28(u);
            }
        } catch (const TerminalError&) {
        }
    }
    try {
        (void)decodeFaces(bytes);
    } catch (const TerminalError&) {
    }

    // The buffer as the terminal sends it: its length, then the table.
    std::vector<AttendanceRecord> whole;
    bool wholeOk = true;
    // Stays at the 40-byte layout when the count is zero or does not divide the table evenly.
    int recordSize = kAttendance40;
    try {
        if (bytes.size() < 4)
            throw TerminalError(QStringLiteral("short"));
        const quint32 n = getU32(bytes, 0);
        // The first four bytes give the table length, which must fit in the bytes that follow.
        // Anything after the table is ignored.
        if (n > static_cast<quint32>(bytes.size() - 4))
            throw TerminalError(QStringLiteral("cut"));
        const QByteArray table = bytes.mid(4, n);
        // For example, a 98-byte table with a count of 2 gives a record size of 49. Sizes above
        // 1024 are not taken.
        if (counted > 0 && table.size() % counted == 0 && table.size() / counted > 0 &&
            table.size() / counted <= 1024)
            recordSize = static_cast<int>(table.size() / counted);
        whole = decodeAttendance(table, recordSize);
    } catch (const TerminalError&) {
        wholeOk = false;
    }
    std::vector<AttendanceRecord> streamed;
    bool streamOk = true;
    try {
        // The stream gets the same count and the same bytes, in pieces. finish() is where a table
        // left incomplete after the last piece is expected to fail.
        AttendanceStream stream(counted);
        for (qsizetype at = 0; at < bytes.size(); at += static_cast<qsizetype>(step)) {
            auto part = stream.feed(bytes.mid(at, static_cast<qsizetype>(step)));
            streamed.insert(streamed.end(), part.begin(), part.end());
        }
        stream.finish();
    } catch (const TerminalError&) {
        streamOk = false;
    }
    // The whole and streamed reads must both fail or both succeed, and when they succeed they must
    // give the same records.
    if (wholeOk != streamOk || (wholeOk && !same(whole, streamed)))
        std::abort();
    return 0;
}
