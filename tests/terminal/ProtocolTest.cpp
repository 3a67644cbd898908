/*
 * Checks the terminal wire format through pure functions, with no socket involved: frame encoding
 * and checksums, payload decoding and the inputs it refuses, the packed device time, the
 * attendance and user record layouts, and the layouts of announced punches. Expected bytes are
 * written as hex text and turned into QByteArray by hex(). Each test compares encoder output, or
 * the fields a decoder returns, against those bytes. Encoders and decoders are also checked
 * against each other by encoding a value and decoding it back. Malformed input must raise
 * TerminalError instead of giving a partial result.
 */
#include "TerminalError.h"
#include "ZkProtocol.h"
#include "ZkRecords.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::zk;

namespace {

// Turns spaced hex text such as "D0 07 29" into raw bytes. fromHex would also skip the spaces, but
// removing them first keeps the conversion strict.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Each case gives the command, session, reply number and data, together with the full frame that
// encodeFrame must produce from them.
TEST(ProtocolTest, FramesMatchTheWorkedExamples) {
    struct Case {
        quint16 command, session, reply;
        const char* data;
        const char* frame;
    };
    const Case cases[] = {
        {CMD_CONNECT, 0, 0, "", "50 50 82 7D 08 00 00 00 E8 03 17 FC 00 00 00 00"},
        {CMD_SET_TIME, 0x1234, 5, "B5 F9 5E 2E",
         "50 50 82 7D 0C 00 00 00 CA 00 E8 C4 34 12 05 00 B5 F9 5E 2E"},
        {CMD_FREE_DATA, 0x1234, 5, "", "50 50 82 7D 08 00 00 00 DE 05 E8 E7 34 12 05 00"},
        {CMD_ACK_OK, 0x1234, 7, "", "50 50 82 7D 08 00 00 00 D0 07 F4 E5 34 12 07 00"},
        {CMD_DATA_WRRQ, 0x1234, 6, "01 0D 00 00 00 00 00 00 00 00 00",
         "50 50 82 7D 13 00 00 00 DF 05 E5 DA 34 12 06 00 01 0D 00 00 00 00 00 00 00 00 00"},
        {CMD_DATA_RDY, 0x1234, 7, "00 00 00 00 C0 FF 00 00",
         "50 50 82 7D 10 00 00 00 E0 05 23 E8 34 12 07 00 00 00 00 00 C0 FF 00 00"},
        {CMD_ACK_OK, 0x1234, 6, "00 A0 86 01 00 A0 86 01 00 00 00 00 00",
         "50 50 82 7D 15 00 00 00 D0 07 E8 A2 34 12 06 00 00 A0 86 01 00 A0 86 01 00 00 00 00 00"},
    };
    // Both sides are compared as spaced hex text, so a failure prints readable bytes instead of
    // raw binary.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(encodeFrame(c.command, c.session, c.reply, hex(c.data)).toHex(' '),
                  hex(c.frame).toHex(' '));
        // bulkRequest(CMD_ATTLOG_RRQ, 0) must give exactly the data bytes of the CMD_DATA_WRRQ
        // case above. This check does not depend on c.
        EXPECT_EQ(bulkRequest(CMD_ATTLOG_RRQ, 0), hex("01 0D 00 00 00 00 00 00 00 00 00"));
    }
}

// Each payload has its checksum field (bytes 2–3) set to zero, so checksum() must reproduce the
// value that the real packet carries there.
TEST(ProtocolTest, ChecksumOfPublishedVectorsIncludingOddLength) {
    // Payloads with their checksum field zeroed, and the checksum they carry.
    const QByteArray face =
        hex("0B 00 00 00 F3 8D 03 00") + QByteArray("ZKFaceVersion", 13) + QByteArray(1, '\0');
    EXPECT_EQ(checksum(face), 0x175A);
    // This payload is nine bytes long, so the odd final byte must be folded into the sum too.
    EXPECT_EQ(checksum(hex("D0 07 00 00 F3 8D 0A 00 09")), 0x6A29);
    // A received packet verifies to 0 and decodes.
    const QByteArray payload = hex("D0 07 29 6A F3 8D 0A 00 09");
    EXPECT_EQ(checksum(payload), 0);
    const Packet p = decodePayload(payload);
    EXPECT_EQ(p.command, CMD_ACK_OK);
    EXPECT_EQ(p.session, 0x8DF3);
    // Command, session and reply are read low byte first from the header fields, and everything
    // after the eight header bytes is data.
    EXPECT_EQ(p.reply, 10);
    EXPECT_EQ(p.data, hex("09"));
}

