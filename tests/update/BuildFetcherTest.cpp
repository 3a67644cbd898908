// The download pass and the installer's copy, in process: the progress rule,
// the statement of [upControl] Querysave, the progress file stream, and how
// the installed program keeps its permissions.
#include "BuildFetcher.h"
#include "BuildInstaller.h"
#include "ProgressFileStream.h"

#include "fixtures/HttpServer.h"
#include "fixtures/TestDatabase.h"

#include "IniFile.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace orv;
using namespace orv::test;

namespace {

// Fills the build with random bytes, so comparing the fetched file with it byte for byte catches a
// short, padded or altered download; at 300 KiB it is large enough for the known-length case to
// report progress at least five times.
QByteArray randomBuild(int size) {
    QByteArray b(size, Qt::Uninitialized);
    for (char& c : b)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return b;
}

// Yields an empty array when the file cannot be opened, so a missing file never equals the
// non-empty build and the check fails instead of crashing.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a database from DatabaseTest, a settings file and an HTTP server serving m_build;
// fetch() runs a fresh BuildFetcher against all three.
class BuildFetcherTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // versionup names the version the fetcher must get; downloadver "0" means nothing is
        // downloaded yet, and the tests check it becomes "2" only after a fetch that succeeds.
        m_ini.writeString("upControl", "versionup", "2");
        m_ini.writeString("upControl", "downloadver", "0");
        // The fetcher appends the program name to the row's address, so each path prefix used
        // below ("slow/", "chunked/", "files/") ends at this build.
        m_http.put("orvanta", m_build);
    }
    void publish(const QString& url) {
        SqlParams p;
        // A row carries either an address or the stored build, not both: an empty url leaves url
        // NULL and puts m_build into update_ex.
        p.add(url.isEmpty() ? QVariant() : QVariant(url));
        p.add(url.isEmpty() ? QVariant(m_build) : QVariant());
        db().execute("INSERT INTO apps_update (update_ver, url, update_ex) VALUES (2, $1, $2)", p);
    }
    // Returns the version the fetcher reports as fetched; the callback records percentages only
    // when a vector is passed, so other callers get a no-op.
    QString fetch(std::vector<int>* progress = nullptr) {
        BuildFetcher fetcher(db(), m_ini, m_dir.path());
        return fetcher.fetch("orvanta", [progress](int percent) {
            if (progress)
                progress->push_back(percent);
        });
    }

    // m_dir is declared before m_ini, so the folder exists when m_ini's initializer builds its
    // path from it; members are initialized in declaration order.
    QTemporaryDir m_dir;
    IniFile m_ini{m_dir.filePath("System_Control.ini")};
    HttpServer m_http;
    // Built once per test object, before SetUp serves it.
    const QByteArray m_build = randomBuild(300 * 1024);
};

// The bar follows the bytes when the reply announces its length, stays where
// it is for a chunked reply, and goes 0 -> 100 in one step for a stored build.
TEST_F(BuildFetcherTest, ProgressFollowsTheAnnouncedLengthOnly) {
    struct Case {
        const char* name;
        QString path; // empty: stored in the row
    };
    // Each case resets the table, downloadver and the waiting file, so it starts from what SetUp
    // left rather than from the previous case's finished download.
    for (const Case& c : {Case{"known length", "slow/"}, Case{"chunked", "chunked/"}, Case{"stored", ""}}) {
        SCOPED_TRACE(c.name);
        db().execute("DELETE FROM apps_update");
        m_ini.writeString("upControl", "downloadver", "0");
        QFile::remove(m_dir.filePath("Newapps/orvanta"));
        // "slow/" announces the length, "chunked/" sends none, and an empty path stores the build
        // in the row.
        publish(c.path.isEmpty() ? QString() : m_http.url(c.path));
        std::vector<int> progress;
        EXPECT_EQ(fetch(&progress), "2");
        EXPECT_EQ(bytesOf(m_dir.filePath("Newapps/orvanta")), m_build);
        EXPECT_EQ(m_ini.readString("upControl", "downloadver"), "2");
        if (QString(c.name) == "known length") {
            ASSERT_GE(progress.size(), 5u);
            EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
            EXPECT_EQ(progress.front(), 0);
            EXPECT_EQ(progress.back(), 100);
        } else if (QString(c.name) == "chunked") {
            EXPECT_TRUE(progress.empty());
        } else {
            EXPECT_EQ(progress, (std::vector<int>{0, 100}));
        }
    }
}

