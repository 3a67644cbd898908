/*
 * Splits the socket's byte stream into payloads by their length prefix. readPayload returns a
 * buffered payload once one is complete, and otherwise reads more until the deadline.
 */
#include "PacketStream.h"
#include "TerminalError.h"

#include <QDeadlineTimer>

namespace orv {

std::optional<QByteArray> PacketStream::takePayload() {
    if (m_buffer.size() < zk::kPrefixSize)
        return std::nullopt;
    const quint32 length = zk::payloadLength(m_buffer.constData());
    // A payload that has not fully arrived stays in the buffer, prefix included, until a later
    // read completes it.
    if (m_buffer.size() < zk::kPrefixSize + static_cast<qsizetype>(length))
        return std::nullopt;
    QByteArray payload = m_buffer.mid(zk::kPrefixSize, length);
    m_buffer.remove(0, zk::kPrefixSize + length);
    return payload;
}

std::optional<QByteArray> PacketStream::readPayload(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (auto payload = takePayload())
            return payload;
        const int left = static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
        const QByteArray chunk = m_socket.readSome(256 * 1024, left);
        if (chunk.isEmpty())
            return std::nullopt;
        feed(chunk);
    }
}

} // namespace orv
