/*
 * Shows a small splash, centred over the main window, that runs the start-up work once it is first
 * shown and then hands over to the login. showEvent queues UMMyMessage a single time. UMMyMessage
 * runs VersionCheck's warmUp and check in a background body, and posts each progress text back to
 * the label. Its completion handler stores the Outcome, emits checkFinished, and then either opens
 * the login at once or first shows the notice for m_noticeMs. openLogin hides the splash, runs the
 * login modally and then closes the splash as accepted.
 */
#include "WelcomeForm.h"
#include "Dialogs.h"
#include "FrameContext.h"
#include "MainForm.h"

#include "accounts/LoginForm.h"
#include "data/Background.h"
#include "data/Session.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace orv {

// Without a parent the dialog hangs off the main form. An empty installFolder falls back to the
// executable's folder.
TWelcome_forms::TWelcome_forms(FrameContext& context, TMainForm& mainForm, QString installFolder,
                               QWidget* parent)
    : QDialog(parent ? parent : &mainForm), m_context(context), m_mainForm(mainForm),
      m_installFolder(installFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                              : std::move(installFolder)) {
    setObjectName(QStringLiteral("Welcome_forms"));
    setWindowTitle(QStringLiteral("Orvanta"));
    // Only a title bar is requested, so the window has no system buttons with which to close it
    // while the work runs.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const ScreenScale& scale = context.scale; // no change of scale while the splash shows
    // 333 by 44 logical pixels, scaled by the context's screen scale.
    setFixedSize(scale.px(QSize(333, 44)));
    setCursor(Qt::WaitCursor);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(scale.px(QRect(8, 8, 317, 17)));
    ProgressBar1->setRange(0, 0); // a running bar
    ProgressBar1->setTextVisible(false);
    sLabel1 = new QLabel(this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sLabel1->setGeometry(scale.px(QRect(8, 26, 317, 16)));
    QFont font(QStringLiteral("Tahoma"));
    // The pixel size is kept at 9 or more even when the scale would shrink it.
    font.setPixelSize(std::max(9, scale.px(9)));
    font.setItalic(true);
    sLabel1->setFont(font);
}

void TWelcome_forms::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The splash is re-centred over the main form each time it is shown.
    move(m_mainForm.geometry().center() - rect().center());
    platform::trimMemory();
    // The work starts once the window is on screen, and only once.
    if (!m_started) {
        m_started = true;
        // Queuing lets the show event return and the window paint before the work begins.
        QMetaObject::invokeMethod(this, &TWelcome_forms::UMMyMessage, Qt::QueuedConnection);
    }
}

void TWelcome_forms::UMMyMessage() {
    // Without an "ok" connection status nothing is started.
    if (m_context.session.con_stat != QLatin1String("ok"))
        return;
    // The Outcome is shared so that the background body can fill it and the completion handler,
    // which runs afterwards, can read it.
    auto outcome = std::make_shared<VersionCheck::Outcome>();
    // Copies of the session values are captured so that the background body does not read the
    // session or the form's members.
    const QString version = m_context.session.currentversion;
    const QString apps = m_context.session.apps;
    const QString folder = m_installFolder;
    FrameContext& context = m_context; // outlives the splash
    // A QPointer becomes null if the splash is destroyed while the body still runs.
    QPointer<TWelcome_forms> self(this);
    AsyncAwait(
        this,
        [self, &context, outcome, version, apps, folder] {
            VersionCheck check(context.db, context.ini, folder);
            try {
                // Each progress text is posted to the splash's thread, because the label may only
                // be changed there.
                check.warmUp([self](const QString& text) {
                    postToUi(self, [self, text] { self->sLabel1->setText(text); });
                });
            } catch (...) { // the warm-up only saves time later
            }
            *outcome = check.check(version, apps);
        },
        [this, outcome] {
            // The Outcome is kept in m_outcome so that receivers of checkFinished can read it.
            m_outcome = *outcome;
            Q_EMIT checkFinished();
            if (m_outcome.notice.isEmpty()) {
                openLogin();
                return;
            }
            // The notice may be longer than the splash's one line: it grows to show it.
            sLabel1->setWordWrap(true);
            sLabel1->setText(m_outcome.notice.simplified());
            sLabel1->setToolTip(m_outcome.notice);
            // This is the label's height for its fixed width once wrapping is on. The dialog
            // becomes the label's top plus that height plus a 6-pixel scaled margin.
            const int textHeight = sLabel1->heightForWidth(sLabel1->width());
            sLabel1->resize(sLabel1->width(), textHeight);
            setFixedSize(width(), sLabel1->y() + textHeight + m_context.scale.px(6));
            // The login opens by itself after m_noticeMs, without waiting for the user.
            QTimer::singleShot(m_noticeMs, this, &TWelcome_forms::openLogin);
        });
}

// The modal login blocks here; done ends the splash's own modal run only after the login has
// closed.
void TWelcome_forms::openLogin() {
    hide();
    TLogin_forms login(m_context, m_mainForm);
    Dialogs::current().showModal(login);
    done(QDialog::Accepted);
}

} // namespace orv
