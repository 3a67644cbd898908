/*
 * Decodes the terminal's punch table as it arrives in chunks of any size. feed first gathers the
 * 4-byte length and picks the record size, then decodes only whole records and keeps the rest for
 * the next call. finish checks at the end that the whole length arrived.
 */
#include "AttendanceStream.h"
#include "TerminalError.h"
#include "ZkProtocol.h"

namespace orv::zk {

std::vector<AttendanceRecord> AttendanceStream::feed(const QByteArray& bytes) {
    QByteArray data = m_pending + bytes;
    m_pending.clear();
    if (!m_length) {
        if (data.size() < 4) {
            m_pending = data;
            return {};
        }
        m_length = getU32(data, 0);
        data.remove(0, 4);
        // With 10 punches counted and a length of 400, records are 40 bytes. A count of 0, or a
        // quotient that is not a whole 1 to 1024, keeps the default size.
        if (m_counted > 0 && *m_length % m_counted == 0 && *m_length / m_counted > 0 &&
            *m_length / m_counted <= 1024)
            m_recordSize = static_cast<int>(*m_length / m_counted);
        // A table that is no whole number of records, or of a layout this
        // program does not know, is refused before any punch is handed on.
        if (*m_length % m_recordSize != 0)
            throw TerminalError(
                QStringLiteral("The terminal's punch log is cut short (%1 bytes, not a whole number "
                               "of %2-byte records).")
                    .arg(*m_length)
                    .arg(m_recordSize));
        decodeAttendance({}, m_recordSize);
    }
    // Only the table's own length counts.
    const quint64 left = *m_length - m_taken;
    // Bytes past the length are dropped. For example, 100 bytes with 40-byte records gives 80
    // decoded bytes and 20 kept for the next call.
    if (static_cast<quint64>(data.size()) > left)
        data.truncate(static_cast<qsizetype>(left));
    const qsizetype whole = data.size() - data.size() % m_recordSize;
    m_taken += static_cast<quint64>(whole);
    m_pending = data.mid(whole);
    if (whole == 0)
        return {};
    return decodeAttendance(data.left(whole), m_recordSize);
}

void AttendanceStream::finish() const {
    if (!m_length)
        throw TerminalError(QStringLiteral("The terminal sent its punch log without its length."));
    const quint64 got = m_taken + static_cast<quint64>(m_pending.size());
    if (got < *m_length)
        throw TerminalError(QStringLiteral("The terminal sent its punch log cut short (%1 of %2 bytes).")
                                .arg(got)
                                .arg(*m_length));
}

} // namespace orv::zk
