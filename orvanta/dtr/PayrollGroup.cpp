/*
 * Builds the payroll group's controls at design coordinates and takes one pay period through
 * PayrollCalculator in a fixed order. A pick from the frame sets the offered mode. Connect
 * inspects the month and stores a PayrollStatus. Compute parses the three deduction edits and
 * shows PayrollFigures. Save computes again and posts. The connect button's enabled state also
 * gates the work: compute returns while connect is enabled, and Save needs a status and shown
 * figures. The payroll connection opens on first use. After a post the frame regenerates the month
 * and the pick runs again.
 */
#include "PayrollGroup.h"

#include "DataTodtrFrame.h"

#include "data/DataCon.h"
#include "data/Errors.h"
#include "shell/DesignLayout.h"
#include "shell/Dialogs.h"
#include "shell/HandlerTools.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace orv {

namespace {

// Placeholder for every value label until figures are shown; reset puts it back.
const QString Blank = QStringLiteral("________");

// A caption right-aligned in its design box, which ends just left of what it names.
QLabel* caption(DesignLayout& design, const QString& name, const QString& text, const QRect& box,
                bool bold = false) {
    auto* label = new QLabel(text, &design.host());
    label->setObjectName(name);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return design.place(label, box);
}

QLabel* valueLabel(DesignLayout& design, const QString& name, const QRect& box) {
    auto* label = new QLabel(Blank, &design.host());
    label->setObjectName(name);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return design.place(label, box);
}

// A small calculator, for the compute button.
QIcon calculatorIcon() {
    // Drawn at twice the size it is shown at 96 dpi, so it stays sharp when scaled.
    QPixmap pm(48, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing below is in 24 by 32 units. The scale maps them onto the 48 by 64 pixmap, and
    // setIconSize shows it at half that.
    p.scale(2, 2);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(225, 225, 215));
    p.drawRoundedRect(QRectF(1.5, 1.5, 21, 29), 3, 3);
    p.setBrush(QColor(170, 200, 160));
    p.drawRect(QRectF(4.5, 4.5, 15, 6));
    p.setBrush(QColor(90, 90, 90));
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRect(QRectF(4.5 + col * 5.5, 13.5 + row * 4.2, 3.5, 2.8));
    return QIcon(pm);
}

} // namespace

PayrollGroup::PayrollGroup(FrameContext& context, TDataTodtr_Frames& frame, QWidget* parent)
    : QWidget(parent), m_context(context), m_frame(&frame) {
    setObjectName(QStringLiteral("PayrollGroup"));
    // buildControls must come first, because reset and employeeCleared write to the widgets it
    // creates. The group starts disabled until a worker is picked.
    buildControls();
    reset();
    employeeCleared();
}

PayrollGroup::~PayrollGroup() = default;