// Querysave replaces the statement that reads the version row; each wrong statement must fail
// before anything is written.
TEST_F(BuildFetcherTest, QuerysaveMustReadTheVersionRow) {
    publish(m_http.url("files/"));
    struct Case {
        QString statement;
        QString error;
    };
    // Three ways to be wrong: no :value parameter, a result without the url column, and a database
    // error whose text is passed on in the message.
    for (const Case& c :
         {Case{"SELECT update_ver, url, update_ex FROM apps_update",
               "must read the version row with the parameter"},
          Case{"SELECT update_ver FROM apps_update WHERE update_ver = :value",
               "does not return what the update needs: The result has no column \"url\""},
          Case{"SELECT update_ver, url FROM apps_updates WHERE update_ver = :value",
               "The row of version 2 could not be read: ERROR: relation \"apps_updates\" does not exist"}}) {
        m_ini.writeString("upControl", "Querysave", c.statement);
        try {
            fetch();
            // Reached only if fetch() returned, which is itself the failure.
            ADD_FAILURE() << "no error for " << c.statement.toStdString();
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString(e.what()).contains(c.error)) << e.what();
        }
        // A refused statement leaves downloadver at "0" and no build in Newapps, so the update is
        // still pending.
        EXPECT_EQ(m_ini.readString("upControl", "downloadver"), "0");
        EXPECT_FALSE(QDir(m_dir.filePath("Newapps")).exists("orvanta"));
    }
    // A statement of its own that reads the checksum itself: a wrong one is refused.
    db().execute("UPDATE apps_update SET update_sha256 = repeat('ab', 32)");
    // This statement also returns update_sha256, so the fetcher checks the download against it;
    // repeat('ab', 32) gives 64 hex digits that do not match m_build's hash.
    m_ini.writeString(
        "upControl", "Querysave",
        "SELECT update_ver, url, update_ex, update_sha256 FROM apps_update WHERE update_ver = :value");
    EXPECT_THROW(fetch(), std::exception);
    EXPECT_EQ(m_ini.readString("upControl", "downloadver"), "0");
    // With the real SHA-256 of m_build in lowercase hex, the same statement succeeds.
    db().execute("UPDATE apps_update SET update_sha256 = $1",
                 SqlParams().add(QString::fromLatin1(
                     QCryptographicHash::hash(m_build, QCryptographicHash::Sha256).toHex())));
    EXPECT_EQ(fetch(), "2");
}

// Progress is the bytes moved divided by the expected size, reported after each call.
TEST(ProgressFileStream, CountsWhatIsMovedAgainstTheExpectedSize) {
    QTemporaryDir dir;
    TProgressFileStream file(dir.filePath("f"));
    std::vector<float> seen;
    file.setOnProgress([&seen](TProgressFileStream&, float p) { seen.push_back(p); });
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    file.InitProgressCounter(0); // never a division by 0
    EXPECT_EQ(file.expectedSize(), 1);
    // The expected values are 0 from each of the two InitProgressCounter calls, then 4/8 = 0.5 and
    // 8/8 = 1.0 from the writes.
    file.InitProgressCounter(8);
    file.write("abcd");
    file.write("efgh");
    EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.0f, 0.5f, 1.0f}));
    file.close();

    seen.clear();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    // Reading counts the same way: 6 of 8 bytes gives 0.75, and processed() holds the byte count.
    file.InitProgressCounter(8);
    char buffer[6];
    EXPECT_EQ(file.read(buffer, 6), 6);
    EXPECT_EQ(file.processed(), 6);
    EXPECT_FLOAT_EQ(seen.back(), 0.75f);
}

