// The printed DTR as a reader of the PDF sees it (poppler's pdftotext).
#include "PdfText.h"
#include "ReportFixture.h"

#include "data/Errors.h"
#include "dtr/report/DtrReportLoader.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace orv;
using namespace orv::test;

namespace {

const QDate April(2024, 4, 1); // 30 days; the 1st is a Monday, the 6th a Saturday

// Day numbers ("1." ..) that start the lines of a copy, in order.
std::vector<int> dayNumbers(const QStringList& lines) {
    // One or two digits, a dot, then a blank or the end of the line: "10. 7:55 am" gives 10, while
    // a time like "8:05" does not match.
    static const QRegularExpression number(QStringLiteral("^(\\d{1,2})\\.(\\s|$)"));
    std::vector<int> out;
    for (const QString& l : lines) {
        const auto m = number.match(l);
        if (m.hasMatch())
            out.push_back(m.captured(1).toInt());
    }
    return out;
}

// pdftotext keeps the layout by columns of characters, which loses the
// narrow spaces of the 6-point closing line; compare without blanks.
QString squeezed(QString s) {
    // Only spaces and tabs are removed; line breaks stay, so a closing line cannot run into the
    // next line.
    return s.remove(QRegularExpression("[ \t]"));
}
// Twenty-three "x-" pairs and a final "x": 47 characters, which is how the squeezed closing line
// reads.
const QString ClosingLine = QString("x-").repeated(23) + "x";

// Inclusive at both ends: range(16, 30) has 15 numbers.
std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

// The first line starting with start, or an empty string if none does; "1." finds day 1 and not
// day 10.
QString lineOf(const QStringList& lines, const QString& start) {
    for (const QString& l : lines) {
        if (l.startsWith(start))
            return l;
    }
    return {};
}

// The word nearest to the top of the page among those with this text and in this copy.
std::vector<PdfWord> wordsIn(const std::vector<PdfWord>& words, const QString& text, const QRectF& copy) {
    // Collects every word whose text equals text exactly and whose box centre lies inside the copy
    // rectangle, in the order of the input.
    std::vector<PdfWord> out;
    for (const PdfWord& w : words) {
        if (w.text == text && copy.contains(w.box.center()))
            out.push_back(w);
    }
    return out;
}

class DtrReportPdf : public ReportTest {
protected:
    // One employee with a generated April, then four days changed: later arrivals on the 2nd, an
    // absence on the 3rd, a holiday on the 9th and an afternoon-only day on the 10th.
    void SetUp() override {
        ReportTest::SetUp();
        addEmployee(1001, "Juan", "Reyes", "Santos");
        generateMonth(1001, April);
        setDay(1001, QDate(2024, 4, 2), "att_time1 = '2024-04-02 08:05', att_time3 = '2024-04-02 13:30'");
        setDay(1001, QDate(2024, 4, 3),
               "att_time1 = NULL, att_time2 = NULL, att_time3 = NULL, att_time4 = NULL, absents = 1, "
               "display_dtr = 'Absent'");
        setDay(1001, QDate(2024, 4, 9),
               "att_time1 = NULL, att_time2 = NULL, att_time3 = NULL, att_time4 = NULL, holidays = 1, "
               "display_dtr = 'Regular Holiday'");
        setDay(1001, QDate(2024, 4, 10),
               "att_time1 = NULL, att_time2 = NULL, att_time4 = NULL, "
               "att_time3 = '2024-04-10 13:00'");
    }
};

TEST_F(DtrReportPdf, MonthlyPrintsEveryDayInEachCopyThenTheClosingLine) {
    const DtrReport report = DtrReportLoader::load(db(), "1001", April, DtrReportMode::Monthly);
    const QString pdf = writePdf(report);
    EXPECT_EQ(pdfPageCount(pdf), 1);
    // Each page holds two copies of the form, checked separately through their rectangles.
    for (const QRectF& copy : {leftCopy(), rightCopy()}) {
        SCOPED_TRACE(copy.x() == 0 ? "left copy" : "right copy");
        const QStringList lines = pdfLines(pdf, 1, copy);
        EXPECT_EQ(dayNumbers(lines), range(1, 30));
        // The row of day 30 must be followed directly by the closing line.
        const qsizetype last = lines.indexOf(lineOf(lines, "30."));
        ASSERT_GE(last, 0);
        ASSERT_LT(last + 1, lines.size());
        EXPECT_TRUE(squeezed(lines.at(last + 1)).startsWith("x-x-x-x-x")) << lines.at(last + 1).toStdString();

        // Day 1 keeps the generated default times, and day 2 shows the two arrivals changed in
        // SetUp, with the departures as generated.
        EXPECT_TRUE(
            lineOf(lines, "1.").contains(QRegularExpression("7:55 am\\s+12:01 pm\\s+12:55 pm\\s+5:05 pm")))
            << lineOf(lines, "1.").toStdString();
        EXPECT_TRUE(
            lineOf(lines, "2.").contains(QRegularExpression("8:05 am\\s+12:01 pm\\s+1:30 pm\\s+5:05 pm")))
            << lineOf(lines, "2.").toStdString();
        EXPECT_TRUE(lineOf(lines, "3.").contains("Absent"));
        // The 6th and 7th are a weekend; without punches, the row shows the weekday name.
        EXPECT_TRUE(lineOf(lines, "6.").contains("Saturday"));
        EXPECT_TRUE(lineOf(lines, "7.").contains("Sunday"));
        EXPECT_TRUE(lineOf(lines, "9.").contains("Regular Holiday"));
        EXPECT_EQ(lines.filter("Juan R. Santos").size(), 2); // above "(Name)" and above "Employee"
        EXPECT_TRUE(lines.filter("For the month of").join(' ').contains("April 01 - 30, 2024"));
        // 22 weekdays, less the holiday; the absent day still counts.
        EXPECT_TRUE(
            lines.filter("Regular days").join(' ').contains(QRegularExpression("Regular days\\s+21$")));
        EXPECT_EQ(lines.filter("ROBERTO M. VILLANUEVA").size(), 1);
        EXPECT_EQ(lines.filter("Municipal Mayor").size(), 1);
        EXPECT_EQ(lines.filter("Head of Office").size(), 1);
        EXPECT_EQ(lines.filter("Civil Service Form No. 48").size(), 1);
        EXPECT_EQ(lines.filter("DAILY TIME RECORD").size(), 1);
        EXPECT_EQ(
            lines.filter("I certify on my honor that the above is a true and correct report of the").size(),
            1);
    }
}

TEST_F(DtrReportPdf, TextsStandInTheirColumns) {
    const QString pdf = writePdf(DtrReportLoader::load(db(), "1001", April, DtrReportMode::Monthly));
    // Word boxes are in points; the expected left edges are in micrometres, converted with
    // pointsFromMicrons and compared within one point.
    const auto words = pdfWords(pdf);
    struct Case {
        QString word;
        int left;  // µm, left copy
        int right; // µm, right copy
    };
    // The right copy's edges are the left copy's plus 102290 µm in both columns: 117636 - 15346 =
    // 159440 - 57150 = 102290.
    const Case cases[] = {
        {"Saturday", 15346, 117636}, // a Saturday without punches: in the morning-arrival column
        {"Absent", 15346, 117636},
        {"1:00", 57150, 159440}, // only an afternoon arrival: the morning arrival stays empty
        {"8:05", 15346, 117636},
        {"1:30", 57150, 159440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        for (int copy = 0; copy < 2; ++copy) {
            const auto found = wordsIn(words, c.word, copy == 0 ? leftCopy() : rightCopy());
            ASSERT_FALSE(found.empty());
            for (const PdfWord& w : found)
                EXPECT_NEAR(w.box.left(), pointsFromMicrons(copy == 0 ? c.left : c.right), 1.0);
        }
    }
    // Row 10 (the afternoon-only day) has no word in the morning columns.
    const auto ten = wordsIn(words, "10.", leftCopy());
    ASSERT_EQ(ten.size(), 1u);
    for (const PdfWord& w : words) {
        // A word is on row 10 when its vertical centre is within 2 points of the "10." marker, and
        // in the morning columns when it starts right of the marker and left of the bound given in
        // micrometres.
        if (qAbs(w.box.center().y() - ten.front().box.center().y()) < 2 &&
            w.box.left() > ten.front().box.right() && w.box.left() < pointsFromMicrons(54801))
            ADD_FAILURE() << "unexpected " << w.text.toStdString() << " in the morning columns of day 10";
    }
}

TEST_F(DtrReportPdf, HalfMonthsNumberOnlyTheirDays) {
    struct Case {
        DtrReportMode mode;
        int first, last;
        QString period;
        QString regularDays;
    };
    const Case cases[] = {
        {DtrReportMode::FirstQuincena, 1, 15, "April 01 - 15, 2024", "10"},
        {DtrReportMode::SecondQuincena, 16, 30, "April 16 - 30, 2024", "11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period.toStdString());
        const DtrReport report = DtrReportLoader::load(db(), "1001", April, c.mode);
        ASSERT_EQ(report.rows.size(), 30u); // one row per calendar day, the others blank
        for (int day = 1; day <= 30; ++day) {
            const DtrReportRow& row = report.rows[size_t(day - 1)];
            // Days inside the half-month keep their number; days outside it have neither a number
            // nor any time.
            const bool inside = day >= c.first && day <= c.last;
            EXPECT_EQ(row.days.isEmpty(), !inside) << day;
            if (!inside) {
                EXPECT_TRUE(row.as1.isEmpty() && row.as2.isEmpty() && row.as3.isEmpty() && row.as4.isEmpty())
                    << day;
            }
        }
        // April's first half: 11 weekdays less the 9th gives 10. Second half: the 16th-19th,
        // 22nd-26th and 29th-30th are 11 weekdays, with no holiday.
        EXPECT_EQ(report.regularDays, c.regularDays);
        const QString pdf = writePdf(report);
        const QStringList lines = pdfLines(pdf, 1, rightCopy());
        // Only the rows inside the half are numbered in the PDF, checked here on the right copy.
        EXPECT_EQ(dayNumbers(lines), range(c.first, c.last));
        EXPECT_TRUE(lines.filter("For the month of").join(' ').contains(c.period));
        // The closing line is still printed once per copy, so 2 on the page.
        EXPECT_EQ(squeezed(pdfText(pdf)).count(ClosingLine), 2);
    }
}

TEST_F(DtrReportPdf, NeverGeneratedMonthPrintsEmptyRowsAndNoRegularDays) {
    // May was never generated, yet loading succeeds, with the flag cleared and blank rows instead
    // of an error.
    const DtrReport report = DtrReportLoader::load(db(), "1001", QDate(2024, 5, 1), DtrReportMode::Monthly);
    EXPECT_FALSE(report.generated);
    EXPECT_EQ(report.rows.size(), 31u);
    EXPECT_EQ(report.regularDays, "");
    const QString pdf = writePdf(report);
    const QString text = pdfText(pdf);
    // No day number appears anywhere in the page text.
    EXPECT_FALSE(text.contains(QRegularExpression("(^|\\s)\\d{1,2}\\.(\\s|$)"))) << text.toStdString();
    // In both copies the label is printed with no count after it.
    for (const QRectF& copy : {leftCopy(), rightCopy()})
        EXPECT_TRUE(pdfLines(pdf, 1, copy).filter("Regular days").join(' ').endsWith("Regular days"));
    EXPECT_EQ(squeezed(text).count(ClosingLine), 2);
    EXPECT_TRUE(text.contains("May 01 - 31, 2024"));
}

TEST_F(DtrReportPdf, NamesPrintWithTheMiddleInitialAndTheSuffix) {
    struct Case {
        int id;
        QString first, middle, last, suffix;
        QString printed;
    };
    const Case cases[] = {
        {2001, "Jose", QString(), "Ramos", QString(), "Jose Ramos"},
        {2002, "Rosa", "Roque", "Cruz", QString(), "Rosa R. Cruz"},
        {2003, "Fe", "", "Domingo", "", "Fe Domingo"},                   // empty middle name: no stray ". "
        {2004, "Pedro", QString(), "Garcia", "Jr.", "Pedro Garcia Jr."}, // the suffix apart from the name
    };
    for (const Case& c : cases) {
        // addEmployee takes the id, first, middle and last name, then the suffix, in that order.
        addEmployee(c.id, c.first, c.middle, c.last, c.suffix);
        const DtrReport report =
            DtrReportLoader::load(db(), QString::number(c.id), April, DtrReportMode::Monthly);
        EXPECT_EQ(report.fullName, c.printed);
        const QStringList lines = pdfLines(writePdf(report), 1, leftCopy());
        // An exact whole-line match, twice per copy; an extra "." or space left by an empty middle
        // name would make it fail.
        EXPECT_EQ(lines.filter(QRegularExpression("^" + QRegularExpression::escape(c.printed) + "$")).size(),
                  2)
            << c.printed.toStdString();
    }
}

TEST_F(DtrReportPdf, MissingOrUnknownEmployeeIsAClearError) {
    const auto message = [&](const QString& id, const QDate& month) -> std::string {
        try {
            DtrReportLoader::load(db(), id, month, DtrReportMode::Monthly);
        } catch (const UserError& e) {
            return e.what();
        }
        return "no error";
    };
    // An empty id and an invalid month give the same prompt.
    EXPECT_EQ(message("", April), "Please select an employee first.");
    EXPECT_EQ(message("1001", QDate()), "Please select an employee first.");
    EXPECT_EQ(message("4242", April), "No employee has the id 4242.");
    // An id that is not a whole number gets its own message, quoted back, instead of the
    // unknown-id message.
    EXPECT_EQ(message("12; DROP TABLE data_dtr", April),
              "\"12; DROP TABLE data_dtr\" is not an employee id: an employee id is a whole number.");
}

} // namespace
