/*
 * Builds the Office screen: an eight-field form with Save/Update on the left, and a searchable
 * grid of offices with Remove on the right. AfterCreation loads the list and the address choices.
 * m_value holds the list's current search pattern and is reused by every later showOffices.
 * Double-clicking a row copies it into the form and sets m_officeid, which turns sButton1 into
 * Update. A save, a failed update, or removing the office being edited sets it back to 0 and
 * "Save". Save, Remove and search run inside guarded.
 */
#include "OfficeFrame.h"

#include "data/DataCon.h"
#include "data/Errors.h"
#include "data/Session.h"
#include "registry/OfficeRegistry.h"
#include "shell/DesignLayout.h"
#include "shell/Dialogs.h"
#include "shell/GridTools.h"
#include "shell/HandlerTools.h"

#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace orv {

namespace {

// Shown when the registry reports the Duplicate outcome on save.
const QString Duplicate = QStringLiteral("Office name or short name already encoded!");

// The grid shows three columns of officeList; the rest stay hidden.
const QStringList Shown = {QStringLiteral("off_name"), QStringLiteral("off_short"),
                           QStringLiteral("off_contact")};
// Matched to Shown by position: off_name 210, off_short 90, off_contact 110.
constexpr int ShownWidths[] = {210, 90, 110};

// Editable, so any text can be typed; NoInsert keeps typed text out of the items, so the list
// stays what AfterCreation loaded.
QComboBox* addressList(QWidget* parent, const QString& name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // The list opens while typing, with the entries that begin with the text.
    box->completer()->setCompletionMode(QCompleter::PopupCompletion);
    box->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    return box;
}

} // namespace

TOffice_Frames::TOffice_Frames(FrameContext& context, QWidget* parent)
    : TCustomInfoFrame(context, parent), sLabel1(new QLabel(QStringLiteral("OFFICE"), this)),
      sEdit1(new QLineEdit(this)), sEdit2(new QLineEdit(this)), sEdit3(new QLineEdit(this)),
      sEdit4(new QLineEdit(this)), sComboBox1(addressList(this, QStringLiteral("sComboBox1"))),
      sComboBox2(addressList(this, QStringLiteral("sComboBox2"))),
      sComboBox3(addressList(this, QStringLiteral("sComboBox3"))), sEdit5(new QLineEdit(this)),
      sButton1(new QPushButton(QStringLiteral("Save"), this)), sEdit6(new QLineEdit(this)),
      sDBGrid1(new QTableView(this)), sButton2(new QPushButton(QStringLiteral("Remove"), this)),
      m_offices(this) {
    setObjectName(QStringLiteral("Office_Frames"));
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    QFont title = sLabel1->font();
    title.setPointSize(18);
    title.setBold(true);
    title.setItalic(true);
    sLabel1->setFont(title);

    // Every place() below gives positions in this 940 by 470 design, with context.scale passed
    // along.
    auto* design = new DesignLayout(*this, {940, 470}, context.scale);
    design->place(sLabel1, {24, 12, 300, 40});

    // The form: a caption right-aligned before each field.
    const auto row = [&](int index, const QString& caption, QWidget* field, int width) {
        auto* label = new QLabel(caption, this);
        label->setObjectName(QStringLiteral("sLabel%1").arg(index + 2));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Rows are 34 apart from 70, so index 7 (Zip Code) sits at y = 308.
        const int y = 70 + index * 34;
        design->place(label, {16, y, 140, 23});
        design->place(field, {160, y, width, 23});
    };
    const struct {
        const char* caption;
        QWidget* field;
        const char* name;
        int width;
    } fields[] = {
        {"Name of Office : ", sEdit1, "sEdit1", 330}, {"Shortname : ", sEdit2, "sEdit2", 120},
        {"Purok / Street : ", sEdit3, "sEdit3", 330}, {"Contact : ", sEdit4, "sEdit4", 200},
        {"Barangay : ", sComboBox1, nullptr, 230},    {"City/Municipality : ", sComboBox2, nullptr, 230},
        {"Province : ", sComboBox3, nullptr, 230},    {"Zip Code : ", sEdit5, "sEdit5", 80},
    };
    int index = 0;
    for (const auto& f : fields) {
        // The combo boxes were already named by addressList, so their entries carry nullptr and
        // keep those names.
        if (f.name)
            f.field->setObjectName(QString::fromLatin1(f.name));
        row(index++, QString::fromLatin1(f.caption), f.field, f.width);
    }
    sButton1->setObjectName(QStringLiteral("sButton1"));
    // One pitch plus 8 below the last row: 70 + 8 * 34 + 8 = 350, clear of the zip code field,
    // which ends at 331.
    design->place(sButton1, {160, 70 + 8 * 34 + 8, 100, 27});

    // The list: search box, grid, Remove.
    auto* searchLabel = new QLabel(QStringLiteral("Search : "), this);
    searchLabel->setObjectName(QStringLiteral("sLabel10"));
    searchLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    design->place(searchLabel, {510, 34, 60, 23});
    sEdit6->setObjectName(QStringLiteral("sEdit6"));
    sEdit6->setPlaceholderText(QStringLiteral("name or short name, then Enter"));
    design->place(sEdit6, {574, 34, 342, 23}, Qt::LeftEdge | Qt::RightEdge | Qt::TopEdge);
    sDBGrid1->setObjectName(QStringLiteral("sDBGrid1"));
    sDBGrid1->setModel(&m_offices);
    makePickList(*sDBGrid1);
    sDBGrid1->setAlternatingRowColors(true); // even rows shaded
    sDBGrid1->verticalHeader()->setDefaultSectionSize(22);
    sDBGrid1->horizontalHeader()->setHighlightSections(false);
    // Lets eventFilter see the grid's resizes so the columns are refitted.
    sDBGrid1->installEventFilter(this);
    m_offices.setCaption(QStringLiteral("off_name"), QStringLiteral("Name of office"));
    m_offices.setCaption(QStringLiteral("off_short"), QStringLiteral("Short name"));
    m_offices.setCaption(QStringLiteral("off_contact"), QStringLiteral("Contact"));
    design->place(sDBGrid1, {510, 70, 406, 340}, DesignLayout::AllSides);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    design->place(sButton2, {510, 422, 100, 27}, Qt::LeftEdge | Qt::BottomEdge);

    connect(sButton1, &QPushButton::clicked, this, &TOffice_Frames::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &TOffice_Frames::sButton2Click);
    connect(sEdit6, &QLineEdit::returnPressed, this, &TOffice_Frames::sEdit6Enter);
    connect(sDBGrid1, &QTableView::doubleClicked, this, &TOffice_Frames::sDBGrid1DblClick);
}

