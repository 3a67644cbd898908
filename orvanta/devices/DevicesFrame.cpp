/*
 * Keeps the registry of office terminals. showTerminals fills m_terminals and the grid in the same
 * order, so grid row i is always m_terminals[i]. Clicking a row copies it into the form and sets
 * m_officeid, New clears it to 0, and Save adds or updates by that value; Save and Remove reload
 * the grid afterwards, so the two never drift apart. Test probes the form's address on a
 * background task and hands the result back through a shared Outcome and a QPointer, while
 * m_testing blocks a second test.
 */
#include "DevicesFrame.h"

#include "ZkTerminal.h"
#include "data/Background.h"
#include "data/Errors.h"
#include "devices/TerminalProbe.h"
#include "shell/DesignLayout.h"
#include "shell/Dialogs.h"
#include "shell/GridTools.h"
#include "shell/HandlerTools.h"

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <memory>

namespace orv {

namespace {

// Starting widths of Office, Address, Port and Machine No., in header order.
constexpr int ColumnWidths[] = {250, 140, 60, 80};

QString terminalText(const TerminalAddress& t) {
    return QStringLiteral("%1:%2").arg(t.address).arg(t.port);
}

} // namespace

TDevices_Frames::TDevices_Frames(FrameContext& context, QWidget* parent)
    : TCustomInfoFrame(context, parent), sLabel1(new QLabel(QStringLiteral("DEVICES"), this)),
      sDBGrid1(new QTableView(this)), m_rows(new QStandardItemModel(0, 4, this)),
      sComboBox1(new QComboBox(this)), sEdit1(new QLineEdit(this)), sEdit2(new QLineEdit(this)),
      sEdit3(new QLineEdit(this)), sButton1(new QPushButton(QStringLiteral("Save"), this)),
      sButton2(new QPushButton(QStringLiteral("New"), this)),
      sButton3(new QPushButton(QStringLiteral("Remove"), this)),
      sButton4(new QPushButton(QStringLiteral("Test"), this)), sProgressBar1(new QProgressBar(this)),
      sLabel6(new QLabel(this)), sMemo1(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("Devices_Frames"));
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    QFont title = sLabel1->font();
    title.setPointSize(18);
    title.setBold(true);
    title.setItalic(true);
    sLabel1->setFont(title);

    auto* design = new DesignLayout(*this, {940, 470}, context.scale);
    design->place(sLabel1, {24, 12, 300, 40});