void PayrollGroup::buildControls() {
    auto& design = *new DesignLayout(*this, designSize(), m_context.scale);
    caption(design, QStringLiteral("sLabel1"), QStringLiteral("Mode :"), {4, 22, 48, 21}, true);
    sComboBox3 = design.place(new QComboBox(this), {56, 22, 146, 21});
    sComboBox3->setObjectName(QStringLiteral("sComboBox3"));
    sComboBox3->addItems(dtrReportModeNames());
    sComboBox3->installEventFilter(this);
    sButton6 = design.place(new QPushButton(QStringLiteral("connect"), this), {210, 22, 66, 21});
    sButton6->setObjectName(QStringLiteral("sButton6"));

    caption(design, QStringLiteral("sLabel2"), QStringLiteral("Monthly :"), {4, 50, 76, 17});
    sLabel10 = valueLabel(design, QStringLiteral("sLabel10"), {84, 50, 104, 17});
    caption(design, QStringLiteral("sLabel3"), QStringLiteral("Day rate :"), {4, 69, 76, 17});
    sLabel11 = valueLabel(design, QStringLiteral("sLabel11"), {84, 69, 104, 17});
    sEdit7 = design.place(new QLineEdit(this), {192, 57, 30, 21});
    sEdit7->setObjectName(QStringLiteral("sEdit7"));
    sEdit7->setReadOnly(true);
    sEdit7->setAlignment(Qt::AlignCenter);
    sEdit7->setToolTip(QStringLiteral("Working days of the month: weekdays that are no holiday"));
    auto* days = design.place(new QLabel(QStringLiteral("Days"), this), {226, 57, 44, 21});
    days->setObjectName(QStringLiteral("sLabel9"));

    caption(design, QStringLiteral("sLabel4"), QStringLiteral("Absent :"), {4, 96, 100, 17});
    sLabel12 = valueLabel(design, QStringLiteral("sLabel12"), {108, 96, 174, 17});
    caption(design, QStringLiteral("sLabel5"), QStringLiteral("Tardy :"), {4, 115, 100, 17});
    sLabel13 = valueLabel(design, QStringLiteral("sLabel13"), {108, 115, 174, 17});
    caption(design, QStringLiteral("sLabel6"), QStringLiteral("Gross Pay :"), {4, 141, 100, 17});
    sLabel14 = valueLabel(design, QStringLiteral("sLabel14"), {108, 141, 174, 17});

    const auto deduction = [&](const QString& name, const QString& label, int top) {
        caption(design, name + QStringLiteral("Label"), label, {4, top, 100, 21}, true);
        auto* edit = design.place(new QLineEdit(QStringLiteral("0"), this), {108, top, 99, 21});
        edit->setObjectName(name);
        // Typed keys are filtered (eventFilter); the validator holds a paste to the same form.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*\\.?\\d*")), edit));
        edit->installEventFilter(this);
        // An emptied edit shows 0.
        connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
            if (text.isEmpty())
                edit->setText(QStringLiteral("0"));
        });
        return edit;
    };
    sEdit3 = deduction(QStringLiteral("sEdit3"), QStringLiteral("Pag-ibig"), 171);
    sEdit4 = deduction(QStringLiteral("sEdit4"), QStringLiteral("Philhealth"), 198);
    sEdit5 = deduction(QStringLiteral("sEdit5"), QStringLiteral("SSS Prem."), 225);
    caption(design, QStringLiteral("sEdit6Label"), QStringLiteral("With. tax"), {4, 252, 100, 21}, true);
    sEdit6 = design.place(new QLineEdit(QStringLiteral("0"), this), {108, 252, 99, 21});
    sEdit6->setObjectName(QStringLiteral("sEdit6"));
    sEdit6->setReadOnly(true);
    sEdit6->setToolTip(
        QStringLiteral("Withholding tax: ten per cent of the period's rate, unless exempt this year"));

    sSpeedButton1 = design.place(new QToolButton(this), {225, 190, 35, 42});
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    sSpeedButton1->setIcon(calculatorIcon());
    sSpeedButton1->setIconSize(QSize(24, 32));
    sSpeedButton1->setToolTip(QStringLiteral("Compute the pay"));

    caption(design, QStringLiteral("sLabel7"), QStringLiteral("Total Deduction :"), {0, 285, 104, 17});
    sLabel15 = valueLabel(design, QStringLiteral("sLabel15"), {108, 285, 174, 17});
    caption(design, QStringLiteral("sLabel8"), QStringLiteral("Net Pay :"), {4, 304, 100, 17});
    sLabel16 = valueLabel(design, QStringLiteral("sLabel16"), {108, 304, 100, 17});
    sButton5 = design.place(new QPushButton(QStringLiteral("Save"), this), {213, 322, 63, 22});
    sButton5->setObjectName(QStringLiteral("sButton5"));

    connect(sComboBox3, &QComboBox::activated, this, &PayrollGroup::sComboBox3Change);
    connect(sButton6, &QPushButton::clicked, this, &PayrollGroup::sButton6Click);
    connect(sSpeedButton1, &QToolButton::clicked, this, &PayrollGroup::sSpeedButton1Click);
    connect(sButton5, &QPushButton::clicked, this, &PayrollGroup::sButton5Click);
}

// Returning true swallows the key. Only the combo and the three typed deduction edits are
// filtered. Return or Enter in one of those edits runs compute instead of reaching it.
bool PayrollGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == sComboBox3) {
        // The period is picked, not typed.
        return !key->text().isEmpty() && key->text().at(0).isPrint();
    }
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit != sEdit3 && edit != sEdit4 && edit != sEdit5)
        return QWidget::eventFilter(watched, event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        sSpeedButton1Click();
        return true;
    }
    const QString text = key->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return false; // Backspace, arrows and the like
    const QChar c = text.at(0);
    // isDigit accepts digits of any script, so the Latin-1 bound keeps input to 0-9. A full stop
    // passes only while the edit has none, so typing "1.5." leaves "1.5".
    const bool accepted = c.isDigit() && c.unicode() < 256 ? true
                          : c == QLatin1Char('.')          ? !edit->text().contains(QLatin1Char('.'))
                                                           : false;
    return !accepted;
}

DataCon& PayrollGroup::payroll() {
    // Opens the payroll connection on first use, and again whenever the held one reports it is not
    // connected.
    if (!m_payroll || !m_payroll->isConnected())
        m_payroll = m_context.db.openPayroll();
    return *m_payroll;
}

