// The settings cipher on any text: deciphering undoes enciphering for every
// seed, keeps the length, and the seed parser takes any text.
#include "Cipher.h"

#include <cstdlib>
#include <stdexcept>

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size < 2)
        return 0;
    const auto seed = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    const QByteArray raw(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
    const QString latin1 = QString::fromLatin1(raw);
    const QString enciphered = EncryptStr(latin1, seed);
    if (enciphered.size() != latin1.size() || DecryptStr(enciphered, seed) != latin1)
        std::abort();
    if (DecryptStr(QString::fromUtf8(raw), seed).size() != QString::fromUtf8(raw).size())
        std::abort();
    (void)parseSeed(QString::fromUtf8(raw));
    (void)isIniSafe(latin1);
    try {
        (void)EncryptStr(QString::fromUtf8(raw), seed); // characters above 255 are refused
    } catch (const std::invalid_argument&) {
    }
    if (latin1.size() <= 32) {
        const Enciphered safe = encipherForIni(latin1);
        if (!isIniSafe(safe.value) || DecryptStr(safe.value, safe.seed) != latin1)
            std::abort();
    }
    return 0;
}
