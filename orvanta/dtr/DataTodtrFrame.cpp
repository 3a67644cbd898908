/*
 * The DTR review frame. The clerk picks a year, a month and then an employee from a name search.
 * The frame then lists that employee's days for the month and the punches of the current day. From
 * there the clerk relabels punches, marks days absent or off, adds tardy minutes, saves a
 * verifier, and generates or previews the DTR. Picking a year clears the month and the employee;
 * picking a month clears the employee; each pick reloads both grids through DtrReview. Generation
 * runs as a background task, one at a time, with at most one rerun queued. Each edit that changes
 * stored data calls sButton1Click() to regenerate.
 */
#include "DataTodtrFrame.h"

#include "CheckinoutForm.h"
#include "DtrGenerator.h"
#include "DtrGridLook.h"
#include "PayrollGroup.h"
#include "report/DtrReportActions.h"

#include "data/Background.h"
#include "data/DataCon.h"
#include "data/Dates.h"
#include "data/Errors.h"
#include "data/Session.h"
#include "shell/DesignLayout.h"
#include "shell/Dialogs.h"
#include "shell/ElidedLabel.h"
#include "shell/HandlerTools.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

#include <memory>

namespace orv {

namespace {

// The frame as drawn, in design pixels; it grows with the main window.
constexpr int DesignWidth = 960;
constexpr int DesignHeight = 640;
// The right-hand column keeps to the right edge, the day list takes the room.
constexpr Qt::Edges RightColumn = DesignLayout::TopRight;
// Background for day rows whose att_lock is 1, the locked days, which showDay() treats as taking
// no punches or minutes.
const QColor LockedColour(200, 200, 200); // the system colour of scroll bars

const QString SelectEmployeeFirst = QStringLiteral("Please select an employee first.");
const QString SelectDayFirst = QStringLiteral("Please select a day first.");
const QString SelectMonthFirst = QStringLiteral("Please select a year and a month first.");
// Shown in the name label whenever no employee is picked.
const QString NoName = QStringLiteral("___");
// What the add-tardy box is for, and why it is disabled when no day is chosen.
const QString TardyHint =
    QStringLiteral("Minutes to add to this day's tardiness; they replace minutes added before.");
const QString TardyNoDay = QStringLiteral("Select a day that misses a time to add minutes to it.");

} // namespace

TDataTodtr_Frames::TDataTodtr_Frames(FrameContext& context, QWidget* parent)
    : TCustomInfoFrame(context, parent) {
    setObjectName(QStringLiteral("DataTodtr_Frames"));
    buildControls();
}

TDataTodtr_Frames::~TDataTodtr_Frames() = default;

QSize TDataTodtr_Frames::designSize() {
    return {DesignWidth, DesignHeight};
}

// A fresh DtrReview for each call, bound to the shared database and the session's user id.
DtrReview TDataTodtr_Frames::review() const {
    return DtrReview(m_context.db, m_context.session.userid);
}

void TDataTodtr_Frames::buildControls() {
    // The frame itself is the design host: it grows with the main window,
    // never below its design size at the current scale.
    m_content = this;
    auto& design = *new DesignLayout(*this, designSize(), m_context.scale);
    QWidget* c = m_content;

    sComboBox2 = new QComboBox(c);
    sComboBox2->setObjectName(QStringLiteral("sComboBox2"));
    design.place(sComboBox2, {43, 24, 78, 21});
    // Each caption is placed to the left of its box, at the given width (here 36).
    design.captionLeftOf(QStringLiteral("Year"), {43, 24, 78, 21}, 36);
    sComboBox1 = new QComboBox(c);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    design.place(sComboBox1, {172, 24, 121, 21});
    design.captionLeftOf(QStringLiteral("Month"), {172, 24, 121, 21}, 46);
    // With currentIndex -1, this placeholder shows until a month is activated.
    sComboBox1->setPlaceholderText(QStringLiteral("Select Year"));
    sEdit1 = new QLineEdit(c);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    design.place(sEdit1, {309, 24, 237, 21});
    sEdit1->setPlaceholderText(QStringLiteral("Last or first name, then Enter"));
    sButton1 = new QPushButton(QStringLiteral("Generate"), c);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    design.place(sButton1, {552, 24, 95, 21});
    // Stays disabled until a search hit with an employee id is picked.
    sButton1->setEnabled(false);

    sComboBox4 = new QComboBox(c);
    sComboBox4->setObjectName(QStringLiteral("sComboBox4"));
    design.place(sComboBox4, {403, 51, 143, 21});
    design.captionLeftOf(QStringLiteral("Mode :"), {403, 51, 143, 21}, 50);
    // The index 0, 1 or 2 is what modeIndex() hands to the report actions.
    sComboBox4->addItems(
        {QStringLiteral("Monthly"), QStringLiteral("First Quincena"), QStringLiteral("Second Quincena")});
    sComboBox4->setCurrentIndex(0);
    sSpeedButton2 = new QToolButton(c);
    sSpeedButton2->setObjectName(QStringLiteral("sSpeedButton2"));
    sSpeedButton2->setText(QStringLiteral("DTR Preview"));
    design.place(sSpeedButton2, {552, 51, 95, 21});
    // The batch, every DTR of the picked employee's office, is in the button's
    // menu (press and hold, or right-click), which keeps the button's size.
    auto* reports = new QMenu(sSpeedButton2);
    QAction* printAll = reports->addAction(QStringLiteral("Print all"));
    printAll->setObjectName(QStringLiteral("printAllAction"));
    connect(printAll, &QAction::triggered, this, [this] {
        DtrReportActions::printAll(this, m_context.db, sSpeedButton2, {m_empids, m_dates, modeIndex()});
    });
    sSpeedButton2->setMenu(reports);
    // DelayedPopup: a quick click emits clicked (the preview), while pressing and holding opens
    // the menu.
    sSpeedButton2->setPopupMode(QToolButton::DelayedPopup);
    // The same menu on a right-click (the button's own action list also holds
    // the menu's action, which would show as an empty submenu entry).
    sSpeedButton2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sSpeedButton2, &QWidget::customContextMenuRequested, reports,
            [this, reports](const QPoint& at) { reports->popup(sSpeedButton2->mapToGlobal(at)); });
    sSpeedButton2->setToolTip(
        QStringLiteral("Preview this DTR. Press and hold, or right-click, for \"Print all\": "
                       "the DTRs of every employee of this office."));

