/*
 * Builds and drives the personnel frame. The user connects to a terminal, may open the payroll
 * database to pick an employee, fills in the person and saves, then enrols fingers or the face and
 * reads the templates back. Widgets sit on an 860 by 384 design grid through DesignLayout, and
 * each handler gathers widget values and hands the register or terminal work to PersonnelEnrolment
 * or TemplateTransfer. Slow work goes through runTerminalWork, which locks the controls, runs a
 * body through runTask and restores the frame in a completion. Handlers share m_address (set only
 * by a successful connect), m_employeeid from the grid, m_officeid from the office list and
 * m_busy, the count of pending jobs.
 */
#include "PersonnelFrame.h"

#include "ZkTerminal.h"
#include "data/Background.h"
#include "data/DataCon.h"
#include "data/Errors.h"
#include "devices/PersonnelEnrolment.h"
#include "devices/TemplateTransfer.h"
#include "registry/PersonnelRegister.h"
#include "shell/DesignLayout.h"
#include "shell/Dialogs.h"
#include "shell/GridTools.h"
#include "shell/HandlerTools.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace orv {

namespace {

// The frame's size in design units, returned by designSize and given to DesignLayout together with
// the context's scale.
constexpr int DesignWidth = 860;
constexpr int DesignHeight = 384;
// Shown by requireConnection whenever a terminal command is tried before sButton1 has connected.
const QString ConnectFirst = QStringLiteral("Please connect to a device first.");

// The pictures of the enrolment buttons, drawn here: a fingerprint, a face,
// and templates going into the register.
enum class Glyph { Finger, Face, ReadBack };
// Draws a 64 by 64 icon with one pen. Arcs take angles in sixteenths of a degree, so 20 * 16
// starts at 20 degrees and 140 * 16 sweeps 140 degrees.
QIcon glyph(Glyph kind) {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 80, 140), 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case Glyph::Finger:
        // Four ridges with radii 8, 14, 20 and 26, centred on x 32. For r = 8 the box starts at
        // (24, 26) and is 16 wide and 19.2 tall.
        for (int r = 8; r <= 26; r += 6)
            p.drawArc(QRectF(32 - r, 34 - r, 2 * r, 2.4 * r), 20 * 16, 140 * 16);
        p.drawLine(QPointF(32, 30), QPointF(32, 52));
        break;
    case Glyph::Face:
        p.drawEllipse(QRectF(12, 8, 40, 48));
        p.drawPoint(QPointF(24, 26));
        p.drawPoint(QPointF(40, 26));
        p.drawArc(QRectF(22, 30, 20, 14), 200 * 16, 140 * 16);
        break;
    case Glyph::ReadBack: {
        p.drawRoundedRect(QRectF(10, 36, 44, 20), 4, 4);
        QPainterPath arrow;
        arrow.moveTo(32, 6);
        arrow.lineTo(32, 40);
        arrow.moveTo(20, 28);
        arrow.lineTo(32, 40);
        arrow.lineTo(44, 28);
        p.drawPath(arrow);
        break;
    }
    }
    return QIcon(pixmap);
}

// Image buttons start disabled. Save or Unlock enables Finger and Face; an enrolment attempt or
// Unlock enables the read-back button.
QToolButton* imageButton(const QString& name, const QString& text, Glyph kind, const QString& tip,
                         QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setIcon(glyph(kind));
    b->setIconSize({28, 28});
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setToolTip(tip);
    b->setEnabled(false);
    return b;
}