void TOffice_Frames::AfterCreation() {
    // Starts with the bare "%", the same pattern sEdit6Enter binds for an empty search box, so the
    // first list is what an empty search shows.
    m_value = SqlParams().bind(QStringLiteral("value"), QStringLiteral("%"));
    showOffices();
    const AddressChoices choices = OfficeRegistry(m_context.db).addressChoices();
    const auto fill = [](QComboBox* box, const QStringList& items) {
        box->clear();
        box->addItems(items);
        // Index -1 plus empty edit text leaves each box blank instead of showing its first item.
        box->setCurrentIndex(-1);
        box->setEditText({});
    };
    fill(sComboBox1, choices.barangays);
    fill(sComboBox2, choices.citymuns);
    fill(sComboBox3, choices.provinces);
}

void TOffice_Frames::showOffices() {
    // The query returns more columns than are shown; hidden ones such as officeid stay in the
    // model for the double-click and Remove to read.
    m_offices.setResult(OfficeRegistry::officeList().run(m_context.db, m_value));
    for (int c = 0; c < m_offices.columnCount(); ++c) {
        // indexOf gives -1 for a column not in Shown, which hides it; otherwise the position picks
        // its width from ShownWidths.
        const int shown = static_cast<int>(Shown.indexOf(m_offices.result().columnName(c)));
        sDBGrid1->setColumnHidden(c, shown < 0);
        if (shown >= 0)
            sDBGrid1->setColumnWidth(c, ShownWidths[shown]);
    }
    AdjustColumnWidths(*sDBGrid1);
}

bool TOffice_Frames::eventFilter(QObject* watched, QEvent* event) {
    // The base filter's result is still returned, so the resize is not swallowed.
    if (watched == sDBGrid1 && event->type() == QEvent::Resize)
        AdjustColumnWidths(*sDBGrid1);
    return TCustomInfoFrame::eventFilter(watched, event);
}

void TOffice_Frames::sEdit6Enter() {
    guarded([&] {
        // The typed text becomes a prefix: "Ma" binds "Ma%". It stays in m_value, so the refreshes
        // after later saves and removals keep this filter.
        m_value = SqlParams().bind(QStringLiteral("value"), sEdit6->text() + QStringLiteral("%"));
        showOffices();
    });
}

