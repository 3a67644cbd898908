// The update cycle with real processes: the stand-in for Orvanta (which runs
// Orvanta's own start-up version check), Relaybolt and Dockhand, in an
// installation folder of their own, with a real database and HTTP server.
#include "UpdateInstall.h"

#include "platform/ProgramLink.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>

using namespace orv;
using namespace orv::test;

namespace {

const QString Updater = QStringLiteral("TVelmora_Updater");

QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void putWaitingBuild(UpdateInstall& install, int build) {
    QDir().mkpath(install.path("Newapps"));
    QFile::remove(install.path("Newapps/orvanta"));
    ASSERT_TRUE(QFile::copy(UpdateInstall::standIn(build), install.path("Newapps/orvanta")));
}

// How the build of version 2 is published.
enum class Source { ByAddress, Chunked, Stored };

struct CycleCase {
    const char* name;
    Source source;
};

void PrintTo(const CycleCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdateCycle : public ::testing::TestWithParam<CycleCase> {};

// The six steps: Orvanta finds version 2, Relaybolt fetches it and ends;
// Orvanta started again, Relaybolt waits for it to end and starts Dockhand,
// which installs 2 and starts it; build 2 finds nothing newer.
TEST_P(UpdateCycle, SixStepsFromVersion1To2) {
    UpdateInstall install;
    const QByteArray v1 = UpdateInstall::bytesOf(UpdateInstall::standIn(1));
    const QByteArray v2 = UpdateInstall::bytesOf(UpdateInstall::standIn(2));
    ASSERT_NE(v1, v2);

    // The address is used as stored: "files/v2-" + "orvanta", no separator added.
    install.http().putFile("v2-orvanta", UpdateInstall::standIn(2));
    QStringList publish{"--version", "2"};
    switch (GetParam().source) {
    case Source::ByAddress:
        publish << "--url" << install.http().url("files/v2-");
        break;
    case Source::Chunked:
        publish << "--url" << install.http().url("chunked/");
        break;
    case Source::Stored:
        publish << "--file" << UpdateInstall::standIn(2);
        break;
    }
    const auto published = install.publish(publish);
    ASSERT_EQ(published.status, 0) << published.err.toStdString();
    EXPECT_TRUE(published.out.contains(sha256(v2))) << published.out.toStdString();
    ASSERT_FALSE(QDir(install.path("Newapps")).exists());

    // 1. Orvanta finds 2 above 1, writes versionup and starts Relaybolt.
    QProcess& first = install.startOrvanta();
    ASSERT_TRUE(install.waitForLog("started build=1"));
    ASSERT_TRUE(install.waitForLog("checked newer=2 updater=started"))
        << install.log().join('\n').toStdString();

    // 2. Relaybolt closes Orvanta, fetches 2 into Newapps (created), records it and ends.
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_TRUE(install.log().contains("closed"));
    ASSERT_TRUE(waitFor([&] { return install.state().downloadver == "2"; }));
    ASSERT_TRUE(waitFor([&] { return !install.running("relaybolt"); }));
    EXPECT_EQ(install.state(), (UpdateState{"1", "2", "2"}));
    EXPECT_EQ(install.waiting(), v2);
    EXPECT_EQ(install.installed(), v1);
    EXPECT_FALSE(QFile::exists(install.path("Newapps/orvanta.download")));
    if (GetParam().source == Source::ByAddress) {
        EXPECT_EQ(install.http().requests(), (QStringList{"/files/v2-orvanta", "/files/v2-orvanta"}));
    }

    // 3. Started again by the user, Orvanta still finds 2 and starts Relaybolt.
    QProcess& second = install.startOrvanta();
    ASSERT_TRUE(install.waitForLog("started build=1", 2));
    ASSERT_TRUE(install.waitForLog("checked newer=2 updater=started", 2));

    // 4. Relaybolt closes Orvanta, waits for its process to end and starts Dockhand.
    ASSERT_TRUE(second.waitForFinished(20000));

    // 5. Dockhand installs 2, records it and starts it; 6. build 2 finds nothing newer.
    ASSERT_TRUE(install.waitForLog("started build=2", 1, 30000)) << install.log().join('\n').toStdString();
    ASSERT_TRUE(install.waitForLog("checked newer= updater=none")) << install.log().join('\n').toStdString();
    EXPECT_EQ(install.state(), (UpdateState{"2", "2", "0"}));
    EXPECT_EQ(install.installed(), v2);
    EXPECT_TRUE(QFileInfo(install.path("orvanta")).isExecutable());
    EXPECT_TRUE(waitFor([&] { return !install.running("relaybolt") && !install.running("dockhand"); }));
    // The database password reached no program's arguments or environment.
    EXPECT_EQ(install.log().count("secret=absent"), 3);
    for (const QString& line : install.log())
        EXPECT_FALSE(line.startsWith("error") || line == "secret=leaked") << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Builds, UpdateCycle,
                         ::testing::Values(CycleCase{"ByAddress", Source::ByAddress},
                                           CycleCase{"ChunkedReply", Source::Chunked},
                                           CycleCase{"StoredInTheDatabase", Source::Stored}),
                         [](const auto& info) { return std::string(info.param.name); });

// A download that did not take place is not recorded: each failure leaves the
// old build working, the settings as they were and nothing in Newapps.
struct FailureCase {
    const char* name;
    QString versionup;
    std::function<void(UpdateInstall&)> publish;
    QString reason;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedDownload : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedDownload, LeavesTheOldBuildAndTheSettings) {
    UpdateInstall install;
    const QByteArray v1 = UpdateInstall::bytesOf(UpdateInstall::standIn(1));
    GetParam().publish(install);
    // Orvanta's check writes versionup; here the test starts Relaybolt, to read its end.
    install.ini().writeString("upControl", "Upname", "");
    QProcess& orvanta = install.startOrvanta();
    ASSERT_TRUE(install.waitForLog("started build=1"));
    ASSERT_TRUE(waitFor([&] { return install.log().filter("checked").size() == 1; }));
    install.ini().writeString("upControl", "versionup", GetParam().versionup);

    QProcess& relaybolt = install.start("relaybolt");
    ASSERT_TRUE(relaybolt.waitForFinished(40000));
    EXPECT_EQ(relaybolt.exitCode(), 1);
    const QString err = install.errorsOf(relaybolt);
    EXPECT_TRUE(err.contains(GetParam().reason)) << err.toStdString();
    EXPECT_TRUE(orvanta.waitForFinished(5000)); // closed before the fetch

    EXPECT_EQ(install.state(), (UpdateState{"1", GetParam().versionup, "0"}));
    EXPECT_FALSE(QFile::exists(install.path("Newapps/orvanta")));
    EXPECT_FALSE(QFile::exists(install.path("Newapps/orvanta.download")));
    EXPECT_EQ(install.installed(), v1);
    install.startOrvanta();
    EXPECT_TRUE(install.waitForLog("started build=1", 2));
}

void row(UpdateInstall& install, const QString& url, const QString& sha = {}) {
    install.database().exec(
        QStringLiteral("INSERT INTO apps_update (update_ver, url, update_sha256) VALUES "
                       "(2, %1, %2)")
            .arg(url.isNull() ? "NULL" : "'" + url + "'", sha.isNull() ? "NULL" : "'" + sha + "'"));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedDownload,
    ::testing::Values(
        FailureCase{"NoVersionRow", "3", [](UpdateInstall& i) { row(i, i.http().url("files/")); },
                    "Version 3 is not published"},
        FailureCase{"HttpNotFound", "2", [](UpdateInstall& i) { row(i, i.http().url("missing/")); },
                    "The server answered HTTP 404"},
        FailureCase{
            "NetworkFailure", "2",
            [](UpdateInstall& i) { row(i, QStringLiteral("http://127.0.0.1:%1/files/").arg(closedPort())); },
            "could not be reached"},
        FailureCase{"BodyShorterThanAnnounced", "2", [](UpdateInstall& i) { row(i, i.http().url("short/")); },
                    "broke off"},
        FailureCase{"ChecksumDiffers", "2",
                    [](UpdateInstall& i) {
                        row(i, i.http().url("files/"),
                            sha256(UpdateInstall::bytesOf(UpdateInstall::standIn(1))));
                    },
                    "is not the one published"},
        FailureCase{"NeitherAddressNorStoredBuild", "2", [](UpdateInstall& i) { row(i, QString()); },
                    "neither an address (url) nor a stored build"}),
    [](const auto& info) { return std::string(info.param.name); });

// The install pass waits for Orvanta's own program only: a program whose name
// merely starts the same way (orvanta-cli run by cron) and a copy in another
// folder do not hold it up. A second start of Relaybolt meanwhile brings the
// first to the front and ends.
TEST(UpdateInstallPass, WaitsForTheProgramByItsExactNameAndStartsOnce) {
    UpdateInstall install;
    install.setState({"1", "2", "2"});
    putWaitingBuild(install, 2);
    QTemporaryDir elsewhere;
    for (const QString& copy :
         {install.path("orvanta"), install.path("orvanta-cli"), elsewhere.filePath("orvanta")}) {
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy("/bin/sleep", copy));
    }
    std::vector<std::unique_ptr<QProcess>> sleepers;
    for (const QString& copy :
         {install.path("orvanta"), install.path("orvanta-cli"), elsewhere.filePath("orvanta")}) {
        sleepers.push_back(std::make_unique<QProcess>());
        sleepers.back()->start(copy, {"120"});
        ASSERT_TRUE(sleepers.back()->waitForStarted());
    }

    QProcess& relaybolt = install.start("relaybolt");
    const platform::ProgramFinder finder(install.folder());
    ASSERT_TRUE(waitFor([&] { return finder.state(Updater) == "minimised"; }));
    QThread::msleep(2500); // several polls of the process list
    EXPECT_EQ(relaybolt.state(), QProcess::Running);
    EXPECT_FALSE(install.running("dockhand"));
    EXPECT_TRUE(install.log().isEmpty());

    QProcess& again = install.start("relaybolt");
    ASSERT_TRUE(again.waitForFinished(10000));
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return finder.state(Updater) == "normal"; }, 5000));

    sleepers.front()->kill(); // Orvanta ends
    sleepers.front()->waitForFinished();
    ASSERT_TRUE(install.waitForLog("started build=2", 1, 30000)) << install.log().join('\n').toStdString();
    ASSERT_TRUE(relaybolt.waitForFinished(10000));
    EXPECT_EQ(relaybolt.exitCode(), 0);
    EXPECT_EQ(install.state(), (UpdateState{"2", "2", "0"}));
    EXPECT_EQ(sleepers[1]->state(), QProcess::Running);
    EXPECT_EQ(sleepers[2]->state(), QProcess::Running);
    for (auto& s : sleepers)
        s->kill();
}