PayrollCalculator PayrollGroup::calculator() {
    // A calculator is built for each use, over the time-record database and the current payroll
    // connection. This way a dropped connection is reopened before any calculator call.
    return PayrollCalculator(m_context.db, payroll());
}

DtrReportMode PayrollGroup::listMode() const {
    // An index outside the known modes, such as -1 on an empty combo, falls back to Monthly.
    // setListMode uses the enum's integer value as the combo index.
    return dtrReportModeAt(sComboBox3->currentIndex()).value_or(DtrReportMode::Monthly);
}

void PayrollGroup::setListMode(DtrReportMode mode) {
    sComboBox3->setCurrentIndex(static_cast<int>(mode));
}

void PayrollGroup::reset() {
    // Clearing the status and figures makes compute and Save return early until the next connect.
    for (QLabel* l : {sLabel10, sLabel11, sLabel12, sLabel13, sLabel14, sLabel15, sLabel16})
        l->setText(Blank);
    for (QLineEdit* e : {sEdit3, sEdit4, sEdit5})
        e->clear(); // becomes "0"
    sEdit6->setText(QStringLiteral("0"));
    sEdit7->clear();
    m_status.reset();
    m_figures.reset();
    m_workingDays = 0;
    sButton5->setEnabled(false);
}

void PayrollGroup::employeeCleared() {
    reset();
    m_employee = 0;
    m_month = {};
    setListMode(DtrReportMode::Monthly);
    // Connect, mode and compute stay disabled until employeePicked applies an offer.
    for (QWidget* w : std::initializer_list<QWidget*>{sComboBox3, sButton6, sSpeedButton1})
        w->setEnabled(false);
    sButton6->setToolTip(QStringLiteral("Pick an employee first"));
}

void PayrollGroup::employeePicked() {
    guarded([&] {
        reset();
        m_employee = 0;
        m_month = {};
        // Without a frame, a picked worker or a valid month, the group falls back to the cleared
        // state.
        if (!m_frame || !m_frame->employeePicked() || !m_frame->month().isValid()) {
            employeeCleared();
            return;
        }
        m_employee = m_frame->empids().toInt();
        m_month = m_frame->month();
        // A period posted while its days could not be locked is locked now.
        // When the payroll database cannot be reached (or read) this waits:
        // picking is the time record's business, and connect says what is wrong.
        if (!m_payrollFailed) {
            try {
                calculator().lockPostedPeriods(m_employee);
            } catch (...) {
                m_payrollFailed = true;
            }
        }
        // The offer is read from the time-record database alone, so it applies even when the lock
        // repair failed.
        applyOffer(PayrollCalculator::offer(m_context.db, m_employee, m_month));
    });
}

void PayrollGroup::applyOffer(PayrollOffer offer) {
    // Only a Monthly offer leaves the mode choosable; a half-month offer fixes it. A posted month
    // disables connect and compute. Save waits for connect in every case.
    const bool posted = offer == PayrollOffer::Posted;
    setListMode(offer == PayrollOffer::SecondQuincena  ? DtrReportMode::SecondQuincena
                : offer == PayrollOffer::FirstQuincena ? DtrReportMode::FirstQuincena
                                                       : DtrReportMode::Monthly);
    sComboBox3->setEnabled(offer == PayrollOffer::Monthly);
    sButton6->setEnabled(!posted);
    sSpeedButton1->setEnabled(!posted);
    sButton5->setEnabled(false);
    sButton6->setToolTip(posted ? QStringLiteral("This month is posted to the payroll") : QString());
}

void PayrollGroup::sComboBox3Change() {
    guarded([&] {
        // Does nothing before a pick. Connect calls this first, so the working days and period
        // follow the mode chosen.
        if (!m_employee || !m_month.isValid())
            return;
        m_workingDays = PayrollCalculator::workingDays(m_context.db, m_employee, m_month);
        sEdit7->setText(QString::number(m_workingDays));
        m_period = DtrPeriod::of(m_month.first(), listMode());
    });
}

