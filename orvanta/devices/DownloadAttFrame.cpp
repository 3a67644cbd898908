/*
 * Downloads a terminal's punches from one workstation. AfterCreation lists the terminals in the
 * same order as m_terminals. On success, connect tries the chosen one on a background task through
 * the shared m_terminal, keeps its address in m_address and leaves the list disabled, which is
 * what connected reports. Download runs AttendanceDownloader on another task, whose progress
 * callbacks post their values to the frame through a QPointer. m_connecting pairs with the busy
 * cursor: the connect completion restores it, or the destructor does when the frame goes first.
 */
#include "DownloadAttFrame.h"

#include "TerminalWatch.h"
#include "ZkTerminal.h"
#include "data/Background.h"
#include "data/DataCon.h"
#include "shell/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

TDownloadAtt_Frames::TDownloadAtt_Frames(FrameContext& context, QWidget* parent)
    : TCustomInfoFrame(context, parent), sLabel1(new QLabel(QStringLiteral("Device : "), this)),
      sComboBox1(new QComboBox(this)), sButton1(new QPushButton(QStringLiteral("connect"), this)),
      sButton2(new QPushButton(QStringLiteral("Download attendance"), this)), sLabel2(new QLabel(this)),
      sProgressBar1(new QProgressBar(this)), sMemo1(new QPlainTextEdit(this)), m_watchLabel(new QLabel(this)),
      m_terminal(std::make_shared<ZkTerminal>()) {
    setObjectName(QStringLiteral("DownloadAtt_Frames"));
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    QFont bold = sLabel1->font();
    bold.setBold(true);
    sLabel1->setFont(bold);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    sComboBox1->setEditable(false);
    context.scale.track(this,
                        [this](const ScreenScale& scale) { sComboBox1->setMinimumWidth(scale.px(260)); });
    sComboBox1->installEventFilter(this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton2->setObjectName(QStringLiteral("sButton2"));
    sLabel2->setObjectName(QStringLiteral("sLabel2"));
    sProgressBar1->setObjectName(QStringLiteral("sProgressBar1"));
    sProgressBar1->setTextVisible(false);
    context.scale.track(this,
                        [this](const ScreenScale& scale) { sProgressBar1->setMaximumHeight(scale.px(6)); });
    sProgressBar1->setRange(0, 1); // empty until a download knows its size
    sProgressBar1->setValue(0);
    sProgressBar1->setVisible(false);
    sMemo1->setObjectName(QStringLiteral("sMemo1"));
    sMemo1->setReadOnly(true);
    sMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_watchLabel->setObjectName(QStringLiteral("watchLabel"));
    m_watchLabel->setWordWrap(true);
    // Stays hidden until showWatch describes a chosen terminal.
    m_watchLabel->setVisible(false);

    auto* top = new QHBoxLayout;
    top->addWidget(sLabel1);
    top->addWidget(sComboBox1);
    top->addWidget(sButton1);
    top->addWidget(sButton2);
    top->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_watchLabel);
    layout->addWidget(sLabel2);
    layout->addWidget(sProgressBar1);
    layout->addWidget(sMemo1, 1);

    connect(sButton1, &QPushButton::clicked, this, &TDownloadAtt_Frames::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &TDownloadAtt_Frames::sButton2Click);
    // Any change of choice refreshes the hint, including the reset to -1, which hides it.
    connect(sComboBox1, &QComboBox::currentIndexChanged, this, [this] { showWatch(); });
}

// Finds the chosen terminal by address and port and shows TerminalWatch's description of it. A
// failed lookup hides the label instead of reaching the user.
void TDownloadAtt_Frames::showWatch() {
    const int picked = sComboBox1->currentIndex();
    if (picked < 0 || picked >= static_cast<int>(m_terminals.size())) {
        m_watchLabel->setVisible(false);
        return;
    }
    const TerminalAddress& t = m_terminals[static_cast<size_t>(picked)];
    try {
        m_watchLabel->setText(TerminalWatch::describe(TerminalWatch(m_context.db).find(t.address, t.port)));
        m_watchLabel->setVisible(true);
    } catch (const std::exception&) {
        // Only a hint: without it the frame works as before.
        m_watchLabel->setVisible(false);
    }
}

TDownloadAtt_Frames::~TDownloadAtt_Frames() {
    // A connect still running never reaches its completion now: give the
    // cursor back here.
    if (m_connecting)
        QApplication::restoreOverrideCursor();
}

// Item i names the office of m_terminals[i]. Adding to an empty list makes the first item current,
// so the index is put back to -1 and nothing is chosen until the user picks.
void TDownloadAtt_Frames::AfterCreation() {
    m_terminals = OfficeRegistry(m_context.db).terminals();
    sComboBox1->clear();
    for (const TerminalAddress& t : m_terminals)
        sComboBox1->addItem(t.officeName);
    sComboBox1->setCurrentIndex(-1);
}

// Connect disables the list, and only a failed connect enables it again, so the list is also
// disabled while a connect is still running. Download therefore checks m_connecting and
// m_connectResult as well.
bool TDownloadAtt_Frames::connected() const {
    return !sComboBox1->isEnabled();
}