// The settings file may be called syscon.ini when there is no System_Control.ini.
TEST(UpdateDownloadPass, ReadsSysconIniWhenThereIsNoSystemControlIni) {
    UpdateInstall install;
    ASSERT_EQ(install.publish({"--version", "2", "--url", install.http().url("files/")}).status, 0);
    install.setState({"1", "2", "0"});
    ASSERT_TRUE(QFile::rename(install.settingsPath(), install.path("syscon.ini")));
    QProcess& relaybolt = install.start("relaybolt");
    ASSERT_TRUE(relaybolt.waitForFinished(30000));
    EXPECT_EQ(relaybolt.exitCode(), 0) << install.errorsOf(relaybolt).toStdString();
    EXPECT_EQ(IniFile(install.path("syscon.ini")).readString("upControl", "downloadver"), "2");
    EXPECT_EQ(install.waiting(), UpdateInstall::bytesOf(UpdateInstall::standIn(2)));
}

// Dockhand started when it has nothing to install changes nothing, says why
// and starts the Orvanta that is there.
struct HandCase {
    const char* name;
    UpdateState state;
    bool buildWaiting;
    QString reason;
};

void PrintTo(const HandCase& c, std::ostream* os) {
    *os << c.name;
}

class DockhandByHand : public ::testing::TestWithParam<HandCase> {};

TEST_P(DockhandByHand, ChangesNothingAndStartsTheInstalledOrvanta) {
    UpdateInstall install;
    install.setState(GetParam().state);
    if (GetParam().buildWaiting)
        putWaitingBuild(install, 2);
    QProcess& dockhand = install.start("dockhand");
    ASSERT_TRUE(dockhand.waitForFinished(30000));
    EXPECT_EQ(dockhand.exitCode(), 1);
    const QString err = install.errorsOf(dockhand);
    EXPECT_TRUE(err.contains(GetParam().reason)) << err.toStdString();
    EXPECT_EQ(install.state(), GetParam().state);
    EXPECT_EQ(install.installed(), UpdateInstall::bytesOf(UpdateInstall::standIn(1)));
    EXPECT_TRUE(install.waitForLog("started build=1"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DockhandByHand,
    ::testing::Values(
        HandCase{"NothingWaiting", {"1", "", "0"}, true, "No update is waiting to be installed"},
        HandCase{"WaitingBuildMissing", {"1", "2", "2"}, false, "is missing, so version 2 was not"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
