#pragma once

#include "fixtures/HttpServer.h"
#include "fixtures/TestDatabase.h"

#include "IniFile.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace orv::test {

// Waits until condition holds (polling); false after ms.
bool waitFor(const std::function<bool()>& condition, int ms = 20000);

// The three [upControl] values the update cycle moves.
struct UpdateState {
    QString version;
    QString versionup;
    QString downloadver;
    bool operator==(const UpdateState&) const = default;
};
void PrintTo(const UpdateState& s, std::ostream* os);

// An installation folder of its own for one test, on a fresh database:
// relaybolt and dockhand copied from the build, stand-in build 1 installed as
// the program "orvanta", the settings file with version 1, Upname relaybolt,
// Appname orvanta, downloadver 0, and an HTTP server that serves stand-in
// build 2 as "orvanta". Every process started from the folder is ended at
// the end of the test.
class UpdateInstall {
public:
    UpdateInstall();
    ~UpdateInstall();

    TestDatabase& database() { return m_database; }
    HttpServer& http() { return m_http; }
    QString folder() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    IniFile& ini() { return m_ini; }
    QString settingsPath() const { return path(QStringLiteral("System_Control.ini")); }

    static QString standIn(int build);
    static QByteArray bytesOf(const QString& path);
    QByteArray installed() const { return bytesOf(path(QStringLiteral("orvanta"))); }
    QByteArray waiting() const { return bytesOf(path(QStringLiteral("Newapps/orvanta"))); }

    UpdateState state() const;
    void setState(const UpdateState& s);

    // Starts the installed program as a user would (the database password is
    // not in its environment). The process is kept until the end.
    QProcess& startOrvanta();
    // Starts relaybolt or dockhand of the folder and keeps the process. Its
    // output goes to pipes of the test, which close when it ends: the
    // programs it starts in turn must not depend on them.
    QProcess& start(const QString& program);
    // What a process started here wrote to its standard error.
    static QString errorsOf(QProcess& process);
    // Lines of started.log written by the stand-ins.
    QStringList log() const;
    // Waits until the log holds the line (counting from the first).
    bool waitForLog(const QString& line, int occurrence = 1, int ms = 20000) const;
    // True while a program of the folder runs (by its file name).
    bool running(const QString& program) const;
    bool updaterAnnounced() const;

    // Runs orvanta-cli publish with the folder's settings file.
    struct Cli {
        int status;
        QString out;
        QString err;
    };
    Cli publish(const QStringList& args) const;

private:
    void endEverything();

    QTemporaryDir m_dir;
    TestDatabase m_database;
    HttpServer m_http;
    IniFile m_ini;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace orv::test