bool TDownloadAtt_Frames::eventFilter(QObject* watched, QEvent* event) {
    // Keys typed into the device list are discarded: only a listed name can be chosen.
    if (watched == sComboBox1 && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
        return true;
    return TCustomInfoFrame::eventFilter(watched, event);
}

// Before the task starts, the busy cursor is set and the button and list are disabled. On failure
// the completion disconnects, clears the choice and enables both again; on success they stay
// disabled and m_address keeps the terminal for the download.
void TDownloadAtt_Frames::sButton1Click() {
    const int picked = sComboBox1->currentIndex();
    if (picked < 0 || picked >= static_cast<int>(m_terminals.size())) {
        showInformation(this, QStringLiteral("Please select a device first."));
        return;
    }
    // Copied, because the worker uses it after this call returns.
    const TerminalAddress chosen = m_terminals[static_cast<size_t>(picked)];
    const QString office = chosen.officeName;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_connecting = true;
    sButton1->setEnabled(false);
    sComboBox1->setEnabled(false);
    struct Outcome {
        std::optional<TerminalAddress> address;
        bool connected = false;
        QString reason;
    };
    auto outcome = std::make_shared<Outcome>();
    // The worker holds its own reference, so the terminal outlives a frame closed during the
    // connect.
    std::shared_ptr<ZkTerminal> terminal = m_terminal;
    QPointer<TDownloadAtt_Frames> self(this);
    runTask(
        this,
        [=] {
            outcome->address = chosen;
            outcome->connected = terminal->Connect_Net(outcome->address->address, outcome->address->port);
            outcome->reason = terminal->lastError();
        },
        [=] {
            if (!self)
                return;
            QApplication::restoreOverrideCursor();
            self->m_connecting = false;
            // The address is empty only if the worker never set it; the office name taken before
            // the task is used then.
            const QString name = outcome->address ? outcome->address->officeName : office;
            self->m_connectResult = outcome->connected;
            if (outcome->connected) {
                self->m_address = *outcome->address;
                showInformation(
                    self, QStringLiteral("You are now connected to ") + name + QStringLiteral(" device."),
                    QStringLiteral("Connect confirmed"));
            } else {
                Dialogs::current().message(self, MsgIcon::Warning, QStringLiteral("Connect error"),
                                           QStringLiteral("Unable to connect on ") + name +
                                               QStringLiteral(" device."),
                                           QMessageBox::Ok, outcome->reason);
                // The object is shared with later connects and downloads, so the failed connection
                // is closed here.
                terminal->Disconnect();
                self->sComboBox1->setCurrentIndex(-1);
                self->sComboBox1->setEnabled(true);
                self->sButton1->setEnabled(true);
            }
        });
}

void TDownloadAtt_Frames::sButton2Click() {
    sProgressBar1->setVisible(true);
    // Connected means a connect that succeeded, not one still under way: the
    // terminal object serves one body at a time.
    if (m_connecting) {
        showInformation(this, QStringLiteral("Please wait until the device is connected."));
        return;
    }
    if (!connected() || !m_connectResult) {
        showInformation(this, QStringLiteral("Please connect to a device first."));
        return;
    }
    // A disabled button means a download is still running.
    if (!sButton2->isEnabled())
        return;
    sButton2->setEnabled(false);
    // Reset for this download; the lines callback sets it to the number done.
    m_processed = 0;
    sProgressBar1->setRange(0, 0); // busy while the log is read

    QPointer<TDownloadAtt_Frames> self(this);
    DownloadProgress progress;
    // The callbacks run on the download's threads, so each only posts a copy of its values for the
    // frame to apply; none touches a widget directly.
    progress.status = [self](const QString& text) {
        postToUi(self, [self, text] { self->sLabel2->setText(text); });
    };
    // The bar switches from busy to a range of the punch count, and the log is cleared, so a
    // download that starts afresh does not follow an earlier one's lines.
    progress.started = [self](int total) {
        postToUi(self, [self, total] {
            self->sProgressBar1->setRange(0, total);
            self->sProgressBar1->setValue(0);
            self->sMemo1->clear();
        });
    };
    // Lines arrive a stored batch at a time and are appended as one block,
    // so a log of 100,000 punches does not hold up the screen.
    progress.lines = [self](const QStringList& lines, int processed) {
        postToUi(self, [self, lines, processed] {
            self->m_processed = processed;
            self->sMemo1->appendPlainText(lines.join(u'\n'));
            self->sProgressBar1->setValue(processed);
        });
    };
    // Stays empty when run throws, which the completion takes as failure.
    auto done = std::make_shared<std::optional<DownloadResult>>();
    DataCon& db = m_context.db;
    std::shared_ptr<ZkTerminal> terminal = m_terminal;
    const TerminalAddress address = m_address;
    runTask(
        this,
        [=, &db] {
            terminal->Disconnect(); // the connection made by "connect"; the download opens its own
            *done = AttendanceDownloader(db, *terminal).run(address, progress);
        },
        [self, done] {
            if (!self)
                return;
            // On success and failure alike the bar hides and the button returns, so the download
            // can be tried again.
            self->sProgressBar1->setVisible(false);
            self->sButton2->setEnabled(true);
            if (!*done)
                return; // the error box follows; the terminal's log was not cleared
            self->sMemo1->appendPlainText(QStringLiteral("End..."));
            // summaryLine gives the counts read, stored and already present, and whether the log
            // was cleared and the clock set.
            self->sMemo1->appendPlainText(AttendanceDownloader::summaryLine(**done));
            self->sLabel2->setText(QStringLiteral("100% attendance downloaded"));
        });
}

} // namespace orv
