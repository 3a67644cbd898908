/*
 * Turns text into a keyed byte cipher for a settings file and back, and picks a key seed whose
 * output the settings file reads back unchanged. Each character is XORed with the high byte of a
 * 16-bit key, and the key then advances with the cipher byte. Because of that, EncryptStr and
 * DecryptStr undo each other for the same seed. encipherForIni tries random seeds until isIniSafe
 * accepts the result.
 */
#include "Cipher.h"

#include <random>
#include <stdexcept>

namespace orv {

namespace {
// (b + key) * M + A modulo 65536, in unsigned arithmetic: the product does not
// fit a signed int (65790 * 52845 > 2^31).
std::uint16_t nextKey(std::uint16_t key, unsigned char b) {
    const std::uint32_t next = (std::uint32_t{b} + key) * CipherMultiplier + CipherAddend;
    return static_cast<std::uint16_t>(next & 0xFFFFu);
}
} // namespace

QString DecryptStr(const QString& s, std::uint16_t key) {
    QString result = s;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s.at(i).unicode() & 0xFF);
        // The key's high byte is the pad: with key 0x1234, a cipher byte 0x53 gives 0x53 ^ 0x12 =
        // 0x41. Only the low byte of each character is read.
        result[i] = QChar(static_cast<char16_t>(b ^ (key >> 8)));
        key = nextKey(key, b);
    }
    return result;
}

QString EncryptStr(const QString& s, std::uint16_t key) {
    QString result = s;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t code = s.at(i).unicode();
        if (code > 0xFF)
            throw std::invalid_argument(
                "The character '" + QString(s.at(i)).toStdString() +
                "' cannot be stored in the settings file; use Latin-1 characters only.");
        const auto c = static_cast<unsigned char>(code ^ (key >> 8));
        result[i] = QChar(static_cast<char16_t>(c));
        // Advancing with the cipher byte c, not the plain byte, keeps the key sequence equal to
        // the one DecryptStr derives from its input.
        key = nextKey(key, c);
    }
    return result;
}

std::optional<std::uint16_t> parseSeed(const QString& text) {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    // Any integer is folded into 16 bits: "70000" gives 4464 and "-1" gives 65535; only text that
    // is not a decimal number fails.
    return static_cast<std::uint16_t>(static_cast<unsigned long long>(n) & 0xFFFFu);
}

bool isIniSafe(const QString& enciphered) {
    for (const QChar c : enciphered)
        if (c.unicode() == 0 || c == u'\r' || c == u'\n')
            return false;
    if (enciphered.isEmpty())
        return true;
    // IniFile's keyLine trims blanks and strips one pair of matching outer quotes from a value, so
    // a value starting or ending that way would read back altered.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    if (blank(enciphered.front()) || blank(enciphered.back()))
        return false;
    const QChar f = enciphered.front();
    if (enciphered.size() >= 2 && (f == u'"' || f == u'\'') && enciphered.back() == f)
        return false;
    return true;
}

Enciphered encipherForIni(const QString& plain) {
    std::random_device rd;
    std::uniform_int_distribution<int> dist(0, 0xFFFF);
    // Each seed is a fresh random draw; after 100000 rejected draws the call throws instead of
    // looping on.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        const auto seed = static_cast<std::uint16_t>(dist(rd));
        const QString value = EncryptStr(plain, seed);
        if (isIniSafe(value))
            return {seed, value};
    }
    throw std::runtime_error("No key seed gives a value that fits in the settings file.");
}

} // namespace orv
