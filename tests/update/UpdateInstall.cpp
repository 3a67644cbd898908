/*
 * Builds a throwaway installation folder for one test inside a QTemporaryDir. It copies relaybolt
 * and dockhand from binDir(), installs standIn(1) as "orvanta", writes the settings file and the
 * [upControl] keys of System_Control.ini, and has the HTTP server offer standIn(2). Tests start
 * programs through start(), which keeps each QProcess in m_processes. They then read the outcome
 * from state(), log(), running() and the installed or waiting file contents. The destructor kills
 * every process whose executable lies inside the folder, then waits on the kept QProcess objects.
 */
#include "UpdateInstall.h"

#include "fixtures/CliRunner.h"
#include "fixtures/TestEnvironment.h"
#include "platform/Platform.h"
#include "platform/ProgramLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <ostream>
#include <stdexcept>

namespace orv::test {

// Polls every 50 ms and checks the condition before the deadline, so a condition that is already
// true returns true even with ms 0. The default 20000 ms allows roughly 400 polls.
bool waitFor(const std::function<bool()>& condition, int ms) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Lets gtest print a failed UpdateState comparison, e.g. {version="1", versionup="",
// downloadver="0"}.
void PrintTo(const UpdateState& s, std::ostream* os) {
    *os << "{version=\"" << s.version.toStdString() << "\", versionup=\"" << s.versionup.toStdString()
        << "\", downloadver=\"" << s.downloadver.toStdString() << "\"}";
}

namespace {

void copyOrThrow(const QString& from, const QString& to) {
    // QFile::copy refuses to overwrite an existing file, so the target is removed first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy " + from.toStdString() + " to " + to.toStdString());
}

} // namespace

// m_dir is declared before m_ini, so the temporary folder already exists when m_ini takes its
// path.
UpdateInstall::UpdateInstall() : m_ini(m_dir.filePath(QStringLiteral("System_Control.ini"))) {
    copyOrThrow(binDir() + QStringLiteral("/relaybolt"), path(QStringLiteral("relaybolt")));
    copyOrThrow(binDir() + QStringLiteral("/dockhand"), path(QStringLiteral("dockhand")));
    copyOrThrow(standIn(1), path(QStringLiteral("orvanta")));
    writeSettingsFile(folder(), m_database.settings());
    // Starting cycle: version "1", no versionup, downloadver "0".
    setState({QStringLiteral("1"), QString(), QStringLiteral("0")});
    m_ini.writeString(QStringLiteral("upControl"), QStringLiteral("Upname"), QStringLiteral("relaybolt"));
    m_ini.writeString(QStringLiteral("upControl"), QStringLiteral("Appname"), QStringLiteral("orvanta"));
    // A download of "orvanta" from this server yields the standIn(2) bytes, which tests compare
    // with installed() and waiting().
    m_http.putFile(QStringLiteral("orvanta"), standIn(2));
}

UpdateInstall::~UpdateInstall() {
    endEverything();
}

// For example, standIn(2) gives <applicationDirPath>/orvanta_standin_v2.
QString UpdateInstall::standIn(int build) {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/orvanta_standin_v%1").arg(build);
}

// A missing or unreadable file yields an empty array rather than an error.
QByteArray UpdateInstall::bytesOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

UpdateState UpdateInstall::state() const {
    const QString s = QStringLiteral("upControl");
    return {m_ini.readString(s, QStringLiteral("version")), m_ini.readString(s, QStringLiteral("versionup")),
            m_ini.readString(s, QStringLiteral("downloadver"))};
}

void UpdateInstall::setState(const UpdateState& state) {
    const QString s = QStringLiteral("upControl");
    m_ini.writeString(s, QStringLiteral("version"), state.version);
    m_ini.writeString(s, QStringLiteral("versionup"), state.versionup);
    m_ini.writeString(s, QStringLiteral("downloadver"), state.downloadver);
}

QProcess& UpdateInstall::start(const QString& program) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The programs find the database through the settings file only.
    env.remove(QStringLiteral("ORV_TEST_PGPASSWORD"));
    env.remove(QStringLiteral("PGPASSWORD"));
    // Lets the GUI programs run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(env);
    // Relative paths the programs use, such as started.log, resolve inside the installation
    // folder.
    process->setWorkingDirectory(folder());
    process->start(path(program), {});
    // Throws so the test fails at once instead of later waiting on a process that never ran.
    if (!process->waitForStarted(10000))
        throw std::runtime_error("cannot start " + program.toStdString());
    // Each unique_ptr keeps its QProcess at a fixed address, so the returned reference survives
    // later push_backs until destruction.
    m_processes.push_back(std::move(process));
    return *m_processes.back();
}

QString UpdateInstall::errorsOf(QProcess& process) {
    // Returns only what is buffered now; a second call gets only newer output.
    return QString::fromLocal8Bit(process.readAllStandardError());
}

QProcess& UpdateInstall::startOrvanta() {
    return start(QStringLiteral("orvanta"));
}

QStringList UpdateInstall::log() const {
    // SkipEmptyParts drops the empty entry after the trailing newline.
    return QString::fromUtf8(bytesOf(path(QStringLiteral("started.log")))).split('\n', Qt::SkipEmptyParts);
}

bool UpdateInstall::waitForLog(const QString& line, int occurrence, int ms) const {
    // count() matches whole lines only, so occurrence 2 waits until the same line has been written
    // twice.
    return waitFor([&] { return log().count(line) >= occurrence; }, ms);
}

bool UpdateInstall::running(const QString& program) const {
    // canonicalFilePath is empty for a missing file, and the isEmpty check then keeps a missing
    // program from matching anything.
    const QString wanted = QFileInfo(path(program)).canonicalFilePath();
    for (const platform::ProcessInfo& p : platform::processes())
        if (!wanted.isEmpty() && p.executable == wanted)
            return true;
    return false;
}

bool UpdateInstall::updaterAnnounced() const {
    return platform::ProgramFinder(folder()).exists(QStringLiteral("TVelmora_Updater"));
}

UpdateInstall::Cli UpdateInstall::publish(const QStringList& args) const {
    // publish({"x"}) runs the CLI with: --settings <folder>/System_Control.ini publish x.
    const CliRun run =
        runCli(QStringList{QStringLiteral("--settings"), settingsPath(), QStringLiteral("publish")} + args);
    return {run.status, run.out, run.err};
}

void UpdateInstall::endEverything() {
    // The trailing slash keeps a sibling folder sharing the same name prefix from matching.
    const QString inside = QDir(folder()).canonicalPath() + QLatin1Char('/');
    // Up to three kill rounds, 100 ms apart, catch programs started by programs just killed. The
    // loop stops as soon as a round finds none.
    for (int round = 0; round < 3; ++round) {
        bool any = false;
        for (const platform::ProcessInfo& p : platform::processes()) {
            if (p.executable.startsWith(inside) && p.pid != platform::currentPid()) {
                ::kill(static_cast<pid_t>(p.pid), SIGKILL);
                any = true;
            }
        }
        if (!any)
            break;
        QThread::msleep(100);
    }
    // Lets each kept QProcess see its child end, up to 2 s each, before the vector destroys it.
    for (auto& p : m_processes)
        p->waitForFinished(2000);
}

} // namespace orv::test
