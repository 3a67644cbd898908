// Hostile requests to the terminal simulator: whatever a client sends, zksim
// answers or drops the connection, and never crashes. The input is a list of
// requests (u16 command, u8 data length, data), framed and numbered as a
// client frames them; an input whose first byte is odd goes on the wire as
// it is instead.
#include "TcpSocket.h"
#include "TerminalError.h"
#include "ZkProtocol.h"
#include "ZkSimulator.h"

#include <QDate>

#include <sys/socket.h>
#include <thread>

using namespace orv;
using namespace orv::sim;

namespace {

SimulatorState smallTerminal() {
    SimulatorState s;
    s.ensureUsers({"1", "2", "1001"});
    s.generatePunches(30, {"1", "2", "1001"}, QDate(2024, 3, 1));
    s.templates.push_back({"1", 0, 1, QByteArray(64, 'T')});
    s.faces.push_back({"2", 12, QByteArray(40, 'F')});
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size == 0)
        return 0;
    static const SimulatorState start = smallTerminal();
    QByteArray wire;
    if (data[0] & 1) {
        wire = QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    } else {
        quint16 reply = 0;
        for (size_t at = 1; at + 3 <= size;) {
            const quint16 command = static_cast<quint16>(data[at] | (data[at + 1] << 8));
            const size_t length = std::min<size_t>(data[at + 2], size - at - 3);
            const QByteArray body(reinterpret_cast<const char*>(data + at + 3),
                                  static_cast<qsizetype>(length));
            wire.append(zk::encodeFrame(command, 0x4321, reply++, body));
            at += 3 + length;
        }
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    TcpSocket client(fds[0]);
    TcpSocket server(fds[1]);
    try {
        client.writeAll(wire, 1000);
    } catch (const TerminalError&) {
        return 0;
    }
    ::shutdown(fds[0], SHUT_WR);
    // Replies are read off as they come, so the simulator never waits on a full socket.
    std::thread drain([&] {
        try {
            for (;;)
                (void)client.readSome(1 << 16, 2000);
        } catch (const TerminalError&) {
        }
    });
    SimulatorOptions options;
    options.chunkPauseMs = 0;
    ZkSimulator sim(options, start);
    sim.serveConnection(std::move(server));
    drain.join();
    return 0;
}
