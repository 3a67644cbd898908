/*
 * Opens the DTR frame over the attendance and payroll test databases and follows a clerk through
 * its payroll group for April 2024. A worker is picked by searching the name, then the group's
 * connect (sButton6), compute (sSpeedButton1) and Save (sButton5) are used in turn. state() and
 * values() turn the group's period, buttons and figures into strings, so each step is compared
 * whole, next to the payroll lines and locked days the fixture reads. The layout is checked too,
 * at the frame's minimum size and at a larger scale.
 */
#include "PayrollFixture.h"

#include "IniFile.h"
#include "data/Session.h"
#include "dtr/DataTodtrFrame.h"
#include "dtr/PayrollGroup.h"
#include "fixtures/LayoutChecks.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/WidgetActions.h"
#include "shell/ScreenScale.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace orv;
using namespace orv::test;

namespace {

// The clerk's road through "JO PAYROLL" in the DTR frame, April 2024.
class PayrollGroupTest : public PayrollFixture {
protected:
    void SetUp() override {
        PayrollFixture::SetUp();
        ConnectionSettings settings = database().settings();
        settings.payrollDatabase = payrollDatabase().name();
        db().configure(settings); // the frame's payroll connection goes to the test's payroll database
        m_ini = std::make_unique<IniFile>(m_dir.filePath("System_Control.ini"));
        // The context carries m_scale, so a scale set before openFrame applies to the frame it
        // opens.
        m_context = std::make_unique<FrameContext>(FrameContext{db(), m_session, *m_ini, m_scale});
    }
    void TearDown() override {
        // The frame goes before the scale is put back to automatic and before the databases are
        // dropped.
        m_frame.reset();
        m_scale.setAuto();
        PayrollFixture::TearDown();
    }
    // A worker who punched in April (the search finds who punched in the month).
    void addPunchingWorker(int employeeid) {
        addWorker(employeeid, "2024-04");
        // The punch id is the employee id less 1000, the number addWorker gives the person.
        addPunch(db(), employeeid - 1000, "2024-04-01 08:00:00", "check-in");
    }
    TDataTodtr_Frames& openFrame() {
        m_frame = std::make_unique<TDataTodtr_Frames>(*m_context, nullptr);
        m_frame->resize(980, 700);
        m_frame->show();
        // AfterCreation runs once the frame is shown; the wait, up to ten seconds, is for the year
        // combo box that pickWorker uses next. A failed wait is reported, yet the frame is still
        // returned.
        m_frame->AfterCreation();
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_frame->sComboBox2->count() > 0; }, 10000));
        return *m_frame;
    }
    // Year, month, a search for the worker's name with Return, then a double click on the first
    // result. The ASSERTs end only this helper, not the calling test.
    void pickWorker(TDataTodtr_Frames& f, int employeeid) {
        pick(f.sComboBox2, "2024");
        pick(f.sComboBox1, "April");
        f.sEdit1->setText(QStringLiteral("Worker%1").arg(employeeid));
        QTest::keyClick(f.sEdit1, Qt::Key_Return);
        ASSERT_TRUE(f.sDBGrid1->isVisible());
        const QModelIndex cell = f.sDBGrid1->model()->index(0, 0);
        Q_EMIT f.sDBGrid1->doubleClicked(cell);
        ASSERT_TRUE(f.employeePicked());
    }
    void waitIdle(TDataTodtr_Frames& f) {
        // Waits up to ten seconds for the frame's generation to end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.generating(); }, 10000));
    }
    // What the group shows: period, connect, compute, Save, and the values.
    static QString state(const PayrollGroup& g) {
        // E.g. "Monthly (fixed) | - | - | -": the period, marked fixed while its combo box is
        // disabled, then each button's word, or "-" when it is disabled.
        return QStringList({g.sComboBox3->currentText() + (g.sComboBox3->isEnabled() ? "" : " (fixed)"),
                            g.sButton6->isEnabled() ? "connect" : "-",
                            g.sSpeedButton1->isEnabled() ? "compute" : "-",
                            g.sButton5->isEnabled() ? "save" : "-"})
            .join(" | ");
    }
    static QStringList values(const PayrollGroup& g) {
        // In order: monthly rate, day rate, working days, absence, tardiness, gross, tax as typed,
        // total deductions, net.
        return {g.sLabel10->text(), g.sLabel11->text(), g.sEdit7->text(),
                g.sLabel12->text(), g.sLabel13->text(), g.sLabel14->text(),
                g.sEdit6->text(),   g.sLabel15->text(), g.sLabel16->text()};
    }

    QTemporaryDir m_dir;
    std::unique_ptr<IniFile> m_ini;
    Session m_session;
    ScreenScale m_scale;
    std::unique_ptr<FrameContext> m_context;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<TDataTodtr_Frames> m_frame;
};

