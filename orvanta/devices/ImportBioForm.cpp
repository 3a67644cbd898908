/*
 * Implements the Import Personnel dialog. The user picks an office terminal, connects, searches
 * the register by name, picks one person from the grid and pushes that person to the terminal.
 * Connect and import each go through runTask with two lambdas. The first does the terminal and
 * database work. The second applies its outcome to the dialog only while a QPointer to it is still
 * alive. m_busy, the override cursor and the enabled state of the controls change together, so a
 * second connect or import cannot start while one runs. Search and import open only after a
 * successful connect and a pick.
 */
#include "ImportBioForm.h"

#include "ZkTerminal.h"
#include "data/Background.h"
#include "data/DataCon.h"
#include "data/Errors.h"
#include "devices/BioImport.h"
#include "devices/TemplateTransfer.h"
#include "registry/PersonnelRegister.h"
#include "shell/DesignLayout.h"
#include "shell/Dialogs.h"
#include "shell/GridTools.h"
#include "shell/HandlerTools.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

namespace orv {

// CustomizeWindowHint drops the default title-bar buttons, so only the hints listed here apply.
// m_terminal is shared so running tasks can keep it alive.
TImportBio_forms::TImportBio_forms(FrameContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_context(context), m_terminal(std::make_shared<ZkTerminal>()) {
    setObjectName(QStringLiteral("ImportBio_forms"));
    setWindowTitle(QStringLiteral("Import Personnel"));
    // Each widget is placed by its rectangle in a 470 by 330 design, scaled by context.scale. The
    // layout is created with new and used only through this reference.
    auto& design = *new DesignLayout(*this, {470, 330}, context.scale, DesignLayout::Fixed);

    const QRect deviceBox(84, 14, 250, 22);
    sLabel1 = design.place(new QLabel(QStringLiteral("Device : "), this), {12, 14, 68, 22});
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    QFont bold = sLabel1->font();
    bold.setBold(true);
    sLabel1->setFont(bold);
    sLabel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sComboBox1 = design.place(new QComboBox(this), deviceBox);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    // Paired with eventFilter, which swallows key events on the list.
    sComboBox1->installEventFilter(this);
    sButton1 = design.place(new QPushButton(QStringLiteral("connect"), this), {342, 14, 76, 22});
    sButton1->setObjectName(QStringLiteral("sButton1"));

    sEdit1 = design.place(new QLineEdit(this), {12, 48, 446, 24});
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    sEdit1->setPlaceholderText(QStringLiteral("last or first name, Enter"));
    // Search stays disabled until a connect succeeds.
    sEdit1->setEnabled(false);

    sDBGrid1 = design.place(new QTableView(this), {12, 78, 446, 200});
    sDBGrid1->setObjectName(QStringLiteral("sDBGrid1"));
    // The captions map query column names to headings. Column 0 holds bioemp_profileid and is
    // hidden after each search.
    makePickList(*sDBGrid1);
    sDBGrid1->horizontalHeader()->setStretchLastSection(true);
    m_found.setCaption(QStringLiteral("lname"), QStringLiteral("Last name"));
    m_found.setCaption(QStringLiteral("fname"), QStringLiteral("First name"));
    m_found.setCaption(QStringLiteral("mname"), QStringLiteral("Middle name"));
    m_found.setCaption(QStringLiteral("suffixs"), QStringLiteral("Suffix"));
    sDBGrid1->setModel(&m_found);
    // Hidden until a search returns rows.
    sDBGrid1->setVisible(false);

    sButton2 = design.place(new QPushButton(QStringLiteral("import"), this), {376, 292, 82, 26});
    sButton2->setObjectName(QStringLiteral("sButton2"));
    // Enabled only by a double-click on a found person.
    sButton2->setEnabled(false);

    connect(sButton1, &QPushButton::clicked, this, &TImportBio_forms::sButton1Click);
    connect(sEdit1, &QLineEdit::returnPressed, this, &TImportBio_forms::sEdit1KeyPress);
    connect(sDBGrid1, &QTableView::doubleClicked, this, &TImportBio_forms::sDBGrid1DblClick);
    connect(sButton2, &QPushButton::clicked, this, &TImportBio_forms::sButton2Click);
}

// If the dialog is destroyed while a task runs, the cursor that task pushed is popped here. The
// task's second lambda returns early on a null self and would not pop it.
TImportBio_forms::~TImportBio_forms() {
    if (m_busy)
        QApplication::restoreOverrideCursor();
}

void TImportBio_forms::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

// Reactivation refills the list, so terminal rows added while the user was elsewhere appear.
// showEvent covers the first show.
void TImportBio_forms::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        FormActivate();
}

bool TImportBio_forms::eventFilter(QObject* watched, QEvent* event) {
    // Keys typed into the device list are discarded: only a listed name can be chosen.
    if (watched == sComboBox1 && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TImportBio_forms::FormActivate() {
    // The list keeps the connected office in view (and a connect under way
    // its choice): it is filled afresh only while nothing is connected.
    if (connected() || m_busy)
        return;
    guarded([&] {
        m_terminals = OfficeRegistry(m_context.db).terminals();
        const QString shown = sComboBox1->currentText();
        sComboBox1->clear();
        for (const TerminalAddress& t : m_terminals)
            sComboBox1->addItem(t.officeName);
        // The previous choice is kept when its office is still listed. Otherwise findText gives -1
        // and nothing is selected.
        sComboBox1->setCurrentIndex(sComboBox1->findText(shown));
    });
}

void TImportBio_forms::sButton1Click() {
    // Index -1 (nothing chosen), an index beyond m_terminals, or a click while busy does nothing.
    const int picked = sComboBox1->currentIndex();
    if (picked < 0 || picked >= static_cast<int>(m_terminals.size()) || m_busy)
        return;
    // Copied by value, so the task works on its own address and not on m_terminals, which
    // FormActivate refills.
    const TerminalAddress chosen = m_terminals[static_cast<size_t>(picked)];
    m_busy = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    sButton1->setEnabled(false);
    sComboBox1->setEnabled(false);
    // The task lambdas capture shared holders for the terminal and the outcome, so these stay
    // valid if the dialog closes before the task ends.
    auto terminal = m_terminal;
    auto connected = std::make_shared<bool>(false);
    auto version = std::make_shared<std::optional<int>>();
    auto reason = std::make_shared<QString>();
    QPointer<TImportBio_forms> self(this);
    runTask(
        this,
        [=] {
            // Any exception becomes a failed connect with its text as the reason, so the second
            // lambda always sees a definite outcome.
            try {
                *connected = terminal->Connect_Net(chosen.address, chosen.port);
                if (*connected)
                    *version = TemplateTransfer::readFpVersion(*terminal, chosen.machineNumber);
                else
                    *reason = terminal->lastError();
            } catch (...) {
                *connected = false;
                *reason = errorText(std::current_exception());
            }
        },
        [=] {
            // A closed dialog gets no update; its destructor has already restored the cursor.
            if (!self)
                return;
            QApplication::restoreOverrideCursor();
            self->m_busy = false;
            // On success the device list and connect button stay disabled, binding the dialog to
            // that terminal. connected() now being true also stops FormActivate from refilling the
            // list.
            if (*connected) {
                self->m_address = chosen;
                self->m_fpVersion = *version;
                self->sEdit1->setEnabled(true);
                self->sEdit1->setFocus();
                showInformation(self,
                                QStringLiteral("You are now connected to ") + chosen.officeName +
                                    QStringLiteral(" device."),
                                QStringLiteral("Connect confirmed"));
            } else {
                // On failure the terminal is disconnected and the choice cleared, so the controls
                // return to their state before the connect.
                terminal->Disconnect();
                self->sComboBox1->setCurrentIndex(-1);
                self->sComboBox1->setEnabled(true);
                self->sButton1->setEnabled(true);
                self->sEdit1->setEnabled(false);
                Dialogs::current().message(self, MsgIcon::Warning, QStringLiteral("Connect error"),
                                           QStringLiteral("Unable to connect on ") + chosen.officeName +
                                               QStringLiteral(" device."),
                                           QMessageBox::Ok, *reason);
            }
        });
}

void TImportBio_forms::sEdit1KeyPress() {
    guarded([&] {
        // The result rows replace the model's contents.
        const BioImport::Found found = BioImport(m_context.db).search(sEdit1->text());
        m_found.setResult(found.rows);
        sDBGrid1->setColumnHidden(0, true); // bioemp_profileid
        sDBGrid1->setVisible(m_found.rowCount() > 0);
    });
}

void TImportBio_forms::sDBGrid1DblClick(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const QueryResult& r = m_found.result();
    const int row = index.row();
    // The picked person's label replaces the search text, and the grid stays hidden until the next
    // search.
    sEdit1->setText(BioImport::pickLabel(PersonName::from(r, row)));
    // The import click does nothing while this is 0.
    m_profileid = r.toLongLong(row, "bioemp_profileid");
    sButton2->setEnabled(true);
    sDBGrid1->setVisible(false);
}

void TImportBio_forms::sButton2Click() {
    // Needs a successful connect and a picked person. m_profileid is reset after each import, so
    // every import needs a new pick.
    if (!m_address || m_profileid == 0 || m_busy)
        return;
    const TerminalAddress address = *m_address;
    const qint64 profileid = m_profileid;
    m_busy = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    sButton2->setEnabled(false);
    sEdit1->setEnabled(false);
    auto terminal = m_terminal;
    auto result = std::make_shared<PushResult>();
    auto error = std::make_shared<QString>();
    // The database is captured by reference, unlike everything else in the task: it belongs to the
    // frame context, not to the dialog.
    DataCon& db = m_context.db;
    QPointer<TImportBio_forms> self(this);
    runTask(
        this,
        [=, &db] {
            try {
                // The person is read again inside the task, so someone removed from the register
                // after the pick is reported instead of pushed.
                const auto person = PersonnelRegister(db).person(profileid);
                if (!person)
                    throw UserError(
                        QStringLiteral("The picked person is no longer in the personnel register."));
                TemplateTransfer transfer(db, *terminal);
                // The transfer works on the shared terminal and the address kept by the last
                // successful connect.
                transfer.connect(address);
                *result = transfer.push(*person);
            } catch (...) {
                *error = errorText(std::current_exception());
            }
        },
        [=] {
            // Whatever the outcome, the search is cleared and the pick forgotten. An exception's
            // text comes first; otherwise an incomplete push is shown as a warning with its
            // message.
            if (!self)
                return;
            QApplication::restoreOverrideCursor();
            self->m_busy = false;
            self->sEdit1->setEnabled(true);
            self->sEdit1->clear();
            self->m_profileid = 0;
            if (!error->isEmpty())
                showWarning(self, *error);
            else if (result->complete())
                showInformation(self, result->message());
            else
                showWarning(self, result->message());
        });
}

} // namespace orv
