// Relaybolt: fetches a newer build of Orvanta (download pass) and, at its next
// start, has Dockhand put it in place (install pass). One running copy per
// user and installation: a second start brings the first to the front and ends.
#include "VelmoraUpdater.h"

#include "IniFile.h"
#include "data/Background.h"
#include "data/DataCon.h"
#include "platform/ProgramLink.h"

#include <QApplication>
#include <QThreadPool>

using namespace orv;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The install folder is the folder this program is in; the settings, Newapps and Dockhand are
    // all looked for there.
    const QString folder = QCoreApplication::applicationDirPath();
    const QString windowClass = TVelmora_Updater::windowClass();
    const QString title = TVelmora_Updater::caption();

    const platform::ProgramFinder finder(folder);
    // If a copy is already running, it answers the restore request, and this start ends with
    // status 0.
    if (finder.send(windowClass, title, platform::ProgramCommand::Restore))
        return 0;
    platform::ProgramAnnouncer announcer(folder);
    // If the announcement fails, another copy is taken to hold it, so that copy is asked once more
    // to come to the front.
    if (!announcer.announce(windowClass, title)) {
        finder.send(windowClass, title, platform::ProgramCommand::Restore);
        return 0;
    }

    // Looks for System_Control.ini or syscon.ini in the folder; if neither is there the path is
    // empty, and FormActivate reports that.
    IniFile ini(
        IniFile::findIn(folder, {QStringLiteral("System_Control.ini"), QStringLiteral("syscon.ini")}));
    DataCon db;
    TVelmora_Updater Velmora_Updater(db, ini, folder);
    // Any other unhandled error ends the pass through fail(), with its message.
    setUnhandledErrorHandler([&Velmora_Updater](const QString& message) { Velmora_Updater.fail(message); });
    db.setFatalHandler([&Velmora_Updater](const QString& reason) {
        // The database's fatal reports can come from the worker thread, so fail() is posted to the
        // UI thread.
        postToUi(&Velmora_Updater, [&Velmora_Updater, reason] { Velmora_Updater.fail(reason); });
    });

    QObject::connect(&announcer, &platform::ProgramAnnouncer::restoreRequested, &Velmora_Updater,
                     [&Velmora_Updater] {
                         if (Velmora_Updater.isMinimized())
                             Velmora_Updater.showNormal();
                         Velmora_Updater.raise();
                         Velmora_Updater.activateWindow();
                     });
    QObject::connect(&announcer, &platform::ProgramAnnouncer::minimiseRequested, &Velmora_Updater,
                     &QWidget::showMinimized);
    // When another copy asks for this one's state, it is told whether the window is minimised.
    announcer.setStateProvider([&Velmora_Updater] {
        return Velmora_Updater.isMinimized() ? QByteArray("minimised") : QByteArray("normal");
    });

    Velmora_Updater.show();
    const int status = app.exec();
    // Waits for work left in the global thread pool before the window and db, which that work may
    // use, are destroyed.
    QThreadPool::globalInstance()->waitForDone();
    return status;
}