    // A long name is cut short with "..." and shown whole in the tool tip.
    sLabel1 = new ElidedLabel(NoName, c);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    QFont nameFont(QStringLiteral("Tahoma"));
    nameFont.setPixelSize(19);
    sLabel1->setFont(nameFont);
    design.place(sLabel1, {13, 57, 335, 24});

    sDBGrid2 = new QTableView(c);
    sDBGrid2->setObjectName(QStringLiteral("sDBGrid2"));
    // A whole month of rows and the titles, at every scale.
    design.place(sDBGrid2, {13, 84, 634, 552}, DesignLayout::AllSides);
    styleDtrGrid(*sDBGrid2);
    sDBGrid2->setModel(&m_dayRows);
    // Locked rows get the grey background only when the result has an att_lock column, so a result
    // without it still draws. Every cell is centred.
    m_dayRows.setStyler([](const QueryResult& r, int row, int role) -> QVariant {
        if (role == Qt::BackgroundRole && r.columnIndex(QStringLiteral("att_lock")) >= 0 &&
            r.toInt(row, QStringLiteral("att_lock")) == 1)
            return LockedColour;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return {};
    });

    sPanel1 = new QFrame(c);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    static_cast<QFrame*>(sPanel1)->setFrameShape(QFrame::VLine);
    static_cast<QFrame*>(sPanel1)->setFrameShadow(QFrame::Sunken);
    design.place(sPanel1, {653, 24, 2, 612}, Qt::RightEdge | Qt::TopEdge | Qt::BottomEdge);

