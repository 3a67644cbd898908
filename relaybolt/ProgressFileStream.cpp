#include "ProgressFileStream.h"

namespace orv {

void TProgressFileStream::InitProgressCounter(qint64 ASize) {
    FProcessed = 0;
    FSize = ASize > 0 ? ASize : 1;
    if (FOnProgress)
        FOnProgress(*this, 0.0f);
}

qint64 TProgressFileStream::readData(char* data, qint64 maxSize) {
    const qint64 n = QFile::readData(data, maxSize);
    moved(n);
    return n;
}

qint64 TProgressFileStream::writeData(const char* data, qint64 size) {
    const qint64 n = QFile::writeData(data, size);
    moved(n);
    return n;
}

void TProgressFileStream::moved(qint64 count) {
    // A failed transfer returns -1 and adds nothing, but the handler is still called.
    if (count > 0)
        FProcessed += count;
    if (FOnProgress)
        FOnProgress(*this, static_cast<float>(static_cast<double>(FProcessed) / static_cast<double>(FSize)));
}

} // namespace orv
