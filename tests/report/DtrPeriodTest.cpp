/*
 * Tests how a month date and a report mode become a printed period: DtrPeriod::of gives the first
 * and last day of the chosen span, its text, and the first and last day of the whole month. The
 * mode helpers turn words and list indexes into modes. Any day of the month picks that month, and
 * February follows the leap year.
 */
#include "dtr/report/DtrPeriod.h"
#include "dtr/report/DtrReport.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {

TEST(DtrPeriod, ModesPrintTheirDaysWithThePeriodText) {
    struct Case {
        QDate month;
        DtrReportMode mode;
        QDate first, last;
        QString text;
    };
    const Case cases[] = {
        {QDate(2024, 3, 1), DtrReportMode::Monthly, QDate(2024, 3, 1), QDate(2024, 3, 31),
         "March 01 - 31, 2024"},
        {QDate(2024, 3, 1), DtrReportMode::FirstQuincena, QDate(2024, 3, 1), QDate(2024, 3, 15),
         "March 01 - 15, 2024"},
        {QDate(2024, 3, 20), DtrReportMode::SecondQuincena, QDate(2024, 3, 16), QDate(2024, 3, 31),
         "March 16 - 31, 2024"},
        {QDate(2024, 2, 1), DtrReportMode::SecondQuincena, QDate(2024, 2, 16), QDate(2024, 2, 29),
         "February 16 - 29, 2024"},
        {QDate(2023, 2, 1), DtrReportMode::Monthly, QDate(2023, 2, 1), QDate(2023, 2, 28),
         "February 01 - 28, 2023"},
        {QDate(2024, 9, 1), DtrReportMode::Monthly, QDate(2024, 9, 1), QDate(2024, 9, 30),
         "September 01 - 30, 2024"},
    };
    // monthFirst and monthLast span the whole month in every mode; for the second half of February
    // 2024 they run from the 1st to the 29th.
    for (const Case& c : cases) {
        const DtrPeriod p = DtrPeriod::of(c.month, c.mode);
        EXPECT_EQ(p.first, c.first) << c.text.toStdString();
        EXPECT_EQ(p.last, c.last) << c.text.toStdString();
        EXPECT_EQ(p.text(), c.text);
        EXPECT_EQ(p.monthFirst.day(), 1);
        EXPECT_EQ(p.monthLast, QDate(c.month.year(), c.month.month(), c.month.daysInMonth()));
    }
}

TEST(DtrPeriod, CommandLineWordsForModes) {
    // Words match regardless of case, and "quincena" may be left out; "third" and index -1 give no
    // mode.
    EXPECT_EQ(parseDtrReportMode("monthly"), DtrReportMode::Monthly);
    EXPECT_EQ(parseDtrReportMode("First"), DtrReportMode::FirstQuincena);
    EXPECT_EQ(parseDtrReportMode("second quincena"), DtrReportMode::SecondQuincena);
    EXPECT_FALSE(parseDtrReportMode("third"));
    EXPECT_EQ(dtrReportModeNames(), QStringList({"Monthly", "First Quincena", "Second Quincena"}));
    EXPECT_EQ(dtrReportModeAt(1), DtrReportMode::FirstQuincena);
    EXPECT_FALSE(dtrReportModeAt(-1));
}

} // namespace
