#pragma once

#include "ZkRecords.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace orv::zk {

// Decodes the terminal's punch table as its bytes arrive, chunk by chunk: the
// table's 4-byte length, then records of one size, cut anywhere by the
// chunks of the transfer. Holds at most one record's bytes between calls.
class AttendanceStream {
public:
    // countedRecords: the number of punches the terminal reported, which
    // tells the record size (as the table's length divided by it; 40 bytes
    // when that does not divide).
    explicit AttendanceStream(quint32 countedRecords) : m_counted(countedRecords) {}

    // Takes the next bytes of the table and returns the records they
    // complete. Bytes past the table's own length are ignored. Throws
    // TerminalError for a record layout this program does not know.
    std::vector<AttendanceRecord> feed(const QByteArray& bytes);
    // After the last bytes: throws TerminalError when the table stopped
    // short of its own length (or before its length).
    void finish() const;

    // Known once the length has arrived.
    std::optional<quint32> tableBytes() const { return m_length; }
    int recordSize() const { return m_recordSize; }
    // The number of records the table holds, once its length is known.
    quint32 recordCount() const { return m_length && m_recordSize > 0 ? *m_length / m_recordSize : 0; }

private:
    quint32 m_counted;
    QByteArray m_pending; // the length's bytes, then a partial record
    std::optional<quint32> m_length;
    int m_recordSize = kAttendance40;
    quint64 m_taken = 0; // bytes of the table consumed after its length
};

} // namespace orv::zk
