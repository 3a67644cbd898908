// Hostile bytes on the terminal's TCP stream: the framing by length prefix
// (fed in pieces, as reads cut it), the packet decoder and the checksum.
#include "PacketStream.h"
#include "TerminalError.h"
#include "ZkProtocol.h"

#include <cstdlib>

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte says where the reads cut the stream.
    const size_t step = 1 + data[0] % 64;
    const QByteArray wire(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    PacketStream stream;
    try {
        for (qsizetype at = 0; at < wire.size(); at += static_cast<qsizetype>(step)) {
            stream.feed(wire.mid(at, static_cast<qsizetype>(step)));
            while (const auto payload = stream.takePayload()) {
                const zk::Packet loose = zk::decodePayload(*payload, false);
                try {
                    const zk::Packet p = zk::decodePayload(*payload);
                    // A packet that verifies is encoded back to the same bytes, but
                    // for the checksum itself: 0x0000 and 0xFFFF both verify where
                    // the sum is zero (one's complement has two zeros).
                    QByteArray again = zk::encodePayload(p.command, p.session, p.reply, p.data);
                    if (zk::checksum(again) != 0 || again.size() != payload->size())
                        std::abort();
                    again[2] = (*payload)[2];
                    again[3] = (*payload)[3];
                    if (again != *payload)
                        std::abort();
                } catch (const TerminalError&) {
                    if (zk::checksum(*payload) == 0)
                        std::abort(); // refused although its checksum verifies
                }
                if (loose.data.size() != payload->size() - zk::kHeaderSize)
                    std::abort();
            }
        }
    } catch (const TerminalError&) {
        // a bad prefix: refused with a message, as it must be
    }
    return 0;
}