TEST(ProtocolTest, MalformedPayloadsAndPrefixesAreRefused) {
    // Byte 8 is the one data byte. Changing it from 0x09 to 0x08 leaves the stored checksum stale,
    // so verification has to fail.
    QByteArray damaged = hex("D0 07 29 6A F3 8D 0A 00 09");
    damaged[8] = 0x08;
    EXPECT_THROW(decodePayload(damaged), TerminalError);
    // Passing false skips checksum verification, so the damaged payload still decodes.
    EXPECT_NO_THROW(decodePayload(damaged, false));
    // Three bytes cannot hold the eight-byte payload header.
    EXPECT_THROW(decodePayload(hex("D0 07 29")), TerminalError);
    EXPECT_THROW(payloadLength(hex("50 50 82 7D 04 00 00 00").constData()), TerminalError);
    EXPECT_THROW(payloadLength(hex("50 50 82 7D 00 00 00 7F").constData()), TerminalError);
    EXPECT_THROW(payloadLength(hex("48 54 54 50 08 00 00 00").constData()), TerminalError);
    // The accepted prefix shows the length being read from bytes 4–7 low byte first: 08 00 01 00
    // gives 0x10008. The three prefixes above that throw are refused.
    EXPECT_EQ(payloadLength(hex("50 50 82 7D 08 00 01 00").constData()), 0x10008u);
}

TEST(ProtocolTest, TimeEncodingMatchesExamplesAndRoundTrips) {
    EXPECT_EQ(encodeTime({2024, 3, 15, 8, 30, 45}), 0x2E5EF9B5u);
    EXPECT_EQ(decodeTime(0x2E5EF9B5u), (DeviceTime{2024, 3, 15, 8, 30, 45}));
    EXPECT_EQ(decodeTime(0x2368B36Bu), (DeviceTime{2018, 6, 25, 17, 50, 35}));
    // Round trips include the first and last years shown, a leap day, single-digit fields and the
    // last second of a day.
    const DeviceTime samples[] = {{2000, 1, 1, 0, 0, 0},
                                  {2024, 2, 29, 23, 59, 59},
                                  {2024, 3, 7, 9, 5, 2},
                                  {2024, 12, 31, 12, 0, 1},
                                  {2099, 12, 31, 23, 59, 59}};
    for (const DeviceTime& t : samples)
        EXPECT_EQ(decodeTime(encodeTime(t)), t);
    // A corrupt record may name a day no calendar has.
    EXPECT_FALSE(toDateTime({2024, 2, 31, 8, 0, 0}).isValid());
}

TEST(ProtocolTest, AttendanceAndUserRecordsMatchTheExampleLayouts) {
    const QByteArray record =
        hex("01 00 31 30 30 31 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 "
            "B5 F9 5E 2E 00 00 00 00 00 00 00 00 00");
    AttendanceRecord r;
    r.sn = 1;
    r.userId = "1001";
    r.verify = 1;
    r.time = encodeTime({2024, 3, 15, 8, 30, 45});
    EXPECT_EQ(encodeAttendance40(r), record);
    // Two concatenated 40-byte records decode into two records, which shows the data is cut into
    // record-size pieces.
    const auto decoded = decodeAttendance(record + record, 40);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[1].userId, "1001");
    EXPECT_EQ(decoded[1].verify, 1);
    EXPECT_EQ(decoded[1].time, 0x2E5EF9B5u);
    // A length that is not a whole number of records is refused, not truncated.
    EXPECT_THROW(decodeAttendance(record.left(39), 40), TerminalError);
    EXPECT_THROW(decodeAttendance(record, 12), TerminalError);

    // Both the expected bytes below and the decoded fields show this order: sn, privilege,
    // password, name, 6543, 1, userId.
    UserRecord u{0x0E, 0x06, "123456", "Nuevo", 6543, 1, "11224488"};
    const QByteArray user = encodeUser72(u);
    ASSERT_EQ(user.size(), 72);
    EXPECT_EQ(user.left(3), hex("0E 00 06"));
    // 6543 is 0x198F, so it is stored low byte first at offset 35, and the value 1 follows it.
    EXPECT_EQ(user.mid(35, 5), hex("8F 19 00 00 01"));
    const UserRecord back = decodeUsers(user, 72).front();
    EXPECT_EQ(back.userId, "11224488");
    EXPECT_EQ(back.name, "Nuevo");
    EXPECT_EQ(back.password, "123456");
    EXPECT_EQ(sdkPrivilege(back.privilege), 2);
    // A 24-byte name field keeps 23 bytes and never splits a character.
    u.name = QString(22, u'A') + QStringLiteral("ñ");
    EXPECT_EQ(decodeUsers(encodeUser72(u), 72).front().name, QString(22, u'A'));
    // The old firmware's layouts: 28-byte users with a numeric PIN, 16-byte punches.
    const UserRecord old = decodeUsers(encodeUser28({7, 0, "12", "ANA", 0, 1, "1007"}), 28).front();
    EXPECT_EQ(old.sn, 7);
    EXPECT_EQ(old.userId, "1007");
    EXPECT_EQ(old.name, "ANA");
    // In the 16-byte layout the user is a number: EF 03 00 00 read low byte first is 1007, and it
    // comes back as the text "1007". The time bytes are the same value encodeTime produced above.
    const auto pin = decodeAttendance(hex("EF 03 00 00 B5 F9 5E 2E 01 02 00 00 00 00 00 00"), 16).front();
    EXPECT_EQ(pin.userId, "1007");
    EXPECT_EQ(pin.state, 1);
    EXPECT_EQ(pin.verify, 2);
    EXPECT_EQ(privilegeByte(0, false), 1);
    EXPECT_EQ(privilegeByte(3, true), 14);
}

} // namespace