// SetUp leaves a waiting build in Newapps without the executable bit, and settings saying version
// 1 is installed and version 2 downloaded.
class BuildInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(m_dir.filePath("Newapps"));
        write(m_dir.filePath("Newapps/orvanta"), "new build", QFile::ReadOwner | QFile::WriteOwner);
        m_ini.writeString("upControl", "Appname", "orvanta");
        m_ini.writeString("upControl", "version", "1");
        m_ini.writeString("upControl", "downloadver", "2");
    }
    static void write(const QString& path, const QByteArray& bytes, QFile::Permissions permissions) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // Permissions are set after writing, so a mode without write access can be given without
        // blocking the write.
        f.setPermissions(permissions);
    }

    QTemporaryDir m_dir;
    IniFile m_ini{m_dir.filePath("System_Control.ini")};
};

// The new program takes the old one's permissions; a download without the
// executable bit is made executable.
TEST_F(BuildInstallerTest, TheProgramKeepsItsPermissions) {
    const auto rwxrx =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
    write(m_dir.filePath("orvanta"), "old build", rwxrx);
    // A successful install copies the waiting build over the program, sets version to downloadver
    // and resets downloadver to "0".
    BuildInstaller::Outcome o = BuildInstaller(m_ini, m_dir.path()).install();
    EXPECT_TRUE(o.installed) << o.message.toStdString();
    EXPECT_EQ(bytesOf(m_dir.filePath("orvanta")), "new build");
    EXPECT_EQ(QFile::permissions(m_dir.filePath("orvanta")) & 0x7077, rwxrx);
    EXPECT_EQ(m_ini.readString("upControl", "version"), "2");
    EXPECT_EQ(m_ini.readString("upControl", "downloadver"), "0");

    // No program there before: the download's own permissions, executable.
    QFile::remove(m_dir.filePath("orvanta"));
    // The first install reset downloadver to "0"; setting it again gives the installer a pending
    // version.
    m_ini.writeString("upControl", "downloadver", "3");
    o = BuildInstaller(m_ini, m_dir.path()).install();
    EXPECT_TRUE(o.installed) << o.message.toStdString();
    EXPECT_TRUE(QFileInfo(m_dir.filePath("orvanta")).isExecutable());
    EXPECT_EQ(o.program, m_dir.filePath("orvanta"));
}

// A target that cannot be replaced is retried for a while, then given up:
// the settings stay, so the update is offered again, and no copy is left.
TEST_F(BuildInstallerTest, AFailedCopyKeepsTheSettings) {
    // A directory where the program should be makes every replacement attempt fail.
    QDir().mkpath(m_dir.filePath("orvanta/in-the-way"));
    QElapsedTimer t;
    t.start();
    const BuildInstaller::Outcome o = BuildInstaller(m_ini, m_dir.path()).install();
    // Returning only after BusyRetryMs shows the installer kept retrying before giving up.
    EXPECT_GE(t.elapsed(), BuildInstaller::BusyRetryMs);
    EXPECT_FALSE(o.installed);
    EXPECT_TRUE(o.message.contains("Version 2 could not be installed")) << o.message.toStdString();
    EXPECT_TRUE(o.message.contains("The previous version stays")) << o.message.toStdString();
    EXPECT_EQ(m_ini.readString("upControl", "version"), "1");
    EXPECT_EQ(m_ini.readString("upControl", "downloadver"), "2");
    // Files only, hidden ones included: no leftover copy or temporary file beside the settings;
    // the blocking directory is not listed.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"System_Control.ini"});
}

} // namespace
