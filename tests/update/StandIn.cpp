// A stand-in for Orvanta in the update tests, built twice (STANDIN_BUILD "1"
// and "2") so a test can tell which build runs. Like Orvanta it announces
// itself (main window class TMainForm titled "Orvanta", and its program's base
// name), runs Orvanta's start-up version check (which starts the updater) and
// ends on a close or quit request. It writes what it did to started.log beside
// it, and whether the database password reached its arguments or environment.
#include "IniFile.h"
#include "data/DataCon.h"
#include "data/Errors.h"
#include "platform/ProgramLink.h"
#include "shell/VersionCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

using namespace orv;

namespace {

void note(const QString& folder, const QString& line) {
    QFile log(QDir(folder).filePath(QStringLiteral("started.log")));
    if (log.open(QIODevice::Append))
        log.write(line.toUtf8() + '\n');
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QString build = QStringLiteral(STANDIN_BUILD);

    const platform::ProgramFinder finder(folder);
    platform::ProgramAnnouncer announcer(folder);
    if (finder.exists(QStringLiteral("TMainForm"), QStringLiteral("Orvanta")) ||
        !announcer.announce(QStringLiteral("TMainForm"), QStringLiteral("Orvanta"))) {
        finder.send(QStringLiteral("TMainForm"), QStringLiteral("Orvanta"),
                    platform::ProgramCommand::Restore);
        note(folder, QStringLiteral("second build=%1").arg(build));
        return 0;
    }
    announcer.announce(QStringLiteral("TApplication"), base);
    QObject::connect(&announcer, &platform::ProgramAnnouncer::closeRequested, &app, [folder] {
        note(folder, QStringLiteral("closed"));
        QCoreApplication::quit();
    });
    QObject::connect(&announcer, &platform::ProgramAnnouncer::quitRequested, &app, [folder] {
        note(folder, QStringLiteral("quit"));
        QCoreApplication::quit();
    });
    note(folder, QStringLiteral("started build=%1").arg(build));

    IniFile ini(QDir(folder).filePath(QStringLiteral("System_Control.ini")));
    try {
        const ConnectionSettings settings = ConnectionSettings::fromIni(ini);
        bool leaked = app.arguments().join(QLatin1Char(' ')).contains(settings.password);
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& key : env.keys())
            leaked = leaked || env.value(key).contains(settings.password);
        note(folder, leaked ? QStringLiteral("secret=leaked") : QStringLiteral("secret=absent"));

        DataCon db(settings);
        db.connect();
        const VersionCheck::Outcome outcome =
            VersionCheck(db, ini, folder)
                .check(ini.readString(QStringLiteral("upControl"), QStringLiteral("version")),
                       ini.readString(QStringLiteral("upControl"), QStringLiteral("Upname")));
        note(folder, QStringLiteral("checked newer=%1 updater=%2")
                         .arg(outcome.newer, outcome.updaterStarted   ? QStringLiteral("started")
                                             : outcome.updaterRunning ? QStringLiteral("running")
                                                                      : QStringLiteral("none")));
    } catch (...) {
        note(folder, QStringLiteral("error %1").arg(errorText(std::current_exception())));
    }
    return app.exec();
}
