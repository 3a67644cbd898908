#include "PayrollGroup.h"

#include "DataTodtrFrame.h"

#include "data/DataCon.h"
#include "data/Errors.h"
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

const QString Blank = QStringLiteral("________");

QLabel* caption(QWidget* parent, const QString& text, int left, int top, bool bold = false) {
    auto* label = new QLabel(text, parent);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    label->adjustSize();
    label->move(left, top);
    return label;
}

// A bold caption ending just left of its control.
QLabel* captionBefore(QWidget* parent, const QString& text, int controlLeft, int top) {
    QLabel* label = caption(parent, text, 0, top, true);
    label->move(controlLeft - label->width() - 4, top);
    return label;
}

// A caption that ends just left of the value column at valueLeft.
QLabel* captionAt(QWidget* parent, const QString& name, const QString& text, int valueLeft, int top) {
    QLabel* label = caption(parent, text, 0, top);
    label->setObjectName(name);
    label->move(valueLeft - label->width() - 4, top);
    return label;
}

QLabel* valueLabel(QWidget* parent, const QString& name, int left, int top, int width) {
    auto* label = new QLabel(Blank, parent);
    label->setObjectName(name);
    label->setGeometry(left, top - 1, width, 17);
    return label;
}

// A small calculator, for the compute button.
QIcon calculatorIcon() {
    QPixmap pm(24, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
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
    buildControls();
    reset();
    employeeCleared();
}

PayrollGroup::~PayrollGroup() = default;

void PayrollGroup::buildControls() {
    resize(designSize());
    captionBefore(this, QStringLiteral("Mode :"), 56, 25);
    sComboBox3 = new QComboBox(this);
    sComboBox3->setObjectName(QStringLiteral("sComboBox3"));
    // Wide enough for "Second Quincena" in any of the program's fonts.
    sComboBox3->setGeometry(56, 22, 146, 21);
    sComboBox3->addItems(dtrReportModeNames());
    sComboBox3->installEventFilter(this);
    sButton6 = new QPushButton(QStringLiteral("connect"), this);
    sButton6->setObjectName(QStringLiteral("sButton6"));
    sButton6->setGeometry(210, 22, 66, 21);

    captionAt(this, QStringLiteral("sLabel2"), QStringLiteral("Monthly :"), 84, 53);
    sLabel10 = valueLabel(this, QStringLiteral("sLabel10"), 84, 53, 104);
    captionAt(this, QStringLiteral("sLabel3"), QStringLiteral("Day rate :"), 84, 72);
    sLabel11 = valueLabel(this, QStringLiteral("sLabel11"), 84, 72, 104);
    sEdit7 = new QLineEdit(this);
    sEdit7->setObjectName(QStringLiteral("sEdit7"));
    sEdit7->setGeometry(192, 57, 27, 21);
    sEdit7->setReadOnly(true);
    sEdit7->setAlignment(Qt::AlignCenter);
    sEdit7->setToolTip(QStringLiteral("Working days of the month: weekdays that are no holiday"));
    caption(this, QStringLiteral("Days"), 225, 60)->setObjectName(QStringLiteral("sLabel9"));

    captionAt(this, QStringLiteral("sLabel4"), QStringLiteral("Absent :"), 108, 99);
    sLabel12 = valueLabel(this, QStringLiteral("sLabel12"), 108, 99, 174);
    captionAt(this, QStringLiteral("sLabel5"), QStringLiteral("Tardy :"), 108, 118);
    sLabel13 = valueLabel(this, QStringLiteral("sLabel13"), 108, 118, 174);
    captionAt(this, QStringLiteral("sLabel6"), QStringLiteral("Gross Pay :"), 108, 144);
    sLabel14 = valueLabel(this, QStringLiteral("sLabel14"), 108, 144, 174);

    const auto deduction = [this](const QString& name, const QString& label, int top) {
        captionBefore(this, label, 108, top + 3);
        auto* edit = new QLineEdit(QStringLiteral("0"), this);
        edit->setObjectName(name);
        edit->setGeometry(108, top, 99, 21);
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
    captionBefore(this, QStringLiteral("With. tax"), 108, 255);
    sEdit6 = new QLineEdit(QStringLiteral("0"), this);
    sEdit6->setObjectName(QStringLiteral("sEdit6"));
    sEdit6->setGeometry(108, 252, 99, 21);
    sEdit6->setReadOnly(true);
    sEdit6->setToolTip(
        QStringLiteral("Withholding tax: ten per cent of the period's rate, unless exempt this year"));

    sSpeedButton1 = new QToolButton(this);
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    sSpeedButton1->setGeometry(225, 190, 35, 42);
    sSpeedButton1->setIcon(calculatorIcon());
    sSpeedButton1->setIconSize(QSize(24, 32));
    sSpeedButton1->setToolTip(QStringLiteral("Compute the pay"));

    captionAt(this, QStringLiteral("sLabel7"), QStringLiteral("Total Deduction :"), 108, 288);
    sLabel15 = valueLabel(this, QStringLiteral("sLabel15"), 108, 288, 174);
    captionAt(this, QStringLiteral("sLabel8"), QStringLiteral("Net Pay :"), 108, 307);
    sLabel16 = valueLabel(this, QStringLiteral("sLabel16"), 108, 307, 100);
    sButton5 = new QPushButton(QStringLiteral("Save"), this);
    sButton5->setObjectName(QStringLiteral("sButton5"));
    sButton5->setGeometry(213, 322, 63, 22);

    connect(sComboBox3, &QComboBox::activated, this, &PayrollGroup::sComboBox3Change);
    connect(sButton6, &QPushButton::clicked, this, &PayrollGroup::sButton6Click);
    connect(sSpeedButton1, &QToolButton::clicked, this, &PayrollGroup::sSpeedButton1Click);
    connect(sButton5, &QPushButton::clicked, this, &PayrollGroup::sButton5Click);
}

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
    const bool accepted = c.isDigit() && c.unicode() < 256 ? true
                          : c == QLatin1Char('.')          ? !edit->text().contains(QLatin1Char('.'))
                                                           : false;
    return !accepted;
}

DataCon& PayrollGroup::payroll() {
    if (!m_payroll || !m_payroll->isConnected())
        m_payroll = m_context.db.openPayroll();
    return *m_payroll;
}

PayrollCalculator PayrollGroup::calculator() {
    return PayrollCalculator(m_context.db, payroll());
}

DtrReportMode PayrollGroup::listMode() const {
    return dtrReportModeAt(sComboBox3->currentIndex()).value_or(DtrReportMode::Monthly);
}

void PayrollGroup::setListMode(DtrReportMode mode) {
    sComboBox3->setCurrentIndex(static_cast<int>(mode));
}

void PayrollGroup::reset() {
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
    for (QWidget* w : std::initializer_list<QWidget*>{sComboBox3, sButton6, sSpeedButton1})
        w->setEnabled(false);
    sButton6->setToolTip(QStringLiteral("Pick an employee first"));
}

void PayrollGroup::employeePicked() {
    guarded([&] {
        reset();
        m_employee = 0;
        m_month = {};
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
        applyOffer(PayrollCalculator::offer(m_context.db, m_employee, m_month));
    });
}

void PayrollGroup::applyOffer(PayrollOffer offer) {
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
        m_payrollFailed = false;
        QDate day = m_frame ? m_frame->currentDay() : QDate();
        if (!m_month.contains(day))
            day = m_month.first();
        PayrollStatus status = calc.inspect(m_employee, m_month, listMode(), day);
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
        sLabel11->setText(formatRate(computePayroll(status.period(), status.mode(),
                                                    {status.workingDays, 0, 0, 0}, status.terms(0, 0, 0))
                                         .dayRate));
        if (status.lines.monthPosted) {
            showWarning(this, PayrollCalculator::alreadyPostedText());
            sButton5->setEnabled(false);
        } else {
            setListMode(status.mode());
            calc.openLine(status);
            sButton5->setEnabled(true);
        }
        m_status = status;
        m_period = status.period();
        sButton6->setEnabled(false);
        sComboBox3->setEnabled(false);
        if (!status.lines.monthPosted) {
            sSpeedButton1Click();
            sEdit3->setFocus();
            sEdit3->selectAll();
        }
    });
}