    // Three stacked boxes 21 apart, at tops 19, 40 and 61, kept to the right edge with the column.
    const auto verifierEdit = [c, &design](const QString& name, const QString& hint, int top) {
        auto* e = new QLineEdit(c);
        e->setObjectName(name);
        e->setPlaceholderText(hint);
        e->setToolTip(hint);
        design.place(e, {661, top, 238, 21}, RightColumn);
        return e;
    };
    sEdit8 = verifierEdit(QStringLiteral("sEdit8"), QStringLiteral("Fullname"), 19);
    sEdit9 = verifierEdit(QStringLiteral("sEdit9"), QStringLiteral("Position"), 40);
    sEdit10 = verifierEdit(QStringLiteral("sEdit10"), QStringLiteral("Designation"), 61);
    sSpeedButton3 = new QToolButton(c);
    sSpeedButton3->setObjectName(QStringLiteral("sSpeedButton3"));
    // Spans tops 19 to 82, the height of the three verifier boxes beside it.
    design.place(sSpeedButton3, {905, 19, 46, 63}, RightColumn);
    sSpeedButton3->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    sSpeedButton3->setIconSize(QSize(32, 32));
    sSpeedButton3->setToolTip(QStringLiteral("Save the verifier"));

    sDBGrid3 = new QTableView(c);
    sDBGrid3->setObjectName(QStringLiteral("sDBGrid3"));
    design.place(sDBGrid3, {661, 88, 290, 132}, RightColumn);
    styleDtrGrid(*sDBGrid3);
    sDBGrid3->setModel(&m_punchRows);
    m_punchRows.setCaption(QStringLiteral("checks"), QStringLiteral("TIME"));
    m_punchRows.setCaption(QStringLiteral("check_mode"), QStringLiteral("TYPE"));

