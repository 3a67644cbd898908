#pragma once

#include "PayrollCalculator.h"

#include "shell/FrameContext.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace orv {

class DataCon;
class TDataTodtr_Frames;

// "JO PAYROLL" of the DTR frame: the pay of the picked worker for the month
// or a half month, computed from the time record and the payroll system's
// contract, and posted into the payroll database (PayrollCalculator). The
// group owns the second connection, to the payroll database, opened at the
// first need and closed with the frame.
class PayrollGroup : public QWidget {
    Q_OBJECT
public:
    PayrollGroup(FrameContext& context, TDataTodtr_Frames& frame, QWidget* parent);
    ~PayrollGroup() override;

    // The group's size in design pixels (the group box's, which it fills).
    static QSize designSize() { return {290, 369}; }

    QComboBox* sComboBox3 = nullptr;      // "Mode :": the period
    QPushButton* sButton6 = nullptr;      // "connect"
    QLabel* sLabel10 = nullptr;           // monthly rate
    QLabel* sLabel11 = nullptr;           // day rate
    QLineEdit* sEdit7 = nullptr;          // working days of the month
    QLabel* sLabel12 = nullptr;           // absent days = deduction
    QLabel* sLabel13 = nullptr;           // tardy minutes = deduction
    QLabel* sLabel14 = nullptr;           // gross pay
    QLineEdit* sEdit3 = nullptr;          // "Pag-ibig"
    QLineEdit* sEdit4 = nullptr;          // "Philhealth"
    QLineEdit* sEdit5 = nullptr;          // "SSS Prem."
    QLineEdit* sEdit6 = nullptr;          // "With. tax" (computed)
    QToolButton* sSpeedButton1 = nullptr; // compute
    QLabel* sLabel15 = nullptr;           // total deduction
    QLabel* sLabel16 = nullptr;           // net pay
    QPushButton* sButton5 = nullptr;      // "Save"

    // The pay period prepared by connect (none before a connect).
    const std::optional<PayrollStatus>& status() const { return m_status; }
    // The figures shown (none before a compute).
    const std::optional<PayrollFigures>& figures() const { return m_figures; }

public Q_SLOTS:
    // The frame picked a worker: the period from the locks.
    void employeePicked();
    // The frame dropped its worker (another year or month).
    void employeeCleared();
    void sComboBox3Change();
    void sButton6Click();
    void sSpeedButton1Click();
    void sButton5Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void reset();
    void applyOffer(PayrollOffer offer);
    void showFigures(const PayrollFigures& f);
    PayrollFigures computeNow();
    DataCon& payroll();
    PayrollCalculator calculator();
    DtrReportMode listMode() const;
    void setListMode(DtrReportMode mode);

    FrameContext& m_context;
    QPointer<TDataTodtr_Frames> m_frame;
    std::unique_ptr<DataCon> m_payroll;
    bool m_payrollFailed = false; // the pick's lock repair could not reach it
    int m_employee = 0;
    DtrMonth m_month;
    std::optional<PayrollStatus> m_status;
    std::optional<PayrollFigures> m_figures;
    int m_workingDays = 0;
    DtrPeriod m_period; // the period of the list's item
};

} // namespace orv
