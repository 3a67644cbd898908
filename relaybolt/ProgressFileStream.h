#pragma once

#include <QFile>

#include <functional>

namespace orv {

// A file that reports how far a read or a write has got: after every read or
// write it adds the bytes actually moved to FProcessed and calls OnProgress
// with FProcessed / FSize.
class TProgressFileStream : public QFile {
public:
    using TStreamProgressEvent = std::function<void(TProgressFileStream& sender, float percentage)>;

    using QFile::QFile;

    void setOnProgress(TStreamProgressEvent handler) { FOnProgress = std::move(handler); }
    // Starts counting afresh towards ASize bytes (1 when ASize is not above 0,
    // so the share is never a division by 0) and reports 0.
    void InitProgressCounter(qint64 ASize);

    qint64 processed() const { return FProcessed; }
    qint64 expectedSize() const { return FSize; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void moved(qint64 count);

    TStreamProgressEvent FOnProgress;
    qint64 FProcessed = 0;
    qint64 FSize = 1;
};

} // namespace orv
