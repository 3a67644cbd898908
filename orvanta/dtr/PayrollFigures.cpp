/*
 * Turns a month's time-record counts and a contract's terms into a pay period's figures in whole
 * centavos, and converts centavos to and from text. computePayroll does its arithmetic in 128-bit
 * integers through divRound, so each figure is rounded once from exact values, then checks the
 * results against MaxPayrollAmount. The text helpers work on the magnitude and add the sign last.
 * parseDeduction reads a typed deduction to two decimals and rounds on the third.
 */
#include "PayrollFigures.h"

#include "data/Errors.h"

#include <QRegularExpression>

#include <cstdlib>
#include <tuple>

namespace orv {

const char* const NoWorkingDaysText = "No working days in this month: generate the DTR first.";

namespace {

// Products of a rate and a count can pass 64 bits before they are divided.
__extension__ typedef __int128 Wide;

// a / b rounded half away from zero; b > 0.
Centavos divRound(Wide a, Wide b) {
    // Doubling the magnitude and adding b before dividing by 2b rounds half up on the magnitude: a
    // = 1,500,000 and b = 22 give 3,000,022 / 44 = 68182; a = -5 and b = 2 give 12 / 4 = 3,
    // returned as -3.
    const Wide magnitude = ((a < 0 ? -a : a) * 2 + b) / (2 * b);
    return static_cast<Centavos>(a < 0 ? -magnitude : magnitude);
}

QString groupedDigits(qint64 whole) {
    QString digits = QString::number(whole);
    // Commas go in from the right so the earlier insert positions stay valid: "1234567" gets one
    // at 4 ("1234,567"), then one at 1 ("1,234,567").
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

QString formatted(Centavos amount, bool zeroBeforePoint) {
    const qint64 magnitude = std::llabs(amount);
    const qint64 whole = magnitude / 100;
    // formatRate drops a zero whole part, so 50 centavos read ".50" and 0 reads ".00".
    const QString wholeText = whole == 0 && !zeroBeforePoint ? QString() : groupedDigits(whole);
    return QStringLiteral("%1%2.%3")
        .arg(amount < 0 ? QStringLiteral("-") : QString(), wholeText)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatAmount(Centavos amount) {
    return formatted(amount, true);
}

QString formatRate(Centavos amount) {
    return formatted(amount, false);
}

QString plainAmount(Centavos amount) {
    const qint64 magnitude = std::llabs(amount);
    QString text = QString::number(magnitude / 100);
    const qint64 cents = magnitude % 100;
    if (cents != 0) {
        text += QLatin1Char('.') + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
        // Two digits can end in at most one zero, so one chop turns 50 cents into ".5". Zero cents
        // skip the block, so 150000 prints as "1500".
        if (text.endsWith(QLatin1Char('0')))
            text.chop(1);
    }
    return amount < 0 ? QLatin1Char('-') + text : text;
}

Centavos parseDeduction(const QString& what, const QString& text) {
    // Both groups may be empty, so "", "." and "5." match. A sign, inner spaces or a second full
    // stop do not.
    static const QRegularExpression number(QStringLiteral("^(\\d*)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = number.match(text.trimmed());
    if (!m.hasMatch())
        throw UserError(
            QStringLiteral("%1 must be an amount such as 150 or 150.50, not \"%2\".").arg(what, text));
    QString whole = m.captured(1);
    // Leading zeros go so the length test counts significant digits; one digit always stays.
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    const QString tooLarge = QStringLiteral("%1 is too large for the payroll database (at most %2).")
                                 .arg(what, formatAmount(MaxPayrollAmount));
    // Twelve whole digits times 100 reach at most 99,999,999,999,900 without overflow, so the
    // exact limit is left to the test after rounding.
    if (whole.size() > 12)
        throw UserError(tooLarge);
    // "1.2" pads to "200" (120 centavos). "0.995" gives 99 plus one for the third digit, 100.
    // Digits past the third are ignored.
    const QString decimals = (m.captured(2) + QStringLiteral("000")).left(3);
    Centavos amount = whole.toLongLong() * 100 + decimals.left(2).toLongLong();
    if (decimals.at(2) >= QLatin1Char('5'))
        ++amount; // the third decimal rounds, as the database would
    if (amount > MaxPayrollAmount)
        throw UserError(tooLarge);
    return amount;
}

bool PayrollFigures::operator==(const PayrollFigures& o) const {
    // Every field takes part, counts and contract included, so two computations from different
    // inputs differ even when their amounts agree.
    const auto tied = [](const PayrollFigures& f) {
        return std::tie(f.mode, f.period.first, f.period.last, f.workingDays, f.monthlyRate, f.dayRate,
                        f.periodRate, f.absentDays, f.absentDeduction, f.tardyMinutes, f.tardyDeduction,
                        f.gross, f.pagibig, f.philhealth, f.sss, f.tax, f.totalDeduction, f.net, f.contractId,
                        f.workedDays);
    };
    return tied(*this) == tied(o);
}

QString PayrollFigures::absentText() const {
    return QStringLiteral("%1 = %2").arg(absentDays).arg(formatAmount(absentDeduction));
}

QString PayrollFigures::tardyText() const {
    return QStringLiteral("%1 = %2").arg(tardyMinutes).arg(formatAmount(tardyDeduction));
}

PayrollFigures computePayroll(const DtrPeriod& period, DtrReportMode mode, const PayrollRecord& record,
                              const PayrollTerms& terms) {
    // Checked before any division, so divRound never gets a zero or negative divisor.
    if (record.workingDays <= 0)
        throw UserError(QString::fromLatin1(NoWorkingDaysText));
    PayrollFigures f;
    f.mode = mode;
    f.period = period;
    f.workingDays = record.workingDays;
    f.monthlyRate = terms.monthlyRate;
    f.contractId = terms.contractId;
    f.absentDays = record.absentDays;
    f.tardyMinutes = record.tardyMinutes;
    f.workedDays = record.workedDays;

    const Wide rate = terms.monthlyRate;
    const Wide days = record.workingDays;
    f.dayRate = divRound(rate, days);
    f.periodRate = mode == DtrReportMode::Monthly ? terms.monthlyRate : divRound(rate, 2);
    f.absentDeduction = divRound(rate * record.absentDays, days);
    // 1,500,000 centavos over 22 days with 30 minutes late gives 45,000,000 / 10,560, rounded to
    // 4261.
    f.tardyDeduction = divRound(rate * record.tardyMinutes, days * 8 * 60);
    f.gross = f.periodRate - f.absentDeduction - f.tardyDeduction;
    // Ten per cent of what the period pays: a month paid in two halves is
    // taxed as the same month paid whole.
    f.tax = terms.taxWithheld ? divRound(f.periodRate, 10) : 0;
    f.pagibig = terms.pagibig;
    f.philhealth = terms.philhealth;
    f.sss = terms.sss;
    f.totalDeduction = f.pagibig + f.philhealth + f.sss + f.tax;
    f.net = f.gross - f.totalDeduction;

    // Magnitudes are tested, so a negative gross or net is accepted while it fits.
    for (const Centavos amount :
         {f.dayRate, f.periodRate, f.absentDeduction, f.tardyDeduction, f.gross, f.totalDeduction, f.net})
        if (std::llabs(amount) > MaxPayrollAmount)
            throw UserError(
                QStringLiteral("The pay of this period is beyond what the payroll database can hold "
                               "(at most %1): check the deductions and the contract's rate.")
                    .arg(formatAmount(MaxPayrollAmount)));
    return f;
}

} // namespace orv
