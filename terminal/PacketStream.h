#pragma once

#include "TcpSocket.h"
#include "ZkProtocol.h"

#include <QByteArray>

#include <optional>

namespace orv {

// Frames terminal packets on a TCP stream by their length prefix: a read may
// hold several packets, and a packet may arrive over several reads.
class PacketStream {
public:
    PacketStream() = default;
    explicit PacketStream(TcpSocket socket) : m_socket(std::move(socket)) {}

    TcpSocket& socket() { return m_socket; }
    bool isOpen() const { return m_socket.isOpen(); }
    void close() {
        m_socket.close();
        m_buffer.clear();
    }

    // The next whole payload (header + data), or nullopt when none was
    // complete within timeoutMs (bytes of a partial packet are kept). Throws
    // TerminalError when the peer closed the connection or the prefix is bad.
    std::optional<QByteArray> readPayload(int timeoutMs);

    void write(const QByteArray& frame, int timeoutMs) { m_socket.writeAll(frame, timeoutMs); }

    // The framing alone: bytes in as they came off the wire, whole payloads
    // out (nullopt until one is complete). Throws TerminalError for a bad
    // prefix. readPayload() uses these.
    void feed(const QByteArray& bytes) { m_buffer.append(bytes); }
    std::optional<QByteArray> takePayload();

private:
    TcpSocket m_socket;
    QByteArray m_buffer;
};

} // namespace orv