namespace {

TEST(ProtocolTest, AnnouncedPunchesDecodeInEveryLayoutTerminalsSend) {
    // "1001", face, break-out, 2024-03-15 08:30:45 in the six-byte time.
    const QByteArray time = hex("18 03 0F 08 1E 2D");
    // 24 bytes of user text (four characters plus 20 zeros), then verify 3 and state 2, then the
    // six time bytes: 32 bytes in all. The longer cases extend this with trailing bytes that are
    // ignored.
    const QByteArray tft = QByteArray("1001").append(QByteArray(20, '\0')) + hex("03 02") + time;
    // Each case is named after its byte length, and decoding depends on that length alone.
    struct Case {
        const char* name;
        QByteArray data;
        QString userId; // empty: named by index 7
    };
    const Case cases[] = {
        {"32 (TFT)", tft, "1001"},
        {"36", tft + hex("00 00 00 00"), "1001"},
        {"37", tft + hex("01 02 03 04 05"), "1001"},
        {"52", tft + QByteArray(20, '\x55'), "1001"},
        {"10 (user index)", hex("07 00 03 02") + time, ""},
        {"14 (user index, work code)", hex("07 00 03 02") + time + hex("09 00 00 00"), ""},
        {"12 (enrol number)", hex("E9 03 00 00 03 02") + time, "1001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<AttendanceEvent> events = decodeAttendanceEvents(c.data);
        ASSERT_EQ(events.size(), 1u);
        const AttendanceEvent& e = events.front();
        EXPECT_EQ(e.userId, c.userId);
        // The index layouts carry no user text, so the index from the leading 07 00 must appear in
        // sn instead.
        if (c.userId.isEmpty()) {
            EXPECT_EQ(e.sn, 7);
        }
        EXPECT_EQ(e.verify, 3);
        EXPECT_EQ(e.state, 2);
        EXPECT_EQ(e.time, (DeviceTime{2024, 3, 15, 8, 30, 45}));
        // What the simulator sends reads back the same.
        const auto again = decodeAttendanceEvents(encodeAttendanceEvent(e, static_cast<int>(c.data.size())));
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again.front().userId, e.userId);
        EXPECT_EQ(again.front().time, e.time);
    }
    // Several 52-byte punches in one packet.
    AttendanceEvent second = decodeAttendanceEvents(tft).front();
    second.userId = "1002";
    // 32 + 20 zero bytes make the first 52-byte punch, and the encoded second punch is another 52,
    // so 104 bytes split into two events.
    const auto two = decodeAttendanceEvents(tft + QByteArray(20, '\0') + encodeAttendanceEvent(second, 52));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].userId, "1002");
    // Any other size is no layout we know, not a guess.
    for (const int size : {0, 9, 16, 31, 40, 53, 70}) {
        SCOPED_TRACE(size);
        EXPECT_THROW(decodeAttendanceEvents(QByteArray(size, '\x01')), TerminalError);
    }
}

} // namespace