PayrollFigures PayrollGroup::computeNow() {
    const Centavos pagibig = parseDeduction(QStringLiteral("Pag-ibig"), sEdit3->text());
    const Centavos philhealth = parseDeduction(QStringLiteral("Philhealth"), sEdit4->text());
    const Centavos sss = parseDeduction(QStringLiteral("SSS Prem."), sEdit5->text());
    return calculator().compute(*m_status, pagibig, philhealth, sss);
}

void PayrollGroup::showFigures(const PayrollFigures& f) {
    sLabel12->setText(f.absentText());
    sLabel13->setText(f.tardyText());
    sLabel14->setText(formatAmount(f.gross));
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
    if (!m_status || !m_figures || !sButton5->isEnabled())
        return;
    bool posted = false;
    {
        const DisabledWhile busy(sButton5);
        try {
            // What is posted is what the clerk sees: computed again from the
            // record and the edits as they are now, and shown first if it differs.
            const PayrollFigures now = computeNow();
            if (!(now == *m_figures)) {
                showFigures(now);
                showInformation(this, QStringLiteral("The figures changed since they were computed and are "
                                                     "shown again: check them and press Save."));
                return;
            }
            const PayrollPosting done = calculator().post(*m_status, now);
            posted = true;
            if (!done.lockFailure.isEmpty())
                showWarning(this, done.lockFailure);
        } catch (const UserError& e) {
            showWarning(this, e.text());
        } catch (...) {
            reportUnhandledError(errorText(std::current_exception()));
        }
    }
    if (!posted)
        return;
    // The month is generated again (the day list shows the locks) and the
    // group offers what is left of the month.
    if (m_frame)
        m_frame->sButton1Click();
    employeePicked();
}

} // namespace orv
