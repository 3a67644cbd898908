#pragma once

#include "report/DtrPeriod.h"

#include <QString>

#include <optional>

namespace orv {

// Amounts of money are whole centavos: the payroll database keeps two
// decimals, and a line whose parts are rounded one by one still adds up.
using Centavos = qint64;

// The largest amount the payroll database's money columns take (14 digits,
// two of them decimals), in centavos.
constexpr Centavos MaxPayrollAmount = 99'999'999'999'999;

// Why a month without working days has no pay (its day rate would divide by 0).
extern const char* const NoWorkingDaysText;

// "#,##0.00": 14,275.57, 0.00, -1,200.50.
QString formatAmount(Centavos amount);
// "#,###.00" (the rate labels): 15,000.00, 681.82, and .00 for nothing.
QString formatRate(Centavos amount);
// Plain decimal text without trailing zeros: 1500, 1250.5, 0.75.
QString plainAmount(Centavos amount);

// An amount typed into a deduction edit: digits with at most one full stop;
// empty text and a lone "." are 0, a third decimal is rounded. Throws
// UserError naming what (for instance "Pag-ibig") when the text is no such
// number or too large for the payroll database.
Centavos parseDeduction(const QString& what, const QString& text);

// A pay period's figures, computed from a month's time record and a contract.
struct PayrollFigures {
    DtrReportMode mode = DtrReportMode::Monthly;
    DtrPeriod period;
    int workingDays = 0;      // weekdays of the month that are no holiday
    Centavos monthlyRate = 0; // the contract's monthly rate
    Centavos dayRate = 0;     // monthly rate / working days, rounded
    Centavos periodRate = 0;  // the monthly rate, or half of it for a half month
    int absentDays = 0;       // days marked absent in the period
    Centavos absentDeduction = 0;
    int tardyMinutes = 0; // minutes late and under in the period
    Centavos tardyDeduction = 0;
    Centavos gross = 0;
    Centavos pagibig = 0;
    Centavos philhealth = 0;
    Centavos sss = 0;
    Centavos tax = 0; // withholding tax: ten per cent of the period's rate, or 0
    Centavos totalDeduction = 0;
    Centavos net = 0;
    int contractId = 0; // 0 without a contract
    int workedDays = 0; // weekdays of the period neither absent, holiday nor off

    // "1 = 681.82": absent days and their deduction.
    QString absentText() const;
    // "30 = 42.61": minutes late and under and their deduction.
    QString tardyText() const;

    bool operator==(const PayrollFigures& other) const;
};

// What a pay period needs besides the time record: the contract, whether
// tax is withheld, the three deductions typed.
struct PayrollTerms {
    Centavos monthlyRate = 0;
    int contractId = 0;
    bool taxWithheld = false;
    Centavos pagibig = 0;
    Centavos philhealth = 0;
    Centavos sss = 0;
};

// The time record's counts that the pay of a period depends on.
struct PayrollRecord {
    int workingDays = 0;  // of the whole month
    int absentDays = 0;   // of the period
    int tardyMinutes = 0; // of the period
    int workedDays = 0;   // of the period
};

// The arithmetic of a pay period: the day rate is the monthly rate over the
// month's working days; an absent day costs a day rate, a minute late a day
// rate over 8 hours of 60 minutes; gross = period rate - absences - tardiness;
// the deductions are the three typed amounts and the tax; net = gross -
// deductions. Each amount is rounded to the centavo from exact values.
// Throws UserError when there are no working days or a figure is too large
// for the payroll database.
PayrollFigures computePayroll(const DtrPeriod& period, DtrReportMode mode, const PayrollRecord& record,
                              const PayrollTerms& terms);

} // namespace orv