    sButton2 = new QPushButton(QStringLiteral("Absent"), c);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    design.place(sButton2, {661, 226, 66, 25}, RightColumn);
    sButton4 = new QPushButton(QStringLiteral("Off"), c);
    sButton4->setObjectName(QStringLiteral("sButton4"));
    design.place(sButton4, {733, 226, 52, 25}, RightColumn);
    design.captionLeftOf(QStringLiteral("Tardy"), {840, 228, 65, 21}, 48, DesignLayout::Bold, RightColumn);
    sEdit2 = new QLineEdit(c);
    sEdit2->setObjectName(QStringLiteral("sEdit2"));
    design.place(sEdit2, {840, 228, 65, 21}, RightColumn);
    // Digits only (typed or pasted): no signs, no decimal point.
    sEdit2->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), sEdit2));
    sButton3 = new QPushButton(QStringLiteral("save"), c);
    sButton3->setObjectName(QStringLiteral("sButton3"));
    design.place(sButton3, {911, 226, 40, 25}, RightColumn);
    // The box starts disabled, with the no-day hint as its tool tip.
    setTardyInput(false);

    sGroupBox1 = new QGroupBox(QStringLiteral("JO PAYROLL"), c);
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    design.place(sGroupBox1, {661, 267, 290, 369}, Qt::RightEdge | Qt::TopEdge | Qt::BottomEdge);
    // The group box places its own controls from its own design size: the
    // payroll group, which fills it.
    auto* payroll = new DesignLayout(*sGroupBox1, {290, 369}, m_context.scale);
    payrollGroup = payroll->place(new PayrollGroup(m_context, *this, sGroupBox1), {0, 0, 290, 369},
                                  DesignLayout::AllSides);
    // The payroll group learns of each pick and clear through these signals, not by reading the
    // frame.
    connect(this, &TDataTodtr_Frames::employeeChanged, payrollGroup, &PayrollGroup::employeePicked);
    connect(this, &TDataTodtr_Frames::employeeCleared, payrollGroup, &PayrollGroup::employeeCleared);

    // The search result lies over the day list while it is shown.
    sDBGrid1 = new QTableView(c);
    sDBGrid1->setObjectName(QStringLiteral("sDBGrid1"));
    design.place(sDBGrid1, {309, 45, 320, 132});
    styleDtrGrid(*sDBGrid1);
    sDBGrid1->setModel(&m_found);
    m_found.setCaption(QStringLiteral("lname"), QStringLiteral("LAST NAME"));
    m_found.setCaption(QStringLiteral("fname"), QStringLiteral("FIRST NAME"));
    m_found.setCaption(QStringLiteral("suffixs"), QStringLiteral("SUFFIX"));
    sDBGrid1->setToolTip(QStringLiteral("Double-click a name, or press Enter, to pick the employee."));
    sDBGrid1->setVisible(false);
    // Raised so the search result draws above the day grid it overlaps.
    sDBGrid1->raise();

    // A single popup, reused for every punch clicked. sDBGrid3CellClick refills its fields each
    // time.
    checkinout_forms = new Tcheckinout_forms(m_context, this);

    // The filter swallows typing in the combo boxes and handles the search keys; see eventFilter.
    for (QComboBox* box : {sComboBox1, sComboBox2, sComboBox4})
        box->installEventFilter(this);
    sDBGrid1->installEventFilter(this);
    sEdit1->installEventFilter(this);
    connect(sComboBox2, &QComboBox::activated, this, &TDataTodtr_Frames::sComboBox2Click);
    connect(sComboBox1, &QComboBox::activated, this, &TDataTodtr_Frames::sComboBox1Click);
    connect(sEdit1, &QLineEdit::returnPressed, this, &TDataTodtr_Frames::sEdit1Search);
    connect(sDBGrid1, &QTableView::doubleClicked, this, &TDataTodtr_Frames::sDBGrid1DblClick);
    connect(sDBGrid2, &QTableView::clicked, this, &TDataTodtr_Frames::sDBGrid2CellClick);
    // The current day, moved by the mouse or the keyboard, drives the punch list.
    connect(sDBGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { guarded([&] { showDay(current.row()); }); });
    connect(sDBGrid3, &QTableView::clicked, this, &TDataTodtr_Frames::sDBGrid3CellClick);
    connect(sButton1, &QPushButton::clicked, this, &TDataTodtr_Frames::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &TDataTodtr_Frames::sButton2Click);
    connect(sButton4, &QPushButton::clicked, this, &TDataTodtr_Frames::sButton4Click);
    connect(sButton3, &QPushButton::clicked, this, &TDataTodtr_Frames::sButton3Click);
    connect(sSpeedButton3, &QToolButton::clicked, this, &TDataTodtr_Frames::sSpeedButton3Click);
    connect(sSpeedButton2, &QToolButton::clicked, this, &TDataTodtr_Frames::sSpeedButton2Click);
    // After a relabel, the days are reloaded and the punch list is emptied until a day is chosen
    // again.
    connect(checkinout_forms, &Tcheckinout_forms::relabelled, this, [this] {
        guarded([&] {
            refreshDays();
            refreshPunches({});
        });
    });
}

bool TDataTodtr_Frames::eventFilter(QObject* watched, QEvent* event) {
    // The controls follow the frame's size through its DesignLayout.
    if (event->type() == QEvent::KeyPress && watched == sDBGrid1) {
        // Enter picks the current search row, as a double click does; Escape
        // closes the list and goes back to the search.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            sDBGrid1DblClick(sDBGrid1->currentIndex());
            return true;
        }
        if (key == Qt::Key_Escape) {
            sDBGrid1->setVisible(false);
            sEdit1->setFocus();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && watched == sEdit1 && sDBGrid1->isVisible() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        sDBGrid1->setFocus(); // down from the search into its result
        return true;
    }
    // Printable keys are swallowed; arrows, Enter and Escape still reach the list.
    if (event->type() == QEvent::KeyPress && qobject_cast<QComboBox*>(watched)) {
        // The lists can only be picked, not typed into.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->text().isEmpty() && key->text().at(0).isPrint())
            return true;
    }
    return TCustomInfoFrame::eventFilter(watched, event);
}