void PayrollGroup::sButton6Click() {
    if (!m_employee || !m_month.isValid()) {
        showInformation(this, QStringLiteral("Please select an employee first."));
        return;
    }
    guarded([&] {
        sComboBox3Change();
        PayrollCalculator calc = calculator();
        // Cleared once a calculator was obtained, so the next pick tries the lock repair again.
        m_payrollFailed = false;
        // Uses the frame's current day when it lies in the month; otherwise, or with no frame,
        // uses the month's first day.
        QDate day = m_frame ? m_frame->currentDay() : QDate();
        if (!m_month.contains(day))
            day = m_month.first();
        PayrollStatus status = calc.inspect(m_employee, m_month, listMode(), day);
        // Without a final record the month cannot be paid. Connect and the mode stay disabled
        // until the next pick.
        if (!status.hasFinal) {
            showInformation(this, PayrollCalculator::noFinalText());
            sButton6->setEnabled(false);
            sComboBox3->setEnabled(false);
            return;
        }
        if (status.workingDays <= 0) {
            showWarning(this, QString::fromLatin1(NoWorkingDaysText));
            return;
        }
        sLabel10->setText(formatRate(status.monthlyRate));
        // Only dayRate is read, and it depends on the monthly rate and working days alone, so zero
        // counts and deductions suffice. For example, 1,500,000 centavos over 22 days shows
        // 681.82.
        sLabel11->setText(formatRate(computePayroll(status.period(), status.mode(),
                                                    {status.workingDays, 0, 0, 0}, status.terms(0, 0, 0))
                                         .dayRate));
        // A posted month still stores the status, so compute can show figures, but Save stays off.
        if (status.lines.monthPosted) {
            showWarning(this, PayrollCalculator::alreadyPostedText());
            sButton5->setEnabled(false);
        } else {
            // The line is opened only for a month not yet posted, and the mode follows the one the
            // status settled on.
            calc.openLine(status);
            setListMode(status.mode());
            sButton5->setEnabled(true);
        }
        m_status = status;
        m_period = status.period();
        // Disabling connect is what lets compute run, since sSpeedButton1Click returns while
        // connect is enabled.
        sButton6->setEnabled(false);
        sComboBox3->setEnabled(false);
        if (!status.lines.monthPosted) {
            // The first computation runs at once, and focus goes to Pag-ibig ready for typing and
            // Enter.
            sSpeedButton1Click();
            sEdit3->setFocus();
            sEdit3->selectAll();
        }
    });
}

PayrollFigures PayrollGroup::computeNow() {
    // Needs m_status. The first unreadable edit throws a UserError naming it, before the
    // calculator is reached.
    const Centavos pagibig = parseDeduction(QStringLiteral("Pag-ibig"), sEdit3->text());
    const Centavos philhealth = parseDeduction(QStringLiteral("Philhealth"), sEdit4->text());
    const Centavos sss = parseDeduction(QStringLiteral("SSS Prem."), sEdit5->text());
    return calculator().compute(*m_status, pagibig, philhealth, sss);
}

void PayrollGroup::showFigures(const PayrollFigures& f) {
    sLabel12->setText(f.absentText());
    sLabel13->setText(f.tardyText());
    sLabel14->setText(formatAmount(f.gross));
    // Tax goes into the read-only edit as plain text, so 75000 centavos shows as "750". m_figures
    // becomes what Save compares a fresh computation against.
    sEdit6->setText(plainAmount(f.tax));
    sLabel15->setText(formatAmount(f.totalDeduction));
    sLabel16->setText(formatAmount(f.net));
    m_figures = f;
}

void PayrollGroup::sSpeedButton1Click() {
    // Only after connect found the month's register row and working days.
    if (!m_status || sButton6->isEnabled())
        return;
    try {
        showFigures(computeNow());
    } catch (const UserError& e) {
        showWarning(this, e.text());
    } catch (...) {
        reportUnhandledError(errorText(std::current_exception()));
    }
}

void PayrollGroup::sButton5Click() {
    // Runs only after a connect and a compute, and only while Save is enabled; a posted month
    // never enables it.
    if (!m_status || !m_figures || !sButton5->isEnabled())
        return;
    bool posted = false;
    {
        const DisabledWhile busy(sButton5);
        try {
            // What is posted is what the clerk sees: computed again from the
            // record and the edits as they are now, and shown first if it differs.
            const PayrollFigures now = computeNow();
            // showFigures stores the new figures, so a second Save with unchanged input posts
            // them.
            if (!(now == *m_figures)) {
                showFigures(now);
                showInformation(this, QStringLiteral("The figures changed since they were computed and are "
                                                     "shown again: check them and press Save."));
                return;
            }
            const PayrollPosting done = calculator().post(*m_status, now);
            posted = true;
            // A lock failure still counts as posted; its text is only a warning.
            if (!done.lockFailure.isEmpty())
                showWarning(this, done.lockFailure);
        } catch (const UserError& e) {
            showWarning(this, e.text());
        } catch (...) {
            reportUnhandledError(errorText(std::current_exception()));
        }
    }
    // posted stays false after a changed-figures return or any error, so the frame is regenerated
    // only after a post.
    if (!posted)
        return;
    // The month is generated again (the day list shows the locks) and the
    // group offers what is left of the month.
    if (m_frame)
        m_frame->sButton1Click();
    employeePicked();
}

} // namespace orv