QLineEdit* edit(const QString& name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QPushButton* button(const QString& name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

// The terminal is held by a shared pointer so that each background body can keep its own copy of
// it alive.
TPersonnel_Frames::TPersonnel_Frames(FrameContext& context, QWidget* parent)
    : TCustomInfoFrame(context, parent), m_terminal(std::make_shared<ZkTerminal>()) {
    setObjectName(QStringLiteral("Personnel_Frames"));
    buildControls();
}

// Each pending job pushed one override cursor, and Qt stacks them, so one restore is owed for each
// job still running.
TPersonnel_Frames::~TPersonnel_Frames() {
    // Work still running never reaches its completion now: give the cursor back.
    for (int i = 0; i < m_busy; ++i)
        QApplication::restoreOverrideCursor();
    // The terminal is disconnected only when no job is pending; a running body still holds its own
    // shared copy of it.
    if (m_busy == 0)
        m_terminal->Disconnect();
}

QSize TPersonnel_Frames::designSize() {
    return {DesignWidth, DesignHeight};
}

void TPersonnel_Frames::buildControls() {
    auto& design = *new DesignLayout(*this, designSize(), m_context.scale);

    // The terminal.
    const QRect deviceBox(84, 14, 186, 22);
    sLabel1 = design.captionLeftOf(QStringLiteral("Device : "), deviceBox, 68);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sComboBox1 = design.place(new QComboBox(this), deviceBox);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    sComboBox1->installEventFilter(this);
    sButton1 =
        design.place(button(QStringLiteral("sButton1"), QStringLiteral("connect"), this), {276, 14, 70, 22});
    sButton2 = design.place(button(QStringLiteral("sButton2"), QStringLiteral("set date/time"), this),
                            {352, 14, 96, 22});

    // The payroll database.
    sGroupBox1 =
        design.place(new QGroupBox(QStringLiteral("Connect to other data source"), this), {12, 46, 436, 58});
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    auto& source = *new DesignLayout(*sGroupBox1, {436, 58}, m_context.scale);
    sButton3 = source.place(button(QStringLiteral("sButton3"), QStringLiteral("Connect"), sGroupBox1),
                            {10, 22, 75, 24});
    const QRect nameBox(150, 22, 274, 24);
    source.captionLeftOf(QStringLiteral("Name :"), nameBox, 56);
    sEdit1 = source.place(edit(QStringLiteral("sEdit1"), sGroupBox1), nameBox);
    sEdit1->setPlaceholderText(QStringLiteral("last or first name, Enter"));

    // This group and the employee grid share the same area from y 110. Both start hidden, and each
    // is raised when shown so that it lies on top.
    sGroupBox2 = design.place(new QGroupBox(QStringLiteral("Configuration"), this), {12, 110, 436, 118});
    sGroupBox2->setObjectName(QStringLiteral("sGroupBox2"));
    auto& config = *new DesignLayout(*sGroupBox2, {436, 118}, m_context.scale);
    const QRect serverBox(80, 24, 130, 22), userBox(294, 24, 130, 22), passwordBox(80, 54, 130, 22),
        databaseBox(294, 54, 130, 22);
    config.captionLeftOf(QStringLiteral("Server"), serverBox, 66, DesignLayout::Plain);
    config.captionLeftOf(QStringLiteral("Username"), userBox, 74, DesignLayout::Plain);
    config.captionLeftOf(QStringLiteral("Password"), passwordBox, 66, DesignLayout::Plain);
    config.captionLeftOf(QStringLiteral("Database"), databaseBox, 74, DesignLayout::Plain);
    sEdit2 = config.place(edit(QStringLiteral("sEdit2"), sGroupBox2), serverBox);
    sEdit3 = config.place(edit(QStringLiteral("sEdit3"), sGroupBox2), userBox);
    sEdit4 = config.place(edit(QStringLiteral("sEdit4"), sGroupBox2), passwordBox);
    sEdit5 = config.place(edit(QStringLiteral("sEdit5"), sGroupBox2), databaseBox);
    // All four boxes echo as a password, so the server, user and database are hidden along with
    // the password.
    for (QLineEdit* e : {sEdit2, sEdit3, sEdit4, sEdit5})
        e->setEchoMode(QLineEdit::Password);
    sButton4 = config.place(button(QStringLiteral("sButton4"), QStringLiteral("Connect"), sGroupBox2),
                            {349, 84, 75, 24});
    sGroupBox2->setVisible(false);

    sDBGrid1 =
        design.place(new QTableView(this), {12, 110, 436, 262}, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    sDBGrid1->setObjectName(QStringLiteral("sDBGrid1"));
    makePickList(*sDBGrid1);
    sDBGrid1->horizontalHeader()->setStretchLastSection(true);
    m_employees.setCaption(QStringLiteral("employee_lname"), QStringLiteral("Last name"));
    m_employees.setCaption(QStringLiteral("employee_fname"), QStringLiteral("First name"));
    m_employees.setCaption(QStringLiteral("employee_mname"), QStringLiteral("Middle name"));
    m_employees.setCaption(QStringLiteral("employee_ext"), QStringLiteral("Ext."));
    // Captions apply to the result columns by name; jo_employeeid gets none and is hidden after
    // each search.
    sDBGrid1->setModel(&m_employees);
    sDBGrid1->setVisible(false);

    // The person.
    constexpr int labelWidth = 136, boxX = 600, boxWidth = 248;
    // Lays out one person row: a caption to the left of a 248-wide box at x 600. Rows are 28 units
    // apart, from y 14 to 210.
    const auto row = [&](const QString& caption, QWidget* box, int y) {
        const QRect r(boxX, y, boxWidth, 22);
        design.captionLeftOf(caption, r, labelWidth);
        design.place(box, r);
    };
    sEdit6 = edit(QStringLiteral("sEdit6"), this);
    sEdit7 = edit(QStringLiteral("sEdit7"), this);
    sEdit8 = edit(QStringLiteral("sEdit8"), this);
    sEdit9 = edit(QStringLiteral("sEdit9"), this);
    sEdit10 = edit(QStringLiteral("sEdit10"), this);
    sEdit10->setPlaceholderText(QStringLiteral("Enter: next free ID"));
    sEdit11 = edit(QStringLiteral("sEdit11"), this);
    sComboBox2 = new QComboBox(this);
    sComboBox2->setObjectName(QStringLiteral("sComboBox2"));
    sComboBox3 = new QComboBox(this);
    sComboBox3->setObjectName(QStringLiteral("sComboBox3"));
    sComboBox3->addItems(PersonnelRegister::statuses());
    // No status is preselected, so Save reports Status as missing until one is picked, and
    // nextFreeBioId receives empty text.
    sComboBox3->setCurrentIndex(-1);
    row(QStringLiteral("Firstname :"), sEdit6, 14);
    row(QStringLiteral("Middlename :"), sEdit7, 42);
    row(QStringLiteral("Lastname :"), sEdit8, 70);
    row(QStringLiteral("Suffix :"), sEdit9, 98);
    row(QStringLiteral("BIO ID :"), sEdit10, 126);
    row(QStringLiteral("Bio name display :"), sEdit11, 154);
    row(QStringLiteral("Office : "), sComboBox2, 182);
    row(QStringLiteral("Status : "), sComboBox3, 210);
    sButton5 =
        design.place(button(QStringLiteral("sButton5"), QStringLiteral("Save"), this), {600, 244, 76, 26});
    sButton6 =
        design.place(button(QStringLiteral("sButton6"), QStringLiteral("Next"), this), {686, 244, 76, 26});
    sButton7 =
        design.place(button(QStringLiteral("sButton7"), QStringLiteral("Unlock"), this), {772, 244, 76, 26});

    // Enrolment.
    sSpeedButton1 =
        design.place(imageButton(QStringLiteral("sSpeedButton1"), QStringLiteral("Finger"), Glyph::Finger,
                                 QStringLiteral("Enrol a finger: then pick its index"), this),
                     {464, 284, 80, 56});
    const QRect indexBox(552, 306, 56, 22);
    sComboBox4 = design.place(new QComboBox(this), indexBox);
    sComboBox4->setObjectName(QStringLiteral("sComboBox4"));
    // Each item's index equals its finger number, so sComboBox4Change can pass the index straight
    // to startEnrolment.
    for (int i = 0; i <= 9; ++i)
        sComboBox4->addItem(QString::number(i));
    sComboBox4->setCurrentIndex(-1);
    sComboBox4->setEnabled(false);
    sComboBox4->setToolTip(QStringLiteral("Finger index (0-9): the enrolment starts on the terminal"));
    sComboBox4->installEventFilter(this);
    auto* indexCaption = design.place(new QLabel(QStringLiteral("Index"), this), {552, 284, 56, 20});
    indexCaption->setAlignment(Qt::AlignCenter);
    sSpeedButton2 =
        design.place(imageButton(QStringLiteral("sSpeedButton2"), QStringLiteral("Face"), Glyph::Face,
                                 QStringLiteral("Second enrolment (index 111): the face"), this),
                     {616, 284, 80, 56});
    sSpeedButton3 =
        design.place(imageButton(QStringLiteral("sSpeedButton3"), QStringLiteral("Enroll"), Glyph::ReadBack,
                                 QStringLiteral("Read the finished templates back into the register"), this),
                     {704, 284, 80, 56});

    // Terminal utilities.
    sButton8 =
        design.place(button(QStringLiteral("sButton8"), QStringLiteral("Trans"), this), {464, 352, 64, 24});
    sButton8->setToolTip(
        QStringLiteral("Write the stored person with the profile id in the box to the terminal"));
    sEdit12 = design.place(edit(QStringLiteral("sEdit12"), this), {534, 352, 60, 24});
    sButton9 = design.place(button(QStringLiteral("sButton9"), QStringLiteral("sButton9"), this),
                            {600, 352, 90, 24});
    sButton9->setToolTip(QStringLiteral("Count the punches on the terminal"));

    connect(sButton1, &QPushButton::clicked, this, &TPersonnel_Frames::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &TPersonnel_Frames::sButton2Click);
    connect(sButton3, &QPushButton::clicked, this, &TPersonnel_Frames::sButton3Click);
    connect(sButton4, &QPushButton::clicked, this, &TPersonnel_Frames::sButton4Click);
    connect(sEdit1, &QLineEdit::returnPressed, this, &TPersonnel_Frames::sEdit1KeyPress);
    connect(sDBGrid1, &QTableView::doubleClicked, this, &TPersonnel_Frames::sDBGrid1DblClick);
    // Any edit of the four name boxes rebuilds the bio name display and overwrites what was typed
    // in sEdit11. The middle name only triggers the rebuild and is not part of the result.
    for (QLineEdit* e : {sEdit6, sEdit8, sEdit7, sEdit9})
        connect(e, &QLineEdit::textChanged, this, &TPersonnel_Frames::NamesChange);
    connect(sComboBox2, &QComboBox::currentIndexChanged, this, &TPersonnel_Frames::sComboBox2Change);
    connect(sEdit10, &QLineEdit::returnPressed, this, &TPersonnel_Frames::sEdit10KeyPress);
    connect(sEdit10, &QLineEdit::textChanged, this, &TPersonnel_Frames::sEdit10Change);
    connect(sButton5, &QPushButton::clicked, this, &TPersonnel_Frames::sButton5Click);
    connect(sSpeedButton1, &QToolButton::clicked, this, &TPersonnel_Frames::sSpeedButton1Click);
    // activated fires only when the user picks an item, even the same finger again. The
    // setCurrentIndex(-1) in Next therefore never starts an enrolment.
    connect(sComboBox4, &QComboBox::activated, this, &TPersonnel_Frames::sComboBox4Change);
    connect(sSpeedButton2, &QToolButton::clicked, this, &TPersonnel_Frames::sSpeedButton2Click);
    connect(sSpeedButton3, &QToolButton::clicked, this, &TPersonnel_Frames::sSpeedButton3Click);
    connect(sButton6, &QPushButton::clicked, this, &TPersonnel_Frames::sButton6Click);
    connect(sButton7, &QPushButton::clicked, this, &TPersonnel_Frames::sButton7Click);
    connect(sButton8, &QPushButton::clicked, this, &TPersonnel_Frames::sButton8Click);
    connect(sButton9, &QPushButton::clicked, this, &TPersonnel_Frames::sButton9Click);
}

void TPersonnel_Frames::AfterCreation() {
    // Both lists are filled from m_terminals in the same order, so an index in either list is also
    // an index into m_terminals.
    m_terminals = OfficeRegistry(m_context.db).terminals();
    for (QComboBox* list : {sComboBox1, sComboBox2}) {
        list->clear();
        for (const TerminalAddress& t : m_terminals)
            list->addItem(t.officeName);
        list->setCurrentIndex(-1);
    }
    // The payroll connection as the program's own, to the payroll database;
    // the password is the settings file's, never one held here.
    const ConnectionSettings payroll = PersonnelEnrolment::payrollDefaults(m_context.db.settings());
    sEdit2->setText(payroll.server);
    sEdit3->setText(payroll.user);
    sEdit4->setText(payroll.password);
    sEdit5->setText(payroll.database);
}

bool TPersonnel_Frames::eventFilter(QObject* watched, QEvent* event) {
    // Keys typed into the device list and the finger index list are
    // discarded: only a listed entry can be chosen.
    if ((watched == sComboBox1 || watched == sComboBox4) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
        return true;
    return TCustomInfoFrame::eventFilter(watched, event);
}

std::optional<TerminalAddress> TPersonnel_Frames::requireConnection() {
    // m_address is set only after a successful connect in sButton1Click; callers stop when the
    // result is empty.
    if (!m_address)
        showWarning(this, ConnectFirst);
    return m_address;
}

void TPersonnel_Frames::runTerminalWork(std::function<void()> body,
                                        std::function<void(const QString& error)> done) {
    // Every control that starts terminal or register work waits for this body:
    // the terminal object serves one body at a time.
    const QList<QWidget*> controls{sComboBox1,    sButton1, sButton2,      sButton4,   sButton5,
                                   sButton6,      sButton7, sSpeedButton1, sComboBox4, sSpeedButton2,
                                   sSpeedButton3, sButton8, sButton9,      sEdit10,    sEdit11};
    // Each control's own enabled state is saved, so the completion restores that state rather than
    // enabling everything. QPointer skips controls that have already been destroyed.
    auto states = std::make_shared<std::vector<std::pair<QPointer<QWidget>, bool>>>();
    for (QWidget* w : controls) {
        states->emplace_back(w, w->isEnabled());
        w->setEnabled(false);
    }
    // Each job raises m_busy and pushes one busy cursor. The completion undoes both, and the
    // destructor undoes whatever is still pending.
    ++m_busy;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    auto error = std::make_shared<QString>();
    QPointer<TPersonnel_Frames> self(this);
    runTask(
        this,
        [body, error] {
            // No exception leaves the body: errorText turns any of them into text, and done
            // receives an empty string when the body finished cleanly.
            try {
                body();
            } catch (...) {
                *error = errorText(std::current_exception());
            }
        },
        [self, states, error, done] {
            // The frame may be destroyed before the completion runs; in that case nothing of it is
            // touched.
            if (!self)
                return;
            QApplication::restoreOverrideCursor();
            --self->m_busy;
            for (const auto& [w, enabled] : *states)
                if (w)
                    w->setEnabled(enabled);
            done(*error);
        });
}

void TPersonnel_Frames::sButton1Click() {
    guarded([&] {
        const int picked = sComboBox1->currentIndex();
        // Index -1 (nothing picked) or an index outside m_terminals stops here, before any work is
        // started.
        if (picked < 0 || picked >= static_cast<int>(m_terminals.size())) {
            showWarning(this, QStringLiteral("Please choose a device first."));
            return;
        }
        // Copied by value because the body and the completion run later, after this handler has
        // returned.
        const TerminalAddress chosen = m_terminals[static_cast<size_t>(picked)];
        auto terminal = m_terminal;
        auto version = std::make_shared<std::optional<int>>();
        auto reason = std::make_shared<QString>();
        // Shared slots that the body writes and the completion reads, since the two lambdas run
        // apart.
        auto connected = std::make_shared<bool>(false);
        runTerminalWork(
            [=] {
                *connected = terminal->Connect_Net(chosen.address, chosen.port);
                if (*connected) {
                    // A failed fingerprint version read counts as a failed connection, and its
                    // message is kept as the reason.
                    try {
                        *version = TemplateTransfer::readFpVersion(*terminal, chosen.machineNumber);
                    } catch (const UserError& e) {
                        *connected = false;
                        *reason = e.text();
                    }
                } else {
                    *reason = terminal->lastError();
                }
            },
            [=, this](const QString&) {
                // The completion goes by connected and ignores the error text. On success the
                // device list and connect button are disabled after runTerminalWork's restore, so
                // they stay off. On failure the terminal is disconnected and the reason is shown
                // as the message's detail.
                if (*connected) {
                    m_address = chosen;
                    m_fpVersion = *version;
                    sComboBox1->setEnabled(false);
                    sButton1->setEnabled(false);
                    showInformation(this,
                                    QStringLiteral("You are now connected to ") + chosen.officeName +
                                        QStringLiteral(" device."),
                                    QStringLiteral("Connect confirmed"));
                } else {
                    terminal->Disconnect();
                    Dialogs::current().message(this, MsgIcon::Warning, QStringLiteral("Connect error"),
                                               QStringLiteral("Unable to connect on ") + chosen.officeName +
                                                   QStringLiteral(" device."),
                                               QMessageBox::Ok, *reason);
                }
            });
    });
}

void TPersonnel_Frames::sButton2Click() {
    const auto address = requireConnection();
    if (!address)
        return;
    auto terminal = m_terminal;
    runTerminalWork([=] { PersonnelEnrolment::setDeviceTime(*terminal, *address); },
                    [this](const QString& error) {
                        if (error.isEmpty())
                            showInformation(this, QStringLiteral("The terminal's clock is set to this "
                                                                 "workstation's time."));
                        else
                            showWarning(this, error);
                    });
}

void TPersonnel_Frames::sButton3Click() {
    // Toggles the payroll settings group, which lies over the employee grid's area.
    sGroupBox2->setVisible(!sGroupBox2->isVisible());
    if (sGroupBox2->isVisible())
        sGroupBox2->raise();
}

void TPersonnel_Frames::sButton4Click() {
    // Starts from the program's own settings and replaces the server, user, password and database.
    // The password is taken untrimmed, so leading or trailing blanks in it are kept.
    ConnectionSettings settings = m_context.db.settings();
    settings.server = sEdit2->text().trimmed();
    settings.user = sEdit3->text().trimmed();
    settings.password = sEdit4->text();
    settings.database = sEdit5->text().trimmed();
    auto opened = std::make_shared<std::unique_ptr<DataCon>>();
    runTerminalWork([=] { *opened = PersonnelEnrolment::openPayroll(settings); },
                    [=, this](const QString& error) {
                        // openPayroll throws on any failure, so a null holder means the body
                        // failed, and error carries the reason.
                        if (!*opened) {
                            Dialogs::current().message(this, MsgIcon::Warning, QString(),
                                                       QStringLiteral("Unable to connect to the payroll "
                                                                      "database."),
                                                       QMessageBox::Ok, error);
                            return;
                        }
                        // Any earlier payroll connection is replaced; disabling sButton3 keeps the
                        // settings group from being reopened in this frame.
                        m_payroll = std::move(*opened);
                        sGroupBox2->setVisible(false);
                        sButton3->setEnabled(false);
                        sEdit1->setFocus();
                    });
}

void TPersonnel_Frames::sEdit1KeyPress() {
    // Pressing Enter before the payroll connection is open does nothing.
    if (!m_payroll)
        return; // the search needs the payroll connection
    guarded([&] {
        m_employees.setResult(PersonnelEnrolment::searchEmployees(*m_payroll, sEdit1->text()));
        // Column 0 is jo_employeeid, by the column order of the search's SELECT. It stays in the
        // model for the double-click but is hidden, and the grid is shown only when rows came
        // back.
        sDBGrid1->setColumnHidden(0, true); // jo_employeeid
        sDBGrid1->setVisible(m_employees.rowCount() > 0);
        if (sDBGrid1->isVisible())
            sDBGrid1->raise();
    });
}

void TPersonnel_Frames::sDBGrid1DblClick(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const QueryResult& r = m_employees.result();
    const int row = index.row();
    sEdit1->clear();
    sDBGrid1->setVisible(false);
    // Names are upper-cased, and each setText triggers NamesChange, so the display name is rebuilt
    // as the fields fill.
    sEdit8->setText(r.text(row, "employee_lname").toUpper());
    sEdit6->setText(r.text(row, "employee_fname").toUpper());
    sEdit7->setText(r.text(row, "employee_mname").toUpper());
    sEdit9->setText(r.text(row, "employee_ext").toUpper());
    // This is the payroll employee id that Save requires; it stays set until Next resets it.
    m_employeeid = r.toInt(row, "jo_employeeid");
}

void TPersonnel_Frames::NamesChange() {
    sEdit11->setText(PersonnelEnrolment::bioNameDisplay(sEdit8->text(), sEdit6->text(), sEdit9->text()));
}

void TPersonnel_Frames::sComboBox2Change(int index) {
    // Index -1, as set by Next, clears the office so that Save reports it as missing.
    if (index < 0 || index >= static_cast<int>(m_terminals.size()))
        m_officeid.reset();
    else
        m_officeid = m_terminals[static_cast<size_t>(index)].officeid;
}

void TPersonnel_Frames::sEdit10KeyPress() {
    guarded([&] {
        // The suggestion depends on the chosen status; an empty result leaves the typed text as it
        // is.
        const QString next = PersonnelEnrolment(m_context.db).nextFreeBioId(sComboBox3->currentText());
        if (!next.isEmpty())
            sEdit10->setText(next);
    });
}

void TPersonnel_Frames::sEdit10Change() {
    guarded([&] {
        // Runs on every text change, including setText from Enter and the clearing done by Next.
        // Text that is not a bio ID never turns red.
        const bool taken = PersonnelEnrolment(m_context.db).isTaken(sEdit10->text());
        sEdit10->setStyleSheet(taken ? QStringLiteral("QLineEdit { color: red; }") : QString());
        sEdit10->setToolTip(taken ? QStringLiteral("This bio ID is taken") : QString());
    });
}

void TPersonnel_Frames::sButton5Click() {
    PersonnelForm form;
    form.employeeid = m_employeeid;
    form.bioid = sEdit10->text();
    form.displayName = sEdit11->text();
    // Name parts are trimmed here; the bio ID, display name and status are left for save to trim.
    form.name = {sEdit8->text().trimmed(), sEdit6->text().trimmed(), sEdit7->text().trimmed(),
                 sEdit9->text().trimmed()};
    form.officeid = m_officeid;
    form.status = sComboBox3->currentText();
    // A UserError is for the user to fix and becomes a warning; any other exception goes to
    // reportUnhandledError. In both cases the frame stays editable.
    try {
        PersonnelEnrolment(m_context.db).save(form);
    } catch (const UserError& e) {
        showWarning(this, e.text());
        return;
    } catch (...) {
        reportUnhandledError(errorText(std::current_exception()));
        return;
    }
    // After a save, the bio ID and display name are locked so the enrolment uses the stored
    // person, and Finger and Face become available.
    sButton5->setEnabled(false);
    sEdit10->setEnabled(false);
    sEdit11->setEnabled(false);
    sSpeedButton1->setEnabled(true);
    sSpeedButton2->setEnabled(true);
}

void TPersonnel_Frames::sSpeedButton1Click() {
    // Only unlocks the finger list; the enrolment starts when a finger is picked.
    sComboBox4->setEnabled(true);
    sComboBox4->setFocus();
}

void TPersonnel_Frames::sComboBox4Change(int index) {
    if (index >= 0)
        startEnrolment(index);
}

void TPersonnel_Frames::sSpeedButton2Click() {
    // 111 is the index the face enrolment uses, as the button's tooltip states.
    startEnrolment(111);
}

void TPersonnel_Frames::startEnrolment(int finger) {
    // The read-back button is enabled before any check, so it turns on even when the enrolment
    // does not start.
    sSpeedButton3->setEnabled(true);
    const auto address = requireConnection();
    if (!address)
        return;
    // The bio ID is read from sEdit10 at click time, so that box must still hold the person's ID.
    const std::optional<int> bioId = parseBioId(sEdit10->text());
    if (!bioId) {
        showWarning(this, QStringLiteral("Please enter the bio ID (digits only) of the person to enrol."));
        return;
    }
    // A display name on screen takes precedence. Otherwise the stored name for the bio ID is used,
    // and if no one is stored the terminal gets an empty name.
    QString name = sEdit11->text().trimmed();
    if (name.isEmpty()) // a person already stored, unlocked for another enrolment
        if (const auto stored = PersonnelRegister(m_context.db).personWithBioId(*bioId))
            name = stored->displayName;
    auto terminal = m_terminal;
    runTerminalWork([=] { PersonnelEnrolment::enrol(*terminal, *address, *bioId, finger, name); },
                    [this](const QString& error) {
                        if (!error.isEmpty())
                            showWarning(this, error);
                    });
}

void TPersonnel_Frames::sSpeedButton3Click() {
    if (!sEdit10->text().isEmpty() && sButton5->isEnabled()) {
        // The person on screen is not saved: nothing to read back into.
        sSpeedButton3->setEnabled(false);
        return;
    }
    const auto address = requireConnection();
    if (!address)
        return;
    const std::optional<int> bioId = parseBioId(sEdit10->text());
    if (!bioId) {
        showWarning(this,
                    QStringLiteral("Please enter the bio ID (digits only) of the person to read back."));
        return;
    }
    auto terminal = m_terminal;
    auto result = std::make_shared<PullResult>();
    DataCon& db = m_context.db;
    runTerminalWork(
        [=, &db] {
            // TemplateTransfer connects on its own and pulls the bio ID's templates into the
            // register; result holds the summary shown afterwards.
            TemplateTransfer transfer(db, *terminal);
            transfer.connect(*address);
            *result = transfer.pull(*bioId);
        },
        [this, result](const QString& error) {
            if (!error.isEmpty()) {
                showWarning(this, error); // nothing was stored: the button stays for another try
                return;
            }
            // Turning the button off after a successful read-back is what lets Next proceed.
            sSpeedButton3->setEnabled(false);
            showInformation(this, result->message());
        });
}

void TPersonnel_Frames::sButton6Click() {
    // Next refuses while the read-back button is on, so an enrolment is read back before the
    // screen is cleared.
    if (sSpeedButton3->isEnabled()) {
        showInformation(this, QStringLiteral("Please click the enroll button!"));
        return;
    }
    // Clearing the name boxes fires NamesChange, and resetting the office list fires
    // sComboBox2Change, which clears m_officeid.
    for (QLineEdit* e : {sEdit8, sEdit6, sEdit7, sEdit9, sEdit10, sEdit11})
        e->clear();
    sComboBox2->setCurrentIndex(-1);
    sComboBox3->setCurrentIndex(-1);
    sComboBox4->setCurrentIndex(-1);
    m_employeeid.reset();
    sEdit10->setEnabled(true);
    sEdit11->setEnabled(true);
    // Returns the frame to its state before a save: bio ID and display name editable, Save on,
    // enrolment controls off.
    sButton5->setEnabled(true);
    sComboBox4->setEnabled(false);
    sSpeedButton1->setEnabled(false);
    sSpeedButton2->setEnabled(false);
}

void TPersonnel_Frames::sButton7Click() {
    // For a person already stored: Save is turned off and the enrolment and read-back buttons are
    // turned on, without saving again.
    sButton5->setEnabled(false);
    sSpeedButton3->setEnabled(true);
    sSpeedButton1->setEnabled(true);
    sSpeedButton2->setEnabled(true);
}

void TPersonnel_Frames::sButton8Click() {
    const auto address = requireConnection();
    if (!address)
        return;
    bool ok = false;
    // Accepts only a positive whole number: "12" passes, while "0", "-3" and "12a" are refused.
    const qint64 profileid = sEdit12->text().trimmed().toLongLong(&ok);
    if (!ok || profileid <= 0) {
        showWarning(this, QStringLiteral("Please type the profile id of the stored person to write."));
        return;
    }
    auto terminal = m_terminal;
    auto result = std::make_shared<PushResult>();
    DataCon& db = m_context.db;
    runTerminalWork(
        [=, &db] {
            // The register lookup runs inside the body, so a missing person or a database error
            // reaches the completion as error text.
            const auto person = PersonnelRegister(db).person(profileid);
            if (!person)
                throw UserError(QStringLiteral("No person with profile id %1 is in the personnel register.")
                                    .arg(profileid));
            TemplateTransfer transfer(db, *terminal);
            transfer.connect(*address);
            *result = transfer.push(*person);
        },
        [this, result](const QString& error) {
            // A push that ran but did not complete is shown as a warning with its own message, not
            // as information.
            if (!error.isEmpty())
                showWarning(this, error);
            else if (result->complete())
                showInformation(this, result->message());
            else
                showWarning(this, result->message());
        });
}

void TPersonnel_Frames::sButton9Click() {
    const auto address = requireConnection();
    if (!address)
        return;
    auto terminal = m_terminal;
    auto count = std::make_shared<int>(0);
    // The body writes the count, and the completion shows it as a bare number.
    runTerminalWork([=] { *count = PersonnelEnrolment::countPunches(*terminal, *address); },
                    [this, count](const QString& error) {
                        if (!error.isEmpty())
                            showWarning(this, error);
                        else
                            Dialogs::current().message(this, MsgIcon::None, QString(),
                                                       QString::number(*count));
                    });
}

} // namespace orv