// Loads the years with punches off the GUI thread. The shared_ptr carries the list from the task
// to the completion lambda, which fills the year box and empties both grids. The cursor stays busy
// until that completion runs.
void TDataTodtr_Frames::AfterCreation() {
    setCursor(Qt::BusyCursor);
    auto years = std::make_shared<QStringList>();
    DataCon& db = m_context.db;
    const QString userid = m_context.session.userid;
    runTask(
        this, [&db, userid, years] { *years = DtrReview(db, userid).yearsWithPunches(); },
        [this, years] {
            guarded([&] {
                sComboBox2->clear();
                sComboBox2->addItems(*years);
                // No year is selected, so a year must be activated before months appear.
                sComboBox2->setCurrentIndex(-1);
                refreshDays();
                refreshPunches({});
            });
            unsetCursor();
        });
}

int TDataTodtr_Frames::modeIndex() const {
    return sComboBox4->currentIndex();
}

// Resets every employee-dependent field, both ids and the verifier boxes. The search result is
// hidden and the tardy box disabled. employeeCleared tells the payroll group.
void TDataTodtr_Frames::clearEmployee() {
    m_empids.clear();
    m_bioids.clear();
    sLabel1->setFullText(NoName);
    sButton1->setEnabled(false);
    sDBGrid1->setVisible(false);
    sEdit8->clear();
    sEdit9->clear();
    sEdit10->clear();
    setTardyInput(false);
    m_employee = 0;
    m_bioid = 0;
    Q_EMIT employeeCleared();
}

// A new year refills the month list with nothing picked. The month, its date strings and the
// employee are all cleared, and both grids are reloaded empty.
void TDataTodtr_Frames::sComboBox2Click() {
    guarded([&] {
        {
            // The month box's signals stay blocked while it is refilled.
            const QSignalBlocker block(sComboBox1);
            sComboBox1->clear();
            sComboBox1->addItems(DtrMonth::names());
            sComboBox1->setCurrentIndex(-1);
        }
        // A new year: the month and employee are picked again.
        m_month = {};
        m_years = sComboBox2->currentText();
        m_months.clear();
        m_dates.clear();
        m_lastDay.clear();
        clearEmployee();
        refreshDays();
        refreshPunches({});
    });
}

// An empty year or a month name that does not make a valid DtrMonth returns with nothing changed.
// Otherwise the date strings come from the month's first and last days. For March, m_dates is the
// 1st, m_months is "03" and m_lastDay is the 31st.
void TDataTodtr_Frames::sComboBox1Click() {
    guarded([&] {
        const QString year = sComboBox2->currentText();
        if (year.isEmpty())
            return;
        const DtrMonth picked = DtrMonth::fromName(year.toInt(), sComboBox1->currentText());
        if (!picked.isValid())
            return;
        m_month = picked;
        m_dates = picked.first().toString(QStringLiteral("yyyy-MM-dd"));
        m_years = picked.first().toString(QStringLiteral("yyyy"));
        m_months = picked.first().toString(QStringLiteral("MM"));
        m_lastDay = picked.last().toString(QStringLiteral("yyyy-MM-dd"));
        clearEmployee();
        refreshDays();
        refreshPunches({});
    });
}

