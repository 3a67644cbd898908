#pragma once

#include <QString>

#include <functional>
#include <stdexcept>

class QIODevice;

namespace orv {

// A download that did not deliver the whole body: an HTTP error status, a
// network failure, a body shorter than its announced length, or a file that
// could not be written. The message names the address (without any user name
// or password in it) and says what went wrong.
class HttpDownloadError : public std::runtime_error {
public:
    explicit HttpDownloadError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// One HTTP or HTTPS GET whose body goes into a device or a file, on libcurl.
// Redirects are followed (to http and https only); the connection must be
// made within the connect time-out, and a transfer that stalls (nothing
// arrives) for the stall time-out is given up.
class HttpDownload {
public:
    struct Progress {
        qint64 received = 0;  // body bytes so far
        qint64 total = -1;    // the announced length; -1 when the reply announces none
        bool chunked = false; // the reply came in chunks (it then announces no length)
    };
    using ProgressHandler = std::function<void(const Progress&)>;

    struct Result {
        int status = 0;        // the final HTTP status
        qint64 received = 0;   // body bytes written
        qint64 announced = -1; // Content-Length of the reply, -1 when none
        bool chunked = false;
    };

    explicit HttpDownload(QString url);

    void setConnectTimeout(int seconds) { m_connectTimeout = seconds; }
    void setStallTimeout(int seconds) { m_stallTimeout = seconds; }
    // Called on the fetching thread: once with 0 bytes when the reply's
    // headers are in, then after every piece of the body written.
    void setProgressHandler(ProgressHandler handler) { m_progress = std::move(handler); }

    // Writes the body into out, which must be open for writing. Throws
    // HttpDownloadError; what was written before the error stays in out.
    Result fetch(QIODevice& out);
    // Writes the body into a temporary file beside path and moves it to path
    // once the whole body arrived; after a failure no file at path was
    // touched and the temporary file is gone.
    Result fetchToFile(const QString& path);

    // The address as messages show it: without user name and password.
    static QString displayUrl(const QString& url);

private:
    QString m_url;
    int m_connectTimeout = 30;
    int m_stallTimeout = 60;
    ProgressHandler m_progress;
};

} // namespace orv
