/*
 * Checks the string cipher through its free functions: a hand-worked key step, round trips over
 * long text and every byte value, decimal seed parsing, seeds picked so the output fits an ini
 * value, and refusal of characters beyond Latin-1. Each cipher byte feeds the next key, so
 * EncryptStr and DecryptStr must walk a string in the same order with the same seed.
 */
#include "Cipher.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {

// The routine worked by hand: key seed 0x1234, plain "A" (0x41).
// out = 0x41 ^ 0x12 = 0x53 ('S').
TEST(Cipher, WorkedExample) {
    EXPECT_EQ(EncryptStr("A", 0x1234), "S");
    EXPECT_EQ(DecryptStr("S", 0x1234), "A");
    // second character: key = (0x53 + 0x1234) * 52845 + 22719 mod 65536
    const std::uint16_t k2 = static_cast<std::uint16_t>((0x53 + 0x1234) * 52845 + 22719);
    // Only the key's high byte mixes in: 'B' (0x42) ^ 0xDE = 0x9C.
    const QChar expected(static_cast<char16_t>('B' ^ (k2 >> 8)));
    EXPECT_EQ(EncryptStr("AB", 0x1234).at(1), expected);

    // At the top of the range the key product exceeds 32 signed bits; the
    // key still wraps modulo 65536 (worked in 64 bits here).
    const std::uint64_t wide = (0xFFull + 0xFFFFull) * 52845ull + 22719ull;
    // 65790 * 52845 is about 3.48e9, past 2^31, so the key is worked in 64 bits here.
    const auto k3 = static_cast<std::uint16_t>(wide % 65536);
    const QString high = QString(QChar(char16_t(0xFF))) + QChar(char16_t(0xFF));
    // The first key's high byte is 0xFF, so the first plain byte is 0xFF ^ 0xFF = 0. The second
    // key comes from the cipher byte 0xFF, which is what decryption has in hand.
    EXPECT_EQ(DecryptStr(high, 0xFFFF), QString(QChar(char16_t(0))) + QChar(char16_t(0xFF ^ (k3 >> 8))));
}

TEST(Cipher, RoundTripsForEmptyLongAndEveryByte) {
    EXPECT_EQ(DecryptStr("", 1), "");
    EXPECT_EQ(EncryptStr("", 1), "");
    QString every;
    // Codes 1 to 255, each once; forty repeats make 10200 characters.
    for (int c = 1; c < 256; ++c)
        every.append(QChar(static_cast<char16_t>(c)));
    const QString longText = every.repeated(40);
    // Seeds at both ends of the 16-bit range and one in between.
    for (const std::uint16_t seed :
         {std::uint16_t(0), std::uint16_t(1), std::uint16_t(40000), std::uint16_t(65535)})
        EXPECT_EQ(DecryptStr(EncryptStr(longText, seed), seed), longText) << seed;
}

TEST(Cipher, CodesAbove255CountWithTheirLowByteOnly) {
    const QString enciphered = EncryptStr("secret", 999);
    QString widened = enciphered;
    // OR with 0x2500 changes only the high byte, so decryption still sees the original low byte.
    widened[2] = QChar(static_cast<char16_t>(widened.at(2).unicode() | 0x2500));
    EXPECT_EQ(DecryptStr(widened, 999), "secret");
}

TEST(Cipher, SeedsAreDecimalModulo65536) {
    struct Case {
        const char* text;
        std::optional<std::uint16_t> seed;
    };
    // Surrounding spaces are trimmed, values wrap modulo 65536 (65537 gives 1, -1 gives 65535),
    // and empty, trailing letters or hex give no seed.
    const Case cases[] = {{"0", 0},           {"52845", 52845},      {" 77 ", 77},
                          {"65536", 0},       {"65537", 1},          {"-1", 65535},
                          {"", std::nullopt}, {"12a", std::nullopt}, {"0x10", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(parseSeed(c.text), c.seed) << c.text;
}

TEST(Cipher, EncipherForIniPicksSafeSeeds) {
    const QString plain = "p@ss w0rd;'\"=[]";
    // Repeated 200 times so that whatever seed encipherForIni settles on is checked for safety and
    // a round trip.
    for (int i = 0; i < 200; ++i) {
        const Enciphered e = encipherForIni(plain);
        EXPECT_TRUE(isIniSafe(e.value));
        EXPECT_EQ(DecryptStr(e.value, e.seed), plain);
    }
    // Refused: leading or trailing blanks, line breaks, NUL, and a value both opening and closing
    // with a double quote. A lone leading quote passes.
    EXPECT_FALSE(isIniSafe(" a"));
    EXPECT_FALSE(isIniSafe("a\t"));
    EXPECT_FALSE(isIniSafe("a\nb"));
    EXPECT_FALSE(isIniSafe(QString("a") + QChar(0) + "b"));
    EXPECT_FALSE(isIniSafe("\"ab\""));
    EXPECT_TRUE(isIniSafe("\"ab"));
}

TEST(Cipher, CharactersBeyondLatin1AreRefused) {
    // '€' lies beyond U+00FF and has no single byte, so EncryptStr throws instead of enciphering
    // it.
    EXPECT_THROW(EncryptStr(QString::fromUtf8("pass€"), 5), std::invalid_argument);
}

} // namespace