void TDataTodtr_Frames::sEdit1Search() {
    guarded([&] {
        if (!m_month.isValid()) {
            showInformation(this, SelectMonthFirst);
            return;
        }
        // Searches only among people with punches in the picked month. An empty text lists
        // everyone with punches, as the message below says.
        DtrRows<DtrSearchHit> found = review().search(sEdit1->text(), m_month);
        m_hits = std::move(found.items);
        m_found.setResult(std::move(found.rows));
        // The employeeid, bioid and mname columns are hidden; the three name columns get fixed
        // widths.
        layoutDtrColumns(*sDBGrid1,
                         {QStringLiteral("employeeid"), QStringLiteral("bioid"), QStringLiteral("mname")},
                         {{QStringLiteral("lname"), 120},
                          {QStringLiteral("fname"), 120},
                          {QStringLiteral("suffixs"), 60}});
        sDBGrid1->setVisible(!m_hits.empty());
        sDBGrid1->raise();
        if (m_hits.empty()) {
            const QString typed = sEdit1->text().trimmed();
            showInformation(this, typed.isEmpty()
                                      ? QStringLiteral("Nobody has punches in %1.").arg(m_month.label())
                                      : QStringLiteral("No employee whose last or first name begins with "
                                                       "\"%1\" has punches in %2.")
                                            .arg(typed, m_month.label()));
            return;
        }
        // Arrow keys and Enter work on the result at once.
        sDBGrid1->setCurrentIndex(m_found.index(0, m_found.result().columnIndex(QStringLiteral("lname"))));
        sDBGrid1->setFocus();
    });
}

void TDataTodtr_Frames::sDBGrid1DblClick(const QModelIndex& index) {
    guarded([&] {
        const int row = index.row();
        if (row < 0 || row >= static_cast<int>(m_hits.size()) || !m_month.isValid())
            return;
        const DtrSearchHit& hit = m_hits[static_cast<size_t>(row)];
        // A hit with no employee id is refused: there is nothing to generate a DTR for.
        if (!hit.employeeid) {
            showInformation(this,
                            QStringLiteral("%1 has no employee id in the personnel register, so no time "
                                           "record can be made.")
                                .arg(hit.name.listed()));
            return;
        }
        m_employee = *hit.employeeid;
        m_bioid = hit.bioid;
        // The text forms of the ids are what the report actions and the relabel popup receive.
        m_empids = QString::number(m_employee);
        m_bioids = QString::number(m_bioid);
        sDBGrid1->setVisible(false);
        sEdit1->clear();
        sLabel1->setFullText(hit.name.listed());
        refreshDays();
        // While a generation runs, the button stays disabled; the running task re-enables it when
        // it ends.
        sButton1->setEnabled(!m_generating);
        refreshPunches({});
        setTardyInput(false);
        const DtrVerifier v = review().verifier(m_employee);
        sEdit8->setText(v.fullname);
        sEdit9->setText(v.position);
        sEdit10->setText(v.designation);
        Q_EMIT employeeChanged();
    });
}

int TDataTodtr_Frames::currentDayRow() const {
    const QModelIndex current = sDBGrid2->currentIndex();
    // Returns -1 when no row is current, or when the current row lies past m_days after a reload
    // shortened the list.
    if (!current.isValid() || current.row() >= static_cast<int>(m_days.size()))
        return -1;
    return current.row();
}

const DtrDay* TDataTodtr_Frames::currentDtrDay() const {
    const int row = currentDayRow();
    return row < 0 ? nullptr : &m_days[static_cast<size_t>(row)];
}

QDate TDataTodtr_Frames::currentDay() const {
    const DtrDay* day = currentDtrDay();
    return day ? day->date : QDate();
}

// Without both an employee and a valid month, the days stay empty, which clears the grid. The day
// that was current is found again by its date, not its row, and made current again.
void TDataTodtr_Frames::refreshDays() {
    const QDate keep = currentDay();
    DtrRows<DtrDay> days;
    if (employeePicked() && m_month.isValid())
        days = review().days(m_employee, m_month);
    m_days = std::move(days.items);
    m_dayRows.setResult(std::move(days.rows));
    layoutDtrColumns(*sDBGrid2, {QStringLiteral("dates"), QStringLiteral("att_lock")},
                     {{QStringLiteral("DAY"), 100},
                      {QStringLiteral("WEEKEND"), 110},
                      {QStringLiteral("AM-IN"), 84},
                      {QStringLiteral("AM-OUT"), 84},
                      {QStringLiteral("PM-IN"), 84},
                      {QStringLiteral("PM-OUT"), 84},
                      {QStringLiteral("TARDY"), 60}});
    // The day the clerk was on stays current across a refresh.
    for (size_t row = 0; keep.isValid() && row < m_days.size(); ++row)
        if (m_days[row].date == keep) {
            sDBGrid2->setCurrentIndex(m_dayRows.index(static_cast<int>(row), 0));
            break;
        }
}