    // The list of terminals, and below it what the last test found.
    m_rows->setHorizontalHeaderLabels({QStringLiteral("Office"), QStringLiteral("Address"),
                                       QStringLiteral("Port"), QStringLiteral("Machine No.")});
    sDBGrid1->setObjectName(QStringLiteral("sDBGrid1"));
    sDBGrid1->setModel(m_rows);
    makePickList(*sDBGrid1);
    sDBGrid1->setAlternatingRowColors(true);
    sDBGrid1->verticalHeader()->setDefaultSectionSize(22);
    sDBGrid1->horizontalHeader()->setHighlightSections(false);
    for (int c = 0; c < 4; ++c)
        sDBGrid1->setColumnWidth(c, ColumnWidths[c]);
    // Lets eventFilter refit the columns whenever the grid is resized.
    sDBGrid1->installEventFilter(this);
    design->place(sDBGrid1, {24, 70, 536, 250}, DesignLayout::AllSides);
    sMemo1->setObjectName(QStringLiteral("sMemo1"));
    sMemo1->setReadOnly(true);
    sMemo1->setPlaceholderText(QStringLiteral("Pick a terminal and press Test to see whether it answers."));
    design->place(sMemo1, {24, 332, 536, 118}, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

    // The form, at the right: each caption above its field, so the fields
    // have room for long office names and host names.
    constexpr int Left = 580, Width = 336;
    // Puts the caption 20 px above its field and at least 100 px wide, so the narrow port and
    // machine fields still show whole captions. Caption names are sLabel plus index + 2: indices 0
    // to 3 give sLabel2 to sLabel5, leaving sLabel1 for the title and sLabel6 for the status.
    const auto field = [&](int index, const QString& caption, QWidget* w, const QString& name,
                           const QRect& at) {
        auto* label = new QLabel(caption, this);
        label->setObjectName(QStringLiteral("sLabel%1").arg(index + 2));
        w->setObjectName(name);
        design->place(label, {at.x(), at.y() - 20, std::max(at.width(), 100), 18}, DesignLayout::TopRight);
        design->place(w, at, DesignLayout::TopRight);
    };
    field(0, QStringLiteral("Office :"), sComboBox1, QStringLiteral("sComboBox1"), {Left, 90, Width, 23});
    field(1, QStringLiteral("Address :"), sEdit1, QStringLiteral("sEdit1"), {Left, 142, Width, 23});
    field(2, QStringLiteral("Port :"), sEdit2, QStringLiteral("sEdit2"), {Left, 194, 80, 23});
    field(3, QStringLiteral("Machine No. :"), sEdit3, QStringLiteral("sEdit3"), {Left + 110, 194, 60, 23});
    sComboBox1->setEditable(false);
    sEdit1->setPlaceholderText(QStringLiteral("192.168.1.201 or a host name"));
    QPushButton* const buttons[] = {sButton1, sButton2, sButton3, sButton4};
    // Buttons 78 px wide every 86 px: Save at 580, New at 666, Remove at 752 and Test at 838, so
    // Test ends at 916, the right edge of the fields.
    for (int i = 0; i < 4; ++i) {
        buttons[i]->setObjectName(QStringLiteral("sButton%1").arg(i + 1));
        design->place(buttons[i], {Left + i * 86, 236, 78, 27}, DesignLayout::TopRight);
    }
    sButton4->setToolTip(
        QStringLiteral("Connects to the terminal in the form and reads its clock and counts"));
    sProgressBar1->setObjectName(QStringLiteral("sProgressBar1"));
    sProgressBar1->setTextVisible(false);
    sProgressBar1->setRange(0, 0); // busy while a test runs
    sProgressBar1->setVisible(false);
    design->place(sProgressBar1, {Left, 278, Width, 8}, DesignLayout::TopRight);
    sLabel6->setObjectName(QStringLiteral("sLabel6"));
    sLabel6->setWordWrap(true);
    sLabel6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    design->place(sLabel6, {Left, 292, Width, 44}, DesignLayout::TopRight);

    connect(sButton1, &QPushButton::clicked, this, &TDevices_Frames::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &TDevices_Frames::sButton2Click);
    connect(sButton3, &QPushButton::clicked, this, &TDevices_Frames::sButton3Click);
    connect(sButton4, &QPushButton::clicked, this, &TDevices_Frames::sButton4Click);
    connect(sDBGrid1, &QTableView::clicked, this, &TDevices_Frames::sDBGrid1Click);
}

// Each office is listed with its officeid as item data, which chosenOffice reads and pickRow
// finds; the form then starts in add mode.
void TDevices_Frames::AfterCreation() {
    sComboBox1->clear();
    for (const Office& o : OfficeRegistry(m_context.db).offices())
        sComboBox1->addItem(o.name, o.officeid);
    showTerminals();
    newTerminal();
}

// Only adds a column refit when the grid is resized; every event still goes on to the base filter.
bool TDevices_Frames::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sDBGrid1 && event->type() == QEvent::Resize)
        AdjustColumnWidths(*sDBGrid1);
    return TCustomInfoFrame::eventFilter(watched, event);
}

// Rebuilds the grid from a fresh m_terminals. select is an officeid: when a listed terminal has
// it, that row is selected after the reload.
void TDevices_Frames::showTerminals(int select) {
    m_terminals = OfficeRegistry(m_context.db).terminals();
    m_rows->removeRows(0, m_rows->rowCount());
    int selected = -1;
    for (const TerminalAddress& t : m_terminals) {
        auto* port = new QStandardItem(QString::number(t.port));
        auto* machine = new QStandardItem(QString::number(t.machineNumber));
        port->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        machine->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_rows->appendRow({new QStandardItem(t.officeName), new QStandardItem(t.address), port, machine});
        if (t.officeid == select)
            selected = m_rows->rowCount() - 1;
    }
    if (selected >= 0)
        sDBGrid1->selectRow(selected);
}

// With no office chosen, as newTerminal leaves it, the index is -1 and 0 is returned, which Save
// refuses.
int TDevices_Frames::chosenOffice() const {
    return sComboBox1->currentIndex() < 0 ? 0 : sComboBox1->currentData().toInt();
}

// Add mode: m_officeid 0 makes Save call addTerminal, and the port starts at 4370 and the machine
// number at 1. Clearing both the selection and the current index makes Remove ask for a row
// instead of acting on the last one picked.
void TDevices_Frames::newTerminal() {
    m_officeid = 0;
    sButton1->setText(QStringLiteral("Save"));
    sComboBox1->setCurrentIndex(-1);
    sEdit1->clear();
    sEdit2->setText(QStringLiteral("4370"));
    sEdit3->setText(QStringLiteral("1"));
    sDBGrid1->clearSelection();
    sDBGrid1->setCurrentIndex({});
}

// Rows outside m_terminals are ignored. m_officeid keeps the office the row was saved under, so
// Save still passes that office to updateTerminal even when a different office is then chosen in
// the list.
void TDevices_Frames::pickRow(int row) {
    if (row < 0 || row >= static_cast<int>(m_terminals.size()))
        return;
    const TerminalAddress& t = m_terminals[static_cast<size_t>(row)];
    m_officeid = t.officeid;
    sButton1->setText(QStringLiteral("Update"));
    // findData gives -1 when the office is no longer listed, leaving the list empty, so Save asks
    // for an office.
    sComboBox1->setCurrentIndex(sComboBox1->findData(t.officeid));
    sEdit1->setText(t.address);
    sEdit2->setText(QString::number(t.port));
    sEdit3->setText(QString::number(t.machineNumber));
}