void TOffice_Frames::sDBGrid1DblClick(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const int row = index.row();
    const QString id = m_offices.text(row, QStringLiteral("officeid"));
    // A row without an officeid leaves the form and the mode as they were.
    if (id.isEmpty())
        return;
    // A nonzero id makes sButton1Click call update instead of insert.
    m_officeid = id.toInt();
    sButton1->setText(QStringLiteral("Update"));
    sEdit1->setText(m_offices.text(row, QStringLiteral("off_name")));
    sEdit2->setText(m_offices.text(row, QStringLiteral("off_short")));
    sEdit3->setText(m_offices.text(row, QStringLiteral("off_address")));
    sEdit4->setText(m_offices.text(row, QStringLiteral("off_contact")));
    // setEditText is used so that a value missing from the choices still shows.
    sComboBox1->setEditText(m_offices.text(row, QStringLiteral("off_barangay")));
    sComboBox2->setEditText(m_offices.text(row, QStringLiteral("off_citymun")));
    sComboBox3->setEditText(m_offices.text(row, QStringLiteral("off_province")));
    sEdit5->setText(m_offices.text(row, QStringLiteral("off_zipcode")));
}

void TOffice_Frames::clearFields(bool search) {
    for (QLineEdit* e : {sEdit1, sEdit2, sEdit3, sEdit4, sEdit5})
        e->clear();
    if (search)
        sEdit6->clear();
    for (QComboBox* b : {sComboBox1, sComboBox2, sComboBox3}) {
        b->setCurrentIndex(-1);
        b->setEditText({});
    }
}

void TOffice_Frames::sButton1Click() {
    guarded([&] {
        const DisabledWhile busy(sButton1);
        const Office typed{m_officeid,
                           sEdit1->text(),
                           sEdit2->text(),
                           sEdit3->text(),
                           sEdit4->text(),
                           sComboBox1->currentText(),
                           sComboBox2->currentText(),
                           sComboBox3->currentText(),
                           sEdit5->text()};
        OfficeRegistry registry(m_context.db);
        OfficeSave saved;
        try {
            // m_officeid 0 inserts a new office; anything else updates the one picked.
            saved = m_officeid == 0 ? registry.insert(typed) : registry.update(typed);
        } catch (const UserError& e) {
            // The office being edited is gone: what was typed can still be saved as a new one.
            m_officeid = 0;
            // Back to adding, with the typed fields kept; the refresh drops the vanished office
            // from the list.
            sButton1->setText(QStringLiteral("Save"));
            showWarning(this, e.text());
            showOffices();
            return;
        }
        switch (saved.outcome) {
        // Nothing is saved and nothing is said; the form stays as typed.
        case OfficeSave::Outcome::Blank:
            return;
        // Update mode and the typed text are kept, so the name can be corrected and saved again.
        case OfficeSave::Outcome::Duplicate:
            showWarning(this, Duplicate, QStringLiteral("Warning"));
            return;
        case OfficeSave::Outcome::Saved:
            break;
        }
        // After a save the form and the search box are emptied. m_value is not rebound, so the
        // list is still filtered by the last search entered.
        m_officeid = 0;
        sButton1->setText(QStringLiteral("Save"));
        clearFields(true);
        showOffices();
    });
}

void TOffice_Frames::sButton2Click() {
    guarded([&] {
        // Remove acts on the grid's current row, which need not be the office in the form.
        const QModelIndex current = sDBGrid1->currentIndex();
        const QString id =
            current.isValid() ? m_offices.text(current.row(), QStringLiteral("officeid")) : QString();
        if (id.isEmpty()) {
            showInformation(this, QStringLiteral("Please select an office in the list first."));
            return;
        }
        const int officeid = id.toInt();
        // The session's own office is passed to both checks, so the registry can weigh it against
        // the office picked.
        const int own = m_context.session.officeid.toInt();
        OfficeRegistry registry(m_context.db);
        try {
            // Throws UserError when the office cannot be removed; otherwise it returns the name
            // shown in the question. remove is reached only after Yes.
            const QString name = registry.checkRemovable(officeid, own);
            if (!askYesNo(this, QStringLiteral("Remove the office \"%1\"?").arg(name),
                          QStringLiteral("Confirm")))
                return;
            registry.remove(officeid, own);
        } catch (const UserError& e) {
            showWarning(this, e.text());
            showOffices();
            return;
        }
        // When the removed office was the one being edited, the form drops back to adding; the
        // search box is kept (false).
        if (m_officeid == officeid) {
            m_officeid = 0;
            sButton1->setText(QStringLiteral("Save"));
            clearFields(false);
        }
        showOffices();
    });
}

} // namespace orv