// An invalid day empties the list. m_punchDay records which day is listed, and the relabel popup
// reads it.
void TDataTodtr_Frames::refreshPunches(const QDate& day) {
    DtrRows<DtrPunch> punches;
    if (employeePicked() && day.isValid())
        punches = review().punches(m_bioid, day);
    m_punchDay = day;
    m_punches = std::move(punches.items);
    m_punchRows.setResult(std::move(punches.rows));
    layoutDtrColumns(*sDBGrid3, {QStringLiteral("att_readid")},
                     {{QStringLiteral("checks"), 130}, {QStringLiteral("check_mode"), 130}});
}

// Disabling also clears the box, so no minutes typed for an earlier day stay behind. why replaces
// the default no-day hint as the tool tip.
void TDataTodtr_Frames::setTardyInput(bool enabled, const QString& why) {
    if (!enabled)
        sEdit2->clear();
    sEdit2->setEnabled(enabled);
    sButton3->setEnabled(enabled);
    // A disabled box says why in its tool tip.
    const QString tip = enabled ? TardyHint : (why.isEmpty() ? TardyNoDay : why);
    sEdit2->setToolTip(tip);
    sButton3->setToolTip(tip);
}

// A row outside m_days is ignored. The day's minutesRefusal() decides whether the tardy box opens;
// an empty refusal enables it.
void TDataTodtr_Frames::showDay(int row) {
    if (row < 0 || row >= static_cast<int>(m_days.size()))
        return;
    const DtrDay& day = m_days[static_cast<size_t>(row)];
    // A posted day shows no punches and takes no minutes.
    refreshPunches(day.locked ? QDate() : day.date);
    const QString refusal = day.minutesRefusal();
    setTardyInput(refusal.isEmpty(), refusal);
}

void TDataTodtr_Frames::sDBGrid2CellClick(const QModelIndex& index) {
    guarded([&] { showDay(index.row()); });
}

void TDataTodtr_Frames::sDBGrid3CellClick(const QModelIndex& index) {
    guarded([&] {
        const int row = index.row();
        if (row < 0 || row >= static_cast<int>(m_punches.size()) || !employeePicked())
            return;
        const DtrPunch& punch = m_punches[static_cast<size_t>(row)];
        // Only the opposite label can be chosen: a check-in punch enables only "check-out", and
        // any other punch enables only "check-in".
        checkinout_forms->sSpeedButton1->setEnabled(!punch.isCheckIn());
        checkinout_forms->sSpeedButton2->setEnabled(punch.isCheckIn());
        checkinout_forms->ids = QString::number(punch.id);
        checkinout_forms->empid = m_empids;
        // The day whose punches are listed, which the punch lies on, even when
        // the day grid's current row was since moved with the keyboard.
        checkinout_forms->dates = toSqlDate(m_punchDay);
        // After a relabel that changed the punch, the popup calls this to regenerate the month.
        checkinout_forms->jj = [this] { sButton1Click(); };
        checkinout_forms->popupAt(QCursor::pos());
    });
}

// Several clicks during a run fold into a single rerun flag, so at most one more generation
// follows.
void TDataTodtr_Frames::sButton1Click() {
    if (!employeePicked() || !m_month.isValid())
        return;
    if (m_generating) {
        m_rerun = true; // runs once, right after the running one
        return;
    }
    startGeneration();
}

