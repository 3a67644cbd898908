/*
 * Builds the updater's fixed-size window and runs one update pass, which starts the first time the
 * window is shown. FormActivate reads the settings, configures the database and chooses a download
 * pass or an install pass, then starts the single-shot Timer1. Timer1Timer runs the download, or
 * nothing for an install, as a background task, then finishes on the UI thread. After a download
 * it closes the window; for an install it starts Timer2, which checks each second for Orvanta's
 * processes and starts Dockhand once none remain. Every error path leads to fail(), which sets
 * m_failed, stops both timers and shows the reason; each later step checks m_failed and does
 * nothing.
 */
#include "VelmoraUpdater.h"
#include "ApplicationProcesses.h"
#include "BuildFetcher.h"
#include "BusyIndicator.h"

#include "IniFile.h"
#include "data/Background.h"
#include "data/DataCon.h"
#include "data/Errors.h"
#include "platform/Platform.h"
#include "platform/ProgramLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>

#include <cstdio>
#include <memory>

namespace orv {

namespace {

// The settings section that holds Appname, downloadver and versionup; Username is read from
// Sql_config instead.
const QString Section = QStringLiteral("upControl");

// The picture on the left: a build coming down into the workstation.
QPixmap updaterPicture(const QSize& size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel antialiased outline lands on whole pixels and is not
    // clipped at the pixmap's edges.
    const QRectF box(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    QLinearGradient sky(box.topLeft(), box.bottomLeft());
    sky.setColorAt(0, QColor(0x3a, 0x7b, 0xd5));
    sky.setColorAt(1, QColor(0x1b, 0x3f, 0x7a));
    p.setPen(QColor(0x15, 0x30, 0x60));
    p.setBrush(sky);
    p.drawRoundedRect(box, 10, 10);

    const qreal cx = box.center().x();
    const qreal w = box.width();
    const qreal h = box.height();
    // The arrow.
    QPainterPath arrow;
    // Each point is a fraction of the box, so the drawing scales with the label: at the 108-pixel
    // picture the box is 107 wide, and the shaft is 0.24 × 107, about 26 pixels.
    arrow.moveTo(cx - w * 0.12, h * 0.14);
    arrow.lineTo(cx + w * 0.12, h * 0.14);
    arrow.lineTo(cx + w * 0.12, h * 0.42);
    arrow.lineTo(cx + w * 0.27, h * 0.42);
    arrow.lineTo(cx, h * 0.64);
    arrow.lineTo(cx - w * 0.27, h * 0.42);
    arrow.lineTo(cx - w * 0.12, h * 0.42);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawPath(arrow);
    // The tray it lands in.
    QPen tray(QColor(255, 255, 255, 235), w * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // The tray is an open U, drawn with a round-capped stroke 7% of the width thick, below the
    // arrow's tip at 0.64 of the height.
    p.setPen(tray);
    p.setBrush(Qt::NoBrush);
    QPainterPath base;
    base.moveTo(box.left() + w * 0.2, h * 0.7);
    base.lineTo(box.left() + w * 0.2, h * 0.84);
    base.lineTo(box.right() - w * 0.2, h * 0.84);
    base.lineTo(box.right() - w * 0.2, h * 0.7);
    p.drawPath(base);
    return pixmap;
}

// Creates a caption at a fixed position with its own pixel size, weight and colour; the colour
// goes in the palette's WindowText role, which is the role a QLabel uses for its text.
QLabel* makeCaption(QWidget* parent, const QString& name, const QString& text, int pixelSize, bool bold,
                    const QColor& colour, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    label->setGeometry(geometry);
    return label;
}

} // namespace

// The flags ask for a title bar without the usual system buttons, so the small "_" button below is
// the window's own way to minimise.
TVelmora_Updater::TVelmora_Updater(DataCon& db, IniFile& ini, QString installFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_db(db), m_ini(ini),
      m_folder(std::move(installFolder)) {
    setObjectName(QStringLiteral("Velmora_Updater"));
    setWindowTitle(caption());
    // The size is fixed because every child is placed at absolute coordinates; only fail() changes
    // it afterwards.
    setFixedSize(468, 206);
    // The wait cursor stays for the whole pass; fail() removes it, and the minimise button sets
    // its own arrow cursor.
    setCursor(Qt::WaitCursor);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("sImage1"));
    picture->setGeometry(14, 14, 108, 150);
    // The pixmap is drawn at the label's size, so setGeometry must come before this line.
    picture->setPixmap(updaterPicture(picture->size()));

    const QColor deep(0x1b, 0x3f, 0x7a);
    sLabel1 = makeCaption(this, QStringLiteral("sLabel1"), QStringLiteral("Updating"), 26, true, deep,
                          {138, 10, 290, 32});
    sLabel2 = makeCaption(this, QStringLiteral("sLabel2"), QStringLiteral("Application"), 26, true,
                          QColor(0x2f, 0x6b, 0xc4), {138, 42, 290, 32});
    sLabel3 = makeCaption(this, QStringLiteral("sLabel3"), QStringLiteral("Software"), 26, true, deep,
                          {138, 74, 290, 32});
    sLabel4 = makeCaption(this, QStringLiteral("sLabel4"), QStringLiteral("Please wait . . ."), 13, false,
                          palette().color(QPalette::WindowText), {138, 116, 250, 22});

    sGauge1 = new BusyIndicator(this);
    sGauge1->setObjectName(QStringLiteral("sGauge1"));
    sGauge1->setGeometry(426, 112, 28, 28);

    sProgressBar1 = new QProgressBar(this);
    sProgressBar1->setObjectName(QStringLiteral("sProgressBar1"));
    sProgressBar1->setGeometry(138, 144, 316, 18);
    sProgressBar1->setRange(0, 100);
    sProgressBar1->setValue(0);

    sLabelStatus = new QLabel(this);
    sLabelStatus->setObjectName(QStringLiteral("sLabelStatus"));
    sLabelStatus->setGeometry(14, 170, 440, 30);
    sLabelStatus->setWordWrap(true);
    sLabelStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont small = sLabelStatus->font();
    small.setPixelSize(11);
    sLabelStatus->setFont(small);

    sSysButton1 = new QToolButton(this);
    sSysButton1->setObjectName(QStringLiteral("sSysButton1"));
    sSysButton1->setText(QStringLiteral("_"));
    sSysButton1->setToolTip(QStringLiteral("Minimise"));
    sSysButton1->setGeometry(436, 4, 26, 22);
    sSysButton1->setAutoRaise(true);
    sSysButton1->setCursor(Qt::ArrowCursor);
    connect(sSysButton1, &QToolButton::clicked, this, &TVelmora_Updater::sSysButton1Click);

    // Half a second after FormActivate starts it, Timer1 runs the pass body.
    Timer1.setInterval(500);
    Timer1.setSingleShot(true); // one body per run
    connect(&Timer1, &QTimer::timeout, this, &TVelmora_Updater::Timer1Timer);
    // Timer2 polls once a second during the install pass, until startDockhand or fail stops it.
    Timer2.setInterval(1000);
    connect(&Timer2, &QTimer::timeout, this, &TVelmora_Updater::Timer2Timer);
}

void TVelmora_Updater::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started)
        return; // a restored window does not start the pass again
    m_started = true;
    // Centres the window on its screen's available area once; if screen() is null the window stays
    // where it was placed.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    sGauge1->start();
    // Queued, so FormActivate runs from the event loop after this show event has returned, not
    // inside it.
    QMetaObject::invokeMethod(this, &TVelmora_Updater::FormActivate, Qt::QueuedConnection);
}

void TVelmora_Updater::sSysButton1Click() {
    showMinimized();
}

void TVelmora_Updater::setStatus(const QString& text) {
    sLabelStatus->setText(text);
}

void TVelmora_Updater::FormActivate() {
    // Reset for the pass; the background body must move it from 0 to 1 before it does any work.
    gstatus = 0;
    // An empty path means findIn in main found neither settings file, so the pass ends at once.
    if (m_ini.path().isEmpty()) {
        fail(QStringLiteral("No settings file: neither System_Control.ini nor syscon.ini is in %1.")
                 .arg(QDir::toNativeSeparators(m_folder)));
        return;
    }
    curr_app = m_ini.readString(Section, QStringLiteral("Appname")).trimmed();
    if (!platform::isPlainFileName(curr_app)) {
        fail(QStringLiteral("The settings file %1 names no program to update: [upControl] Appname must be "
                            "the file name of Orvanta's program, but it is \"%2\".")
                 .arg(m_ini.path(), curr_app));
        return;
    }
    // completeBaseName drops only the last extension, so "app.v2.exe" gives "app.v2". A name such
    // as ".exe" gives an empty base, and then the full name is used instead.
    name_without = QFileInfo(curr_app).completeBaseName();
    if (name_without.isEmpty())
        name_without = curr_app;

    ConnectionSettings settings;
    // Bad connection settings become a failure showing the exception's text, instead of leaving
    // this slot as an exception.
    try {
        settings = ConnectionSettings::fromIni(m_ini);
    } catch (const std::exception&) {
        fail(errorText(std::current_exception()));
        return;
    }
    // A non-blank Username under [Sql_config] replaces the user that fromIni produced; a blank one
    // leaves it unchanged.
    const QString user = m_ini.readString(QStringLiteral("Sql_config"), QStringLiteral("Username")).trimmed();
    if (!user.isEmpty())
        settings.user = user;
    settings.applicationName = QStringLiteral("Relaybolt");
    // Whatever the settings say, the connect timeout is set to 12 seconds here.
    settings.connectTimeoutSeconds = 12;

    // Orvanta is closed first: by the title of its program (any letter case).
    platform::ProgramFinder(m_folder).send({}, name_without, platform::ProgramCommand::Close);

    // This only configures the connection. The download pass connects later on the worker thread,
    // and the install pass never connects.
    m_db.configure(settings);
    apps = curr_app;
    downloadver = m_ini.readString(Section, QStringLiteral("downloadver")).trimmed();
    if (downloadver.isEmpty())
        downloadver = QStringLiteral("0"); // no key: no build waits
    // The waiting build is expected in Newapps under the program's own file name.
    const QString waiting = QDir(BuildFetcher::newappsFolder(m_folder)).filePath(apps);
    // An install needs both a recorded version and its file. For example, downloadver "7.2" with
    // no file in Newapps falls back to a download.
    m_installPass = downloadver != QLatin1String("0") && QFileInfo(waiting).isFile();
    // A download starts from nothing: the recorded version is reset, and both the waiting build
    // and any partial fetch are removed.
    if (!m_installPass) {
        if (downloadver != QLatin1String("0"))
            setStatus(QStringLiteral("The build of version %1 is no longer in Newapps; it is fetched again.")
                          .arg(downloadver));
        downloadver = QStringLiteral("0");
        QFile::remove(waiting);
        QFile::remove(BuildFetcher::partialPath(m_folder, apps));
    }
    // The installed program is not deleted here: Dockhand replaces it in one
    // step, and a program removed before a failed copy would be gone.
    Timer1.start();
}

void TVelmora_Updater::Timer1Timer() {
    // The window stays minimised for the rest of the pass; fail() restores it.
    showMinimized();
    // After FormActivate's close request by title, the install pass also asks the window of class
    // TMainForm to quit.
    if (m_installPass)
        platform::ProgramFinder(m_folder).send(QStringLiteral("TMainForm"), {},
                                               platform::ProgramCommand::Quit);

    // Shared between the background body and the UI continuation; if it is still empty after a
    // download, no build was fetched.
    auto version = std::make_shared<QString>();
    const bool download = !m_installPass;
    if (download)
        setStatus(QStringLiteral("Fetching version %1 . . .")
                      .arg(m_ini.readString(Section, QStringLiteral("versionup")).trimmed()));
    // The database, settings, folder and file name are passed to the background body directly
    // rather than read through the widget.
    DataCon& db = m_db;
    IniFile& ini = m_ini;
    const QString folder = m_folder;
    const QString app = apps;
    QPointer<TVelmora_Updater> self(this);
    runTask(
        this,
        [this, version, download, &db, &ini, folder, app, self] {
            // Only the body that moves gstatus from 0 to 1 does the work; a body that finds it
            // already at 1 returns at once.
            int idle = 0;
            if (!gstatus.compare_exchange_strong(idle, 1))
                return;
            if (!download)
                return;
            // Connects on the worker thread, and only when not already connected, so the UI thread
            // never waits on the database.
            if (!db.isConnected())
                db.connect();
            BuildFetcher fetcher(db, ini, folder);
            *version = fetcher.fetch(app, [self](int percent) {
                // Each percentage is posted to the UI thread, because the progress bar is only
                // changed there.
                postToUi(self, [self, percent] { self->sProgressBar1->setValue(percent); });
            });
        },
        [this, version, download] {
            // If a failure was shown while the body ran, the continuation does nothing.
            if (m_failed)
                return;
            // For an install the wait starts now, and Timer2Timer is also called at once, so if
            // Orvanta has already gone Dockhand starts without waiting a second.
            if (!download) {
                sProgressBar1->setValue(100); // the build is here already
                setStatus(QStringLiteral("Waiting for Orvanta to close . . ."));
                m_waiting.start();
                Timer2.start();
                Timer2Timer();
                return;
            }
            if (version->isEmpty())
                return; // failed: the error follows
            // A finished download closes the only window, which ends the event loop with status 0.
            sProgressBar1->setValue(100);
            close();
        });
}

void TVelmora_Updater::Timer2Timer() {
    // A tick that arrives after fail() does nothing.
    if (m_failed)
        return;
    std::vector<qint64> running;
    try {
        // Processes are matched by the program's name without its extension; an error in the
        // listing is only shown, not treated as a failure.
        running = ApplicationProcesses(m_folder, name_without).running();
    } catch (const std::exception& e) {
        setStatus(QString::fromUtf8(e.what())); // the next tick tries again
        return;
    }
    // No process is left, so Dockhand starts and the polling ends.
    if (running.empty()) {
        startDockhand();
        return;
    }
    // After InstallWaitLimitMs (10 × 60 × 1000 = 600000 ms) the pass gives up. The message names
    // the first process id found and the limit in minutes, 600000 / 60000 = 10.
    if (m_waiting.elapsed() >= InstallWaitLimitMs)
        fail(QStringLiteral("Orvanta (process %1) is still running after %2 minutes, so the update was not "
                            "installed. It will be installed at the next start of Orvanta.")
                 .arg(running.front())
                 .arg(InstallWaitLimitMs / 60000));
}

void TVelmora_Updater::startDockhand() {
    // The polling stops first, so no later tick can try to start Dockhand a second time.
    Timer2.stop();
    const QString dockhand = QDir(m_folder).filePath(QStringLiteral("dockhand"));
    // Dockhand is the file named dockhand in the install folder; if it does not start, the pass
    // fails and the waiting build stays in Newapps.
    if (!platform::startDetached(dockhand, {}, m_folder)) {
        fail(QStringLiteral("The installer %1 could not be started, so the update was not installed.")
                 .arg(QDir::toNativeSeparators(dockhand)));
        return;
    }
    // The pass ends by closing the only window, which ends the event loop with status 0.
    close();
}

void TVelmora_Updater::fail(const QString& reason) {
    // Only the first failure is shown; later calls, from the timers, the background task or main's
    // handlers, return here.
    if (m_failed)
        return;
    m_failed = true;
    // Both timers and the spinner stop here, so no later tick runs a step of the pass.
    Timer1.stop();
    Timer2.stop();
    sGauge1->stop();
    // The reason also goes to standard error in the local 8-bit encoding, and is flushed at once
    // because the program ends soon after.
    std::fprintf(stderr, "relaybolt: %s\n", reason.toLocal8Bit().constData());
    std::fflush(stderr);
    sLabel4->setText(QStringLiteral("The update stopped."));
    QPalette pal = sLabelStatus->palette();
    pal.setColor(QPalette::WindowText, QColor(0xa0, 0x10, 0x10));
    sLabelStatus->setPalette(pal);
    sLabelStatus->setText(reason);
    sLabelStatus->setToolTip(reason);
    // The window grows to show the whole reason.
    const int textHeight = sLabelStatus->heightForWidth(sLabelStatus->width());
    if (textHeight > sLabelStatus->height()) {
        sLabelStatus->resize(sLabelStatus->width(), textHeight);
        setFixedSize(width(), sLabelStatus->y() + textHeight + 6);
    }
    // The pass had minimised the window, so here the cursor is reset and the window is restored,
    // raised and activated.
    unsetCursor();
    showNormal();
    raise();
    activateWindow();
    // After NoticeMs (6000 ms) the event loop ends with status 1, which main returns.
    QTimer::singleShot(NoticeMs, qApp, [] { QCoreApplication::exit(1); });
}

} // namespace orv
