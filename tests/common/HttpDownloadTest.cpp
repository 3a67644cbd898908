// The HTTP download helper against a real server on loopback.
#include "HttpDownload.h"

#include "fixtures/HttpServer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace orv;
using orv::test::HttpServer;

namespace {

class HttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh 256 KiB body of random bytes for each test, so any byte value must pass through
        // unchanged.
        m_body.resize(256 * 1024);
        for (char& c : m_body)
            c = static_cast<char>(QRandomGenerator::global()->bounded(256));
        // The tests reach this body under the path prefixes files/, slow/, chunked/ and short/.
        // Their expectations show these as: served with a length, slowly, chunked without a
        // length, or cut off half-way.
        m_server.put("build", m_body);
    }
    // Fetches into a memory buffer and returns the HttpDownloadError text. If fetch returns it
    // gives "no error"; any other exception passes through to the test.
    QString failureOf(const QString& url) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        try {
            HttpDownload(url).fetch(out);
        } catch (const HttpDownloadError& e) {
            return e.text();
        }
        return "no error";
    }

    HttpServer m_server;
    QByteArray m_body;
};

// A known length: progress counts up to it. Chunked: no length, flagged.
TEST_F(HttpDownloadTest, BodyAndProgressWithAndWithoutALength) {
    for (const QString mode : {"files/", "slow/", "chunked/"}) {
        SCOPED_TRACE(mode.toStdString());
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        std::vector<HttpDownload::Progress> seen;
        HttpDownload download(m_server.url(mode + "build"));
        download.setProgressHandler([&seen](const HttpDownload::Progress& p) { seen.push_back(p); });
        const HttpDownload::Result r = download.fetch(out);
        EXPECT_EQ(out.data(), m_body);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.received, m_body.size());
        // There must be at least one report at 0 bytes and one at the full size.
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen.front().received, 0);
        EXPECT_EQ(seen.back().received, m_body.size());
        const bool chunked = mode == "chunked/";
        EXPECT_EQ(r.chunked, chunked);
        // With no announced length, announced and every progress total are -1 and chunked is set.
        EXPECT_EQ(r.announced, chunked ? -1 : m_body.size());
        for (const auto& p : seen) {
            EXPECT_EQ(p.chunked, chunked);
            EXPECT_EQ(p.total, chunked ? -1 : m_body.size());
        }
        if (mode == "slow/") {
            // A slow body must report progress many times while it arrives, not only at the start
            // and end.
            EXPECT_GE(seen.size(), 20u);
        }
    }
}

TEST_F(HttpDownloadTest, FailuresSayWhatWentWrong) {
    struct Case {
        QString url;
        QString message;
    };
    // A port that this case expects nobody to listen on.
    const int closed = test::closedPort();
    for (const Case& c : {
             Case{m_server.url("files/nothing-here"), "The server answered HTTP 404 Not Found for " +
                                                          m_server.url("files/nothing-here") +
                                                          "; nothing was downloaded."},
             Case{m_server.url("short/build"),
                  "The download of " + m_server.url("short/build") +
                      " broke off: 131072 of 262144 bytes arrived before the server "
                      "closed the connection."},
             Case{QString("http://127.0.0.1:%1/build").arg(closed),
                  QString("The server of http://127.0.0.1:%1/build could not be reached: ").arg(closed)},
             Case{"ftp://127.0.0.1/build", "ftp://127.0.0.1/build is not an http or https address."},
             Case{"", "No address was given to download from."},
         }) {
        const QString message = failureOf(c.url);
        // Only the start is compared, since the unreachable case appends the system's reason after
        // the colon.
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
    }
}

// A user name and password in the address never reach a message.
TEST_F(HttpDownloadTest, MessagesLeaveOutTheAddressCredentials) {
    QString url = m_server.url("files/nothing-here");
    // Puts a user name and password into the address.
    url.replace("http://", "http://builder:s3cret-pass@");
    const QString message = failureOf(url);
    EXPECT_TRUE(message.contains("HTTP 404")) << message.toStdString();
    EXPECT_FALSE(message.contains("s3cret-pass")) << message.toStdString();
    // The address still appears, with the credentials taken out.
    EXPECT_TRUE(message.contains(m_server.url("files/nothing-here"))) << message.toStdString();
}

// The file appears only when the whole body arrived.
TEST_F(HttpDownloadTest, AFileIsWrittenWholeOrNotAtAll) {
    QTemporaryDir dir;
    const QString path = dir.filePath("build");
    EXPECT_THROW(HttpDownload(m_server.url("short/build")).fetchToFile(path), HttpDownloadError);
    // The broken download leaves nothing behind: no partial file and no temporary file.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    HttpDownload(m_server.url("files/build")).fetchToFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), m_body);
}

} // namespace