// The employee, bio id and month are copied so picks made during the run do not change what this
// run generates. The day grid is disabled until every chained run is over.
void TDataTodtr_Frames::startGeneration() {
    m_generating = true;
    m_rerun = false;
    sButton1->setEnabled(false);
    sDBGrid2->setEnabled(false);
    setCursor(Qt::BusyCursor);
    DataCon& db = m_context.db;
    const int employee = m_employee;
    const int bioid = m_bioid;
    const DtrMonth month = m_month;
    runTask(
        this, [&db, employee, bioid, month] { DtrGenerator(db).generateMonth(employee, bioid, month); },
        [this] {
            m_generating = false;
            // The rerun uses whatever employee and month are current then, which may differ from
            // the finished run's.
            if (m_rerun && employeePicked()) {
                startGeneration();
                return;
            }
            m_rerun = false;
            // Reloaded once, after the last chained run; generationFinished follows it.
            guarded([&] { refreshDays(); });
            sDBGrid2->setEnabled(true);
            sButton1->setEnabled(employeePicked());
            unsetCursor();
            Q_EMIT generationFinished();
        });
}

bool TDataTodtr_Frames::requireEmployee() {
    if (employeePicked())
        return true;
    showInformation(this, SelectEmployeeFirst);
    return false;
}

// The checks run in order: an employee, then a current day, then the day's own markRefusal. The
// date is copied because refreshDays() replaces m_days and would leave day pointing at a freed
// row.
void TDataTodtr_Frames::toggleMark(DayMark mark, QPushButton* button) {
    if (!requireEmployee())
        return;
    const DtrDay* day = currentDtrDay();
    if (!day) {
        showInformation(this, SelectDayFirst);
        return;
    }
    const QString refusal = day->markRefusal(mark);
    if (!refusal.isEmpty()) {
        showInformation(this, refusal);
        return;
    }
    // The button stays disabled for as long as this call runs.
    const DisabledWhile busy(button);
    const QDate date = day->date;
    guarded([&] {
        // true means the mark was stored, so the month is regenerated.
        if (review().toggleMark(mark, m_employee, date)) {
            sButton1Click();
            return;
        }
        // The stored day no longer qualifies (changed from another
        // workstation): show it as stored, and why.
        refreshDays();
        const DtrDay* now = currentDtrDay();
        const QString why = now && now->date == date ? now->markRefusal(mark) : QString();
        showInformation(this, why.isEmpty() ? QStringLiteral("This day was changed meanwhile; the list now "
                                                             "shows it as stored.")
                                            : why);
    });
}

void TDataTodtr_Frames::sButton2Click() {
    toggleMark(DayMark::Absent, sButton2);
}

void TDataTodtr_Frames::sButton4Click() {
    toggleMark(DayMark::Off, sButton4);
}

// An empty box returns silently. After a save, the box is cleared and disabled whether or not
// anything was stored; only a stored change regenerates.
void TDataTodtr_Frames::sButton3Click() {
    if (!requireEmployee())
        return;
    const QString text = sEdit2->text().trimmed();
    if (text.isEmpty())
        return;
    const QDate day = currentDay();
    if (!day.isValid()) {
        showInformation(this, SelectDayFirst);
        return;
    }
    guarded([&] {
        bool ok = false;
        const int minutes = text.toInt(&ok);
        // Non-numeric text ends the save with a UserError raised inside guarded().
        if (!ok)
            throw UserError(QStringLiteral("The minutes to add must be a whole number."));
        const bool saved = review().setAddTardy(m_employee, day, minutes);
        setTardyInput(false);
        if (saved)
            sButton1Click();
    });
}

void TDataTodtr_Frames::sSpeedButton3Click() {
    if (!requireEmployee())
        return;
    const DisabledWhile busy(sSpeedButton3);
    // Saves the three verifier boxes under the picked employee, as typed.
    guarded([&] { review().saveVerifier(m_employee, {sEdit8->text(), sEdit9->text(), sEdit10->text()}); });
}

void TDataTodtr_Frames::sSpeedButton2Click() {
    // Uses the text ids and the month's first-day string set by the picks, with the current mode.
    DtrReportActions::preview(this, m_context.db, sSpeedButton2, {m_empids, m_dates, modeIndex()});
}

} // namespace orv