void TDevices_Frames::sDBGrid1Click(const QModelIndex& index) {
    if (index.isValid())
        pickRow(index.row());
}

void TDevices_Frames::sButton2Click() {
    newTerminal();
}

// Nothing is written unless the form parses and an office is chosen. A UserError from parsing or
// from the registry is shown as a warning and leaves the form and its mode as they were.
void TDevices_Frames::sButton1Click() {
    guarded([&] {
        const DisabledWhile busy(sButton1);
        OfficeRegistry registry(m_context.db);
        try {
            TerminalAddress t = OfficeRegistry::parseTerminal(sEdit1->text(), sEdit2->text(), sEdit3->text());
            t.officeid = chosenOffice();
            if (t.officeid == 0) {
                showInformation(this, QStringLiteral("Please pick the office of the terminal."));
                return;
            }
            if (m_officeid == 0)
                registry.addTerminal(t);
            else
                registry.updateTerminal(m_officeid, t);
            // The saved row stays picked, ready for a test.
            showTerminals(t.officeid);
            // After an add, the form switches to update mode on the new office, so pressing Save
            // again updates instead of adding a second time.
            m_officeid = t.officeid;
            sButton1->setText(QStringLiteral("Update"));
            sLabel6->setText(QStringLiteral("Saved the terminal of %1.").arg(sComboBox1->currentText()));
        } catch (const UserError& e) {
            showWarning(this, e.text());
        }
    });
}

void TDevices_Frames::sButton3Click() {
    guarded([&] {
        const QModelIndex current = sDBGrid1->currentIndex();
        if (!current.isValid() || !sDBGrid1->selectionModel()->isRowSelected(current.row(), {})) {
            showInformation(this, QStringLiteral("Please select a terminal in the list first."));
            return;
        }
        // Taken by value, since showTerminals replaces m_terminals further on.
        const TerminalAddress t = m_terminals[static_cast<size_t>(current.row())];
        if (!askYesNo(this,
                      QStringLiteral("Remove the terminal of %1 (%2)?").arg(t.officeName, terminalText(t)),
                      QStringLiteral("Confirm")))
            return;
        // Written before the removal and emptied on failure, so the status line never reports a
        // removal that did not happen; the grid is reloaded and the form reset either way.
        QString done = QStringLiteral("Removed the terminal of %1.").arg(t.officeName);
        try {
            OfficeRegistry(m_context.db).removeTerminal(t.officeid);
        } catch (const UserError& e) {
            showWarning(this, e.text());
            done.clear();
        }
        showTerminals();
        newTerminal();
        sLabel6->setText(done);
    });
}

void TDevices_Frames::sButton4Click() {
    // Ignored while a test runs; only the completion clears m_testing.
    if (m_testing)
        return;
    // The address in the form is tested, not a saved row, so a terminal can be tried before it is
    // saved.
    TerminalAddress where;
    try {
        where = OfficeRegistry::parseTerminal(sEdit1->text(), sEdit2->text(), sEdit3->text());
    } catch (const UserError& e) {
        showWarning(this, e.text());
        return;
    }
    where.officeid = chosenOffice();
    where.officeName =
        sComboBox1->currentIndex() < 0 ? QStringLiteral("terminal") : sComboBox1->currentText();

    m_testing = true;
    sButton4->setEnabled(false);
    sProgressBar1->setVisible(true);
    sLabel6->setText(QStringLiteral("Testing the connection to %1...").arg(terminalText(where)));
    struct Outcome {
        TerminalState state;
        QString error;
    };
    // Written by the worker and read by the completion; shared ownership keeps it alive for
    // whichever runs last.
    auto outcome = std::make_shared<Outcome>();
    QPointer<TDevices_Frames> self(this);
    runTask(
        this,
        [where, outcome] {
            // Created inside the worker, so each test has its own terminal object.
            ZkTerminal terminal;
            try {
                outcome->state = TerminalProbe(terminal).run(where);
            } catch (const UserError& e) {
                // Only UserError is caught here. Its text is what marks failure, so an empty error
                // means the probe answered.
                outcome->error = e.text();
            }
        },
        [self, where, outcome] {
            if (!self)
                return;
            self->m_testing = false;
            self->sButton4->setEnabled(true);
            self->sProgressBar1->setVisible(false);
            if (outcome->error.isEmpty()) {
                self->sLabel6->setText(QStringLiteral("%1 answers.").arg(terminalText(where)));
                self->sMemo1->setPlainText(TerminalProbe::describe(where, outcome->state));
            } else {
                self->sLabel6->setText(QStringLiteral("%1 does not answer.").arg(terminalText(where)));
                self->sMemo1->setPlainText(outcome->error);
                Dialogs::current().message(self, MsgIcon::Warning, QStringLiteral("Connect error"),
                                           outcome->error);
            }
        });
}

} // namespace orv
