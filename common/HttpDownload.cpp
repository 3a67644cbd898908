/*
 * Performs one blocking HTTP or HTTPS GET through libcurl and turns each failure it detects into
 * an HttpDownloadError with a readable message. fetch sets up an easy handle whose header and body
 * callbacks share one Transfer record. onHeader tracks the status, reason and announced length of
 * the current reply, and onBody writes the body to the caller's device, refusing it when the
 * status is not 2xx. After curl_easy_perform returns, fetch classifies the outcome from the curl
 * code and that record. fetchToFile wraps fetch in a QSaveFile, so the target path changes only on
 * success.
 */
#include "HttpDownload.h"

#include <QIODevice>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace orv {

namespace {

void initCurl() {
    static std::once_flag once;
    // libcurl's global set-up must run before any handle is made; call_once runs it at most once,
    // even when the first fetches start on several threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lets unique_ptr release the easy handle with curl_easy_cleanup on every exit from fetch, throws
// included.
struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// What the reply has told so far. A new status line starts a new reply (after
// a redirect or an interim 1xx), so the fields are reset there.
struct Transfer {
    // Both pointers lead into fetch's argument and this HttpDownload, so the record is only valid
    // during curl_easy_perform.
    QIODevice* out = nullptr;
    const HttpDownload::ProgressHandler* progress = nullptr;
    int status = 0;
    QByteArray reason;
    qint64 announced = -1;
    bool chunked = false;
    qint64 received = 0;
    bool refusedStatus = false; // the body of an error status was not written
    bool writeFailed = false;

    void report() const {
        // A chunked reply reports a total of -1 even if a Content-Length also came.
        if (*progress)
            (*progress)({received, chunked ? -1 : announced, chunked});
    }
};

size_t onHeader(char* data, size_t size, size_t count, void* userdata) {
    auto* t = static_cast<Transfer*>(userdata);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> parts = line.split(' ');
        // "HTTP/1.1 404 Not Found" gives status 404 and reason "Not Found" (everything after the
        // second space); "HTTP/2 200" gives 200 and no reason.
        t->status = parts.size() > 1 ? parts.at(1).toInt() : 0;
        t->reason = parts.size() > 2 ? line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1).trimmed()
                                     : QByteArray();
        // The length and chunking of an earlier reply, such as a redirect's own Content-Length,
        // must not carry over to the next one.
        t->announced = -1;
        t->chunked = false;
        return n;
    }
    if (line.isEmpty()) { // the end of this reply's headers
        // Only a 2xx reply gets the zero-byte report, so redirects and interim replies stay
        // silent.
        if (t->status >= 200 && t->status < 300)
            t->report();
        return n;
    }
    const qsizetype colon = line.indexOf(':');
    // Lines with no colon, or with a colon first, carry no header name and are skipped.
    if (colon <= 0)
        return n;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        bool ok = false;
        const qint64 length = value.toLongLong(&ok);
        // A malformed or negative length counts as none.
        t->announced = ok && length >= 0 ? length : -1;
    } else if (name == "transfer-encoding") {
        t->chunked = value.toLower().contains("chunked");
    }
    return n;
}

size_t onBody(char* data, size_t size, size_t count, void* userdata) {
    auto* t = static_cast<Transfer*>(userdata);
    const size_t n = size * count;
    if (t->status < 200 || t->status >= 300) {
        // Returning fewer bytes than given makes libcurl abort with a write error; this flag lets
        // fetch tell that from a real write failure.
        t->refusedStatus = true;
        return 0; // ends the transfer: an error page is not the file asked for
    }
    // A short write by the device counts as failure; fetch later reports the device's errorString.
    if (t->out->write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
        t->writeFailed = true;
        return 0;
    }
    t->received += static_cast<qint64>(n);
    t->report();
    return n;
}

QString statusText(const Transfer& t) {
    QString s = QStringLiteral("HTTP %1").arg(t.status);
    if (!t.reason.isEmpty())
        s += QLatin1Char(' ') + QString::fromLatin1(t.reason);
    return s;
}

} // namespace

HttpDownload::HttpDownload(QString url) : m_url(std::move(url)) {}

QString HttpDownload::displayUrl(const QString& url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    // An address that does not parse, or one without user info, is returned as given.
    if (!parsed.isValid() || parsed.userInfo().isEmpty())
        return url;
    return parsed.toString(QUrl::RemoveUserInfo);
}