TEST_F(PayrollGroupTest, AClerkPostsTheFirstHalfThenTheSecond) {
    addPunchingWorker(1001);
    setDay(1001, "2024-04-03", "absents = 1, display_dtr = 'Absent'");
    setDay(1001, "2024-04-10", "add_tardy = 30");
    TDataTodtr_Frames& f = openFrame();
    PayrollGroup& g = *f.payrollGroup;
    EXPECT_EQ(g.parentWidget(), static_cast<QWidget*>(f.sGroupBox1));
    EXPECT_EQ(state(g), "Monthly (fixed) | - | - | -"); // nobody picked yet

    pickWorker(f, 1001);
    // A pick offers the whole month and enables connect and compute; Save waits for connect.
    EXPECT_EQ(state(g), "Monthly | connect | compute | -");
    pick(g.sComboBox3, "First Quincena");
    EXPECT_EQ(g.sEdit7->text(), "22");
    g.sButton6->click();
    EXPECT_TRUE(m_dialogs.texts().isEmpty()) << m_dialogs.texts().join("; ").toStdString();
    // Connect fixes the period, disables itself, enables Save and makes one open payroll line.
    EXPECT_EQ(state(g), "First Quincena (fixed) | - | compute | save");
    // Gross 6,818.18 is the half's 7,500.00 less one absent day, with no tardiness counted yet;
    // net 6,068.18 is the gross less 750 of tax.
    EXPECT_EQ(values(g), QStringList({"15,000.00", "681.82", "22", "1 = 681.82", "0 = 0.00", "6,818.18",
                                      "750", "750.00", "6,068.18"}));
    EXPECT_EQ(lines(1001).size(), 1);
    expectNothingCut(*f.sGroupBox1);

    // The minutes added by hand count once the month is generated again.
    f.sButton1Click();
    waitIdle(f);
    // 100 of Pag-ibig, taken with Return: deductions 850.00, and net 5,925.57 from the new gross
    // of 6,775.57.
    QTest::keyClicks(g.sEdit3, "100");
    QTest::keyClick(g.sEdit3, Qt::Key_Return);
    EXPECT_EQ(values(g).mid(3),
              QStringList({"1 = 681.82", "30 = 42.61", "6,775.57", "750", "850.00", "5,925.57"}));

    // Save posts the period and locks its days; both are checked once the frame is idle.
    g.sButton5->click();
    EXPECT_TRUE(m_dialogs.texts().isEmpty()) << m_dialogs.texts().join("; ").toStdString();
    waitIdle(f);
    EXPECT_EQ(payroll().query("SELECT net_pay::text AS n FROM dtr_payroll").text(0, "n"), "5925.57");
    EXPECT_EQ(lockedDays(1001), "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
    // The group offers what is left: the second half.
    EXPECT_EQ(state(g), "Second Quincena (fixed) | connect | compute | -");
    // After posting, the figures go back to placeholders, the tax to 0 and the working days to
    // empty.
    EXPECT_EQ(values(g), QStringList({"________", "________", "", "________", "________", "________", "0",
                                      "________", "________"}));
    EXPECT_EQ(g.sEdit3->text(), "0");

    // Picking the worker again offers the same.
    pickWorker(f, 1001);
    EXPECT_EQ(state(g), "Second Quincena (fixed) | connect | compute | -");
    g.sButton6->click();
    EXPECT_EQ(state(g), "Second Quincena (fixed) | - | compute | save");
    g.sButton5->click();
    waitIdle(f);
    // Both halves posted: the period is fixed and no button is enabled, and a new pick keeps it
    // so.
    EXPECT_EQ(state(g), "Monthly (fixed) | - | - | -");
    EXPECT_EQ(lines(1001).size(), 2);
    pickWorker(f, 1001);
    EXPECT_EQ(state(g), "Monthly (fixed) | - | - | -");
}

TEST_F(PayrollGroupTest, TheGroupIsWholeAtALargerScale) {
    addPunchingWorker(1001);
    // The largest figures the group has to show.
    payroll().execute("UPDATE contract_services SET jo_rate = 123456789.50");
    m_scale.setCustom(144);
    TDataTodtr_Frames& f = openFrame();
    PayrollGroup& g = *f.payrollGroup;
    pickWorker(f, 1001);
    pick(g.sComboBox3, "Second Quincena");
    g.sButton6->click();
    g.sEdit3->setText("12345678.25");
    QTest::keyClick(g.sEdit3, Qt::Key_Return);
    EXPECT_EQ(g.sLabel10->text(), "123,456,789.50");
    // Half of 123,456,789.50 for the second half, with no day taken off.
    EXPECT_EQ(g.sLabel14->text(), "61,728,394.75");
    // Shrunk to its minimum size; processEvents lets the layout settle before the check.
    f.resize(f.minimumSize());
    QApplication::processEvents();
    expectNothingCut(*f.sGroupBox1);
}

TEST_F(PayrollGroupTest, ConnectSaysWhatIsMissingAndWritesNothing) {
    addPunchingWorker(1001);
    payroll().execute("DELETE FROM dtr_final");
    addPerson(db(), 1002, "2", "Worker1002", "Ana"); // punched, month never generated
    addPunch(db(), 2, "2024-04-01 08:00:00", "check-in");
    addFinal(1002, QDate(2024, 4, 1));
    TDataTodtr_Frames& f = openFrame();
    PayrollGroup& g = *f.payrollGroup;

    pickWorker(f, 1001);
    g.sButton6->click();
    EXPECT_EQ(m_dialogs.texts(), QStringList{"Please contact HR OFFICE to generate dtr."});
    EXPECT_EQ(m_dialogs.last().icon, MsgIcon::Information);
    // The refused connect still fixes the period and leaves only compute enabled.
    EXPECT_EQ(state(g), "Monthly (fixed) | - | compute | -");
    g.sSpeedButton1->click(); // nothing to compute
    // With no line connected, compute leaves the gross as a placeholder.
    EXPECT_EQ(g.sLabel14->text(), "________");

    m_dialogs.clear();
    pickWorker(f, 1002);
    g.sButton6->click();
    EXPECT_EQ(m_dialogs.texts(), QStringList{"No working days in this month: generate the DTR first."});
    // For a month never generated, connect stays enabled, unlike the missing register row above.
    EXPECT_EQ(state(g), "Monthly | connect | compute | -");
    EXPECT_EQ(payroll().query("SELECT count(*) AS n FROM dtr_payroll").toInt(0, "n"), 0);
}

TEST_F(PayrollGroupTest, TheDeductionEditsTakeAmountsOnly) {
    addPunchingWorker(1001);
    TDataTodtr_Frames& f = openFrame();
    PayrollGroup& g = *f.payrollGroup;
    pickWorker(f, 1001);
    g.sButton6->click();
    g.sEdit4->selectAll();
    // Keys 1 a 2 . 5 . 0 - x: the letters, the minus and the second full stop are dropped, leaving
    // "12.50".
    QTest::keyClicks(g.sEdit4, "1a2.5.0-x");
    EXPECT_EQ(g.sEdit4->text(), "12.50");
    g.sEdit4->selectAll();
    QTest::keyClick(g.sEdit4, Qt::Key_Backspace);
    EXPECT_EQ(g.sEdit4->text(), "0"); // an emptied edit shows 0
    g.sEdit5->setText(".");
    QTest::keyClick(g.sEdit5, Qt::Key_Return); // a lone full stop counts as 0
    EXPECT_TRUE(m_dialogs.texts().isEmpty());
    // Total deductions of 1,500.00 are the month's tax alone; the emptied and lone-stop edits
    // count as 0.
    EXPECT_EQ(g.sLabel15->text(), "1,500.00");

    // A figure the database cannot take is refused before anything is written.
    g.sEdit3->setText("9999999999999");
    QTest::keyClick(g.sEdit3, Qt::Key_Return);
    EXPECT_EQ(m_dialogs.texts(),
              QStringList{"Pag-ibig is too large for the payroll database (at most 999,999,999,999.99)."});
    g.sButton5->click();
    // The refused figure also stops Save: the line stays open, its duplicate_id still -1.
    EXPECT_EQ(lines(1001).front().section('|', 1, 1), "-1");

    // An edit changed after the compute is computed and shown before a Save posts it.
    m_dialogs.clear();
    g.sEdit3->setText("200");
    g.sButton5->click();
    EXPECT_EQ(
        m_dialogs.texts(),
        QStringList{
            "The figures changed since they were computed and are shown again: check them and press Save."});
    // Shown again with 200 of Pag-ibig: 1,500.00 + 200.00.
    EXPECT_EQ(g.sLabel15->text(), "1,700.00");
    EXPECT_EQ(lines(1001).front().section('|', 1, 1), "-1");
    g.sButton5->click();
    waitIdle(f);
    EXPECT_EQ(payroll().query("SELECT pag_ibig::text AS p FROM dtr_payroll").text(0, "p"), "200.00");
}

} // namespace