HttpDownload::Result HttpDownload::fetch(QIODevice& out) {
    const QString shown = displayUrl(m_url);
    if (m_url.trimmed().isEmpty())
        throw HttpDownloadError(QStringLiteral("No address was given to download from."));
    // Checked before any network activity, so a closed device cannot silently swallow a download.
    if (!out.isOpen() || !out.isWritable())
        throw HttpDownloadError(QStringLiteral("The download of %1 has nowhere to go: the file is not open "
                                               "for writing.")
                                    .arg(shown));

    initCurl();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw HttpDownloadError(
            QStringLiteral("The download of %1 could not start: the HTTP library did not start.").arg(shown));
    CURL* c = curl.get();

    Transfer t;
    t.out = &out;
    t.progress = &m_progress;
    // libcurl fills this buffer during curl_easy_perform, so it must live in this frame until that
    // call returns.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = m_url.trimmed().toUtf8();

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps libcurl from using signals for its time-outs, which is needed when fetch runs off the
    // main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Other schemes, also when reached by redirect, end with CURLE_UNSUPPORTED_PROTOCOL, which the
    // switch below reports.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_connectTimeout));
    // A transfer below one byte a second for the stall time is given up.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_stallTimeout));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
    // Both callbacks receive &t as userdata, so they read and update the same record.
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Orvanta-Relaybolt");

    const CURLcode code = curl_easy_perform(c);
    // The buffer holds the transfer-specific message; when libcurl left it empty, the generic text
    // for the code is used instead.
    const QString detail = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));

    // Checked first because a refused error body ends the transfer with a write error, which would
    // otherwise be reported as a failed write. An error status with CURLE_OK happens when the
    // reply had no body to refuse.
    if (t.status != 0 && (t.status < 200 || t.status >= 300) && (code == CURLE_OK || t.refusedStatus))
        throw HttpDownloadError(QStringLiteral("The server answered %1 for %2; nothing was downloaded.")
                                    .arg(statusText(t), shown));
    if (t.writeFailed)
        throw HttpDownloadError(
            QStringLiteral("The download of %1 could not be written: %2").arg(shown, out.errorString()));
    // Example: Content-Length 1000 and a connection closed after 600 bytes gives "600 of 1000
    // bytes arrived". Chunked replies are left out because they announce no length.
    const bool shortBody = t.announced >= 0 && !t.chunked && t.received < t.announced;
    if (code == CURLE_PARTIAL_FILE || (code == CURLE_OK && shortBody)) {
        if (t.announced >= 0 && !t.chunked)
            throw HttpDownloadError(
                QStringLiteral("The download of %1 broke off: %2 of %3 bytes arrived before the server "
                               "closed the connection.")
                    .arg(shown)
                    .arg(t.received)
                    .arg(t.announced));
        // Reached for CURLE_PARTIAL_FILE without a usable announced length, so only the received
        // count can be given.
        throw HttpDownloadError(QStringLiteral("The download of %1 broke off after %2 bytes: the server "
                                               "closed the connection before the end of the file.")
                                    .arg(shown)
                                    .arg(t.received));
    }
    switch (code) {
    case CURLE_OK:
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
        throw HttpDownloadError(QStringLiteral("%1 is not an http or https address.").arg(shown));
    case CURLE_URL_MALFORMAT:
        throw HttpDownloadError(QStringLiteral("\"%1\" is not a valid address.").arg(shown));
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        throw HttpDownloadError(
            QStringLiteral("The server of %1 could not be reached: %2").arg(shown, detail));
    case CURLE_OPERATION_TIMEDOUT:
        // Without a status line no reply began, so the time-out is put down to the connection;
        // otherwise the stall limit ended it.
        if (t.status == 0)
            throw HttpDownloadError(QStringLiteral("The server of %1 did not answer within %2 seconds.")
                                        .arg(shown)
                                        .arg(m_connectTimeout));
        throw HttpDownloadError(QStringLiteral("The download of %1 stalled: nothing arrived for %2 seconds "
                                               "(%3 bytes had arrived).")
                                    .arg(shown)
                                    .arg(m_stallTimeout)
                                    .arg(t.received));
    default:
        throw HttpDownloadError(QStringLiteral("The download of %1 failed: %2").arg(shown, detail));
    }
    // The transfer can end without error yet without any HTTP status line; that is not counted as
    // a download.
    if (t.status == 0)
        throw HttpDownloadError(QStringLiteral("The server of %1 sent no HTTP answer.").arg(shown));
    return {t.status, t.received, t.announced, t.chunked};
}

HttpDownload::Result HttpDownload::fetchToFile(const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw HttpDownloadError(QStringLiteral("The download of %1 cannot be saved as %2: %3")
                                    .arg(displayUrl(m_url), path, file.errorString()));
    const Result result = fetch(file); // on an error the temporary file goes with `file`
    // commit moves the temporary file onto path; a failed commit is reported like a failed open.
    if (!file.commit())
        throw HttpDownloadError(QStringLiteral("The download of %1 cannot be saved as %2: %3")
                                    .arg(displayUrl(m_url), path, file.errorString()));
    return result;
}

} // namespace orv
