/*
 * Drives the DTR frame through QTest key and mouse events and direct button clicks against a
 * seeded database. It checks what the grids show, which controls are enabled, the rows written to
 * data_dtr and audit_log, and the message texts that ScriptedDialogs records. SetUp seeds the
 * clerk user, five people and their punches. openFrame builds and shows the frame, then waits for
 * the year list. The helpers must run in order: year, then month, then search and pick an
 * employee, then generate and wait for generationFinished, before clickDay and shown can find day
 * rows. TearDown destroys the frame before the database fixture's own teardown.
 */
#include "DtrTestData.h"

#include "IniFile.h"
#include "data/Session.h"
#include "dtr/CheckinoutForm.h"
#include "dtr/DataTodtrFrame.h"
#include "dtr/HolidayForm.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/TestDatabase.h"
#include "fixtures/WidgetActions.h"
#include "shell/MainForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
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

class DtrFrameTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // The ini file lives in the temporary directory, so each test starts without saved
        // settings.
        m_ini = std::make_unique<IniFile>(m_dir.filePath("System_Control.ini"));
        // User id 3 matches the end_user row inserted below, so audit rows carry end_userid 3.
        m_session.userid = "3";
        // The context holds db, the session and the ini file, so it must outlive the frame.
        // TearDown releases the frame first.
        m_context = std::make_unique<FrameContext>(FrameContext{db(), m_session, *m_ini});
        database().exec("INSERT INTO end_user (end_userid, usernames) VALUES (3, 'clerk')");
        // The middle name gives the initial "R.", and the second person's suffix is "Jr.".
        addPerson(db(), 1001, "1", "Santos", "Juan", "Reyes");
        addPerson(db(), 1002, "2", "Sanchez", "Ana", {}, "Jr.");
        addPerson(db(), 1003, "3", "Garcia", "Pedro");
        addPerson(db(), 1004, "4", "Lopez", "Sandra");
        addPerson(db(), 1005, "5", "Sanders", "Mia"); // punches only in April
        // The 08:10 check-ins on Monday 4 March give 10 minutes of tardiness.
        for (int bio : {1, 2, 3, 4})
            addPunch(db(), bio, "2024-03-04 08:10:00", "check-in");
        addPunch(db(), 1, "2024-03-05 08:00:00", "check-in");
        // This second check-in shows as the afternoon arrival until the relabel test turns it into
        // a check-out.
        addPunch(db(), 1, "2024-03-05 11:50:00", "check-in"); // should have been a check-out
        addPunch(db(), 5, "2024-04-02 08:00:00", "check-in");
        // The June 2023 punch adds 2023 to the year list, which then holds 2023 and 2024.
        addPunch(db(), 1, "2023-06-01 08:00:00", "check-in");
    }
    void TearDown() override {
        m_frame.reset();
        DatabaseTest::TearDown();
    }

    TDataTodtr_Frames& openFrame() {
        m_frame = std::make_unique<TDataTodtr_Frames>(*m_context, nullptr);
        m_frame->resize(980, 700);
        m_frame->show();
        m_frame->AfterCreation();
        // The year list fills in the background, so this waits up to 10 seconds before a test
        // picks a year.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_frame->sComboBox2->count() > 0; }, 10000));
        return *m_frame;
    }
    // Year, month, search "san", pick the row of lname.
    void pickEmployee(TDataTodtr_Frames& f, const QString& lname) {
        pick(f.sComboBox2, "2024");
        pick(f.sComboBox1, "March");
        f.sEdit1->clear();
        QTest::keyClicks(f.sEdit1, "san");
        QTest::keyClick(f.sEdit1, Qt::Key_Return);
        // An ASSERT or FAIL in this void helper leaves only the helper, and the test goes on with
        // its own checks.
        ASSERT_TRUE(f.sDBGrid1->isVisible());
        const QueryModel& found = f.searchRows();
        for (int row = 0; row < found.rowCount(); ++row)
            if (found.text(row, "lname") == lname) {
                const QModelIndex cell = found.index(row, found.result().columnIndex("lname"));
                f.sDBGrid1->setCurrentIndex(cell);
                // Emitting the signal stands in for a double click on the chosen row.
                Q_EMIT f.sDBGrid1->doubleClicked(cell); // what a double click on the row sends
                return;
            }
        FAIL() << "no search row for " << lname.toStdString();
    }
    void generate(TDataTodtr_Frames& f) {
        // The spy is made before the click so a fast generation cannot finish unseen.
        QSignalSpy done(&f, &TDataTodtr_Frames::generationFinished);
        f.sButton1->click();
        ASSERT_TRUE(done.wait(10000));
    }
    // Clicks the day grid's row of a day ("2024-03-06").
    void clickDay(TDataTodtr_Frames& f, const QString& day) {
        const QueryModel& days = m_frame->dayRows();
        for (int row = 0; row < days.rowCount(); ++row)
            if (days.text(row, "dates") == day) {
                const QModelIndex cell = days.index(row, 0);
                f.sDBGrid2->scrollTo(cell);
                // scrollTo runs first so the cell's visual rectangle lies on screen when it is
                // clicked.
                QTest::mouseClick(f.sDBGrid2->viewport(), Qt::LeftButton, {},
                                  f.sDBGrid2->visualRect(cell).center());
                ASSERT_EQ(f.currentDay().toString("yyyy-MM-dd"), day);
                return;
            }
        FAIL() << "no day row " << day.toStdString();
    }
    // Returns "<no row>" for a missing day, so a failed check shows plainly that the row was
    // absent.
    QString shown(const QString& day, const char* column) {
        const QueryModel& days = m_frame->dayRows();
        for (int row = 0; row < days.rowCount(); ++row)
            if (days.text(row, "dates") == day)
                return days.text(row, column);
        return "<no row>";
    }
    // Waits for a generation started by an adjustment.
    void waitIdle(TDataTodtr_Frames& f) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.generating(); }, 10000));
    }

    QTemporaryDir m_dir;
    std::unique_ptr<IniFile> m_ini;
    Session m_session;
    std::unique_ptr<FrameContext> m_context;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<TDataTodtr_Frames> m_frame;
};

TEST_F(DtrFrameTest, PickYearMonthSearchPickGenerateShowsTheMonth) {
    TDataTodtr_Frames& f = openFrame();
    // The two years come from the 2023 and 2024 punches.
    EXPECT_EQ(f.sComboBox2->count(), 2); // 2023, 2024
    EXPECT_FALSE(f.sButton1->isEnabled());
    EXPECT_EQ(f.sDBGrid2->model()->rowCount(), 0);
    EXPECT_EQ(f.sSpeedButton2->text(), "DTR Preview");
    EXPECT_EQ(f.sComboBox4->currentText(), "Monthly");

    pick(f.sComboBox2, "2024");
    EXPECT_EQ(f.sComboBox1->count(), 12);
    pick(f.sComboBox1, "March");
    // Picking a month sets the first and last date and the two-digit month number.
    EXPECT_EQ(f.dates(), "2024-03-01");
    EXPECT_EQ(f.last_day(), "2024-03-31");
    EXPECT_EQ(f.months(), "03");
    QTest::keyClicks(f.sEdit1, "san");
    QTest::keyClick(f.sEdit1, Qt::Key_Return);
    EXPECT_TRUE(f.sDBGrid1->isVisible());
    QStringList names;
    for (int row = 0; row < f.searchRows().rowCount(); ++row)
        names << f.searchRows().text(row, "lname");
    names.sort();
    // "san" matches the start of a last or first name, so Lopez matches through Sandra. Garcia
    // matches neither, and Sanders has punches only in April.
    EXPECT_EQ(names, (QStringList{"Lopez", "Sanchez", "Santos"})); // not Garcia, not April's Sanders

    pickEmployee(f, "Santos");
    EXPECT_FALSE(f.sDBGrid1->isVisible());
    EXPECT_TRUE(f.sEdit1->text().isEmpty());
    // Without a suffix the name ends at the initial.
    EXPECT_EQ(f.sLabel1->text(), "Santos, Juan R."); // no stray blank
    EXPECT_EQ(f.empids(), "1001");
    EXPECT_EQ(f.bioids(), "1");
    EXPECT_TRUE(f.sButton1->isEnabled());

    generate(f);
    EXPECT_EQ(f.sDBGrid2->model()->rowCount(), 31);
    EXPECT_EQ(shown("2024-03-04", "AM-IN"), "08:10:00 AM");
    EXPECT_EQ(shown("2024-03-04", "TARDY"), "10");
    EXPECT_EQ(shown("2024-03-02", "WEEKEND"), "Saturday");
    // The 11:50 punch is stored as a check-in, so it shows as an afternoon arrival.
    EXPECT_EQ(shown("2024-03-05", "PM-IN"), "11:50:00 AM");
    EXPECT_TRUE(f.sButton1->isEnabled());
    EXPECT_TRUE(f.sDBGrid2->isEnabled());
    EXPECT_TRUE(f.sDBGrid2->isColumnHidden(f.dayRows().result().columnIndex("dates")));

    // Another month: the employee must be picked again.
    pick(f.sComboBox1, "April");
    // Changing the month clears the chosen employee and the day grid.
    EXPECT_EQ(f.sLabel1->text(), "___");
    EXPECT_FALSE(f.sButton1->isEnabled());
    EXPECT_EQ(f.sDBGrid2->model()->rowCount(), 0);
    EXPECT_TRUE(m_dialogs.shown().empty());
}

TEST_F(DtrFrameTest, AdjustmentsBeforeAnEmployeeIsPickedSaySo) {
    TDataTodtr_Frames& f = openFrame();
    // Before a year: the month list is empty and a search says so.
    QTest::keyClicks(f.sEdit1, "san");
    QTest::keyClick(f.sEdit1, Qt::Key_Return);
    EXPECT_FALSE(f.sDBGrid1->isVisible());
    // Before a year is picked, the search is refused with a message and the result list stays
    // hidden.
    ASSERT_EQ(m_dialogs.texts(), QStringList{"Please select a year and a month first."});
    m_dialogs.clear();
    f.sButton2->click();
    f.sButton4->click();
    f.sSpeedButton3->click();
    // The edit box and its button are enabled by hand so the added-minutes handler is reached and
    // refuses too.
    f.sEdit2->setEnabled(true);
    f.sButton3->setEnabled(true);
    f.sEdit2->setText("5");
    f.sButton3->click();
    // Absent, day off, save and added minutes each give the same refusal.
    EXPECT_EQ(m_dialogs.texts(), QStringList(4, "Please select an employee first."));
    EXPECT_EQ(m_dialogs.last().icon, MsgIcon::Information);
    EXPECT_EQ(db().query("SELECT count(*) AS n FROM data_dtr").toInt(0, "n"), 0);
}

TEST_F(DtrFrameTest, AbsentOffAndAddedMinutesRegenerateTheMonth) {
    TDataTodtr_Frames& f = openFrame();
    pickEmployee(f, "Santos");
    generate(f);

    clickDay(f, "2024-03-06");          // a plain Wednesday
    // A day with no times enables the added-minutes box.
    EXPECT_TRUE(f.sEdit2->isEnabled()); // no times at all
    f.sButton2->click();
    waitIdle(f);
    EXPECT_EQ(shown("2024-03-06", "WEEKEND"), "Absent");
    EXPECT_TRUE(f.sButton2->isEnabled());
    // The day-off request is refused while the day shows Absent, and the grid stays unchanged.
    f.sButton4->click(); // a day showing "Absent" cannot be made a day off
    waitIdle(f);
    EXPECT_EQ(shown("2024-03-06", "WEEKEND"), "Absent");
    // A second press of Absent removes the mark.
    f.sButton2->click();
    waitIdle(f);
    EXPECT_EQ(shown("2024-03-06", "WEEKEND"), "");

    clickDay(f, "2024-03-02"); // Saturday: no minutes, no marks
    EXPECT_FALSE(f.sEdit2->isEnabled());
    EXPECT_TRUE(f.sEdit2->toolTip().contains("\"Saturday\"")) << f.sEdit2->toolTip().toStdString();
    f.sButton2->click();
    waitIdle(f);
    EXPECT_EQ(shown("2024-03-02", "WEEKEND"), "Saturday");

    clickDay(f, "2024-03-04"); // only a morning arrival: minutes can be added
    EXPECT_TRUE(f.sEdit2->isEnabled());
    EXPECT_TRUE(f.sButton3->isEnabled());
    EXPECT_EQ(f.punchRows().rowCount(), 1);
    QTest::keyClicks(f.sEdit2, "a-1.5x");
    // The box keeps only digits: "a-1.5x" becomes "15".
    EXPECT_EQ(f.sEdit2->text(), "15");
    f.sButton3->click();
    EXPECT_FALSE(f.sEdit2->isEnabled());
    EXPECT_TRUE(f.sEdit2->text().isEmpty());
    waitIdle(f);
    // 10 minutes from the 08:10 arrival plus 15 added gives 25.
    EXPECT_EQ(shown("2024-03-04", "TARDY"), "25");
    EXPECT_TRUE(f.sEdit2->isEnabled()); // the current day still misses times
    f.sButton2->click();                // a day with a time cannot be marked absent
    waitIdle(f);
    EXPECT_EQ(shown("2024-03-04", "WEEKEND"), "");

    // A posted day: no punches, no minutes, no marks.
    database().exec("UPDATE data_dtr SET att_lock = 1 WHERE att_dates = '2024-03-07'");
    generate(f);
    clickDay(f, "2024-03-07");
    EXPECT_EQ(f.punchRows().rowCount(), 0);
    EXPECT_FALSE(f.sEdit2->isEnabled());
    EXPECT_EQ(f.sEdit2->toolTip(), "This day was posted to payroll and can no longer be changed.");
    f.sButton4->click();
    waitIdle(f);
    EXPECT_EQ(shown("2024-03-07", "WEEKEND"), "");
    // Row 6 is the seventh day, 7 March, and a posted day is drawn grey.
    EXPECT_EQ(f.sDBGrid2->model()->data(f.sDBGrid2->model()->index(6, 0), Qt::BackgroundRole).value<QColor>(),
              QColor(200, 200, 200));

    const QueryResult trail =
        db().query("SELECT action, old_value, new_value, end_userid FROM audit_log ORDER BY "
                   "audit_logid");
    // The three audit rows are absent on, absent off and the added 15 minutes. Every refused
    // action left no audit row.
    ASSERT_EQ(trail.rowCount(), 3);
    EXPECT_EQ(trail.text(0, "action"), "absent");
    EXPECT_EQ(trail.text(2, "action"), "add tardy");
    EXPECT_EQ(trail.text(2, "new_value"), "15");
    EXPECT_EQ(trail.text(2, "end_userid"), "3");
    // Each refused mark said why, in an information box without a caption.
    EXPECT_EQ(
        m_dialogs.texts(),
        (QStringList{"This day is marked absent. Press \"Absent\" to remove that mark before marking it as a "
                     "day off.",
                     "A day showing \"Saturday\" cannot be marked absent.",
                     "Only a day without any time can be marked absent.",
                     "This day was posted to payroll and can no longer be changed."}));
    for (const auto& box : m_dialogs.shown()) {
        EXPECT_EQ(box.icon, MsgIcon::Information);
        EXPECT_EQ(box.caption, "");
    }
}

TEST_F(DtrFrameTest, TheKeyboardPicksAndReviewsAsTheMouseDoes) {
    TDataTodtr_Frames& f = openFrame();
    pick(f.sComboBox2, "2024");
    pick(f.sComboBox1, "March");
    // A search without a match says so; the result list stays hidden.
    QTest::keyClicks(f.sEdit1, "xyz");
    QTest::keyClick(f.sEdit1, Qt::Key_Return);
    EXPECT_FALSE(f.sDBGrid1->isVisible());
    // The failed search names the text and the month.
    EXPECT_EQ(
        m_dialogs.texts(),
        QStringList{"No employee whose last or first name begins with \"xyz\" has punches in March 2024."});

    // Results have titles; the first row is current, Down and Enter pick.
    f.sEdit1->clear();
    QTest::keyClicks(f.sEdit1, "sant");
    QTest::keyClick(f.sEdit1, Qt::Key_Return);
    ASSERT_TRUE(f.sDBGrid1->isVisible());
    const QAbstractItemModel* found = f.sDBGrid1->model();
    // Only Santos begins with "sant", so the list holds one row, which is current, and Enter picks
    // it.
    const int lname = f.searchRows().result().columnIndex("lname");
    EXPECT_EQ(found->headerData(lname, Qt::Horizontal).toString(), "LAST NAME");
    EXPECT_FALSE(f.sDBGrid1->horizontalHeader()->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), f.sDBGrid1);
    QTest::keyClick(f.sDBGrid1, Qt::Key_Return);
    EXPECT_FALSE(f.sDBGrid1->isVisible());
    EXPECT_EQ(f.empids(), "1001");
    generate(f);

    // Arrow keys move the current day; the punch list and the add-tardy box follow.
    clickDay(f, "2024-03-03"); // Sunday: no punches, no minutes
    EXPECT_EQ(f.punchRows().rowCount(), 0);
    EXPECT_FALSE(f.sEdit2->isEnabled());
    f.sDBGrid2->setFocus();
    QTest::keyClick(f.sDBGrid2, Qt::Key_Down); // Monday the 4th: a morning arrival
    EXPECT_EQ(f.currentDay(), QDate(2024, 3, 4));
    EXPECT_EQ(f.punchRows().rowCount(), 1);
    EXPECT_TRUE(f.sEdit2->isEnabled());
    QTest::keyClick(f.sDBGrid2, Qt::Key_Down); // the 5th: two punches
    EXPECT_EQ(f.punchRows().rowCount(), 2);
    EXPECT_EQ(f.punchRows().text(1, "checks"), "11:50:00 am");
    QTest::keyClick(f.sDBGrid2, Qt::Key_Up);
    EXPECT_EQ(f.punchRows().rowCount(), 1);
    // The failed search was the only message in this test.
    EXPECT_EQ(m_dialogs.shown().size(), 1u);
}

TEST_F(DtrFrameTest, ALongNameIsCutShortWithTheWholeNameInItsToolTip) {
    addPerson(db(), 1009, "9", "Dela Cruz-Villanueva", "Maria Concepcion", "Santos", "Jr.");
    addPunch(db(), 9, "2024-03-04 08:00:00", "check-in");
    TDataTodtr_Frames& f = openFrame();
    // At the minimum size the label is too narrow for the long name.
    f.resize(f.minimumSize());
    pick(f.sComboBox2, "2024");
    pick(f.sComboBox1, "March");
    QTest::keyClicks(f.sEdit1, "dela");
    QTest::keyClick(f.sEdit1, Qt::Key_Return);
    QTest::keyClick(f.sDBGrid1, Qt::Key_Return);
    QApplication::processEvents();
    const QString full = "Dela Cruz-Villanueva, Maria Concepcion S. Jr.";
    // fullText keeps the whole name while text holds the shortened one that fits the label.
    EXPECT_EQ(f.sLabel1->fullText(), full);
    EXPECT_NE(f.sLabel1->text(), full);
    EXPECT_TRUE(f.sLabel1->text().startsWith("Dela Cruz-Villanueva"));
    EXPECT_LE(f.sLabel1->fontMetrics().horizontalAdvance(f.sLabel1->text()),
              f.sLabel1->contentsRect().width());
    EXPECT_EQ(f.sLabel1->toolTip(), full);
    // A short name shows whole, without a tool tip.
    pick(f.sComboBox1, "March");
    QTest::keyClicks(f.sEdit1, "santos");
    QTest::keyClick(f.sEdit1, Qt::Key_Return);
    QTest::keyClick(f.sDBGrid1, Qt::Key_Return);
    EXPECT_EQ(f.sLabel1->text(), "Santos, Juan R.");
    // A name that fits whole has no tool tip.
    EXPECT_EQ(f.sLabel1->toolTip(), "");
}

TEST_F(DtrFrameTest, ARequestWhileAGenerationRunsRunsOnceAfterIt) {
    TDataTodtr_Frames& f = openFrame();
    pickEmployee(f, "Santos");
    QSignalSpy done(&f, &TDataTodtr_Frames::generationFinished);
    db().resetRoundTrips();
    // The slot is called directly so the second and third requests arrive while the first
    // generation still runs.
    f.sButton1Click();
    EXPECT_TRUE(f.generating());
    EXPECT_FALSE(f.sButton1->isEnabled());
    EXPECT_FALSE(f.sDBGrid2->isEnabled());
    f.sButton1Click(); // while it runs: queued
    f.sButton1Click(); // still only one re-run
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(done.count(), 1);
    // 3 round trips per generation and 1 to reload the day list show that the two extra requests
    // ran only one more generation.
    EXPECT_EQ(db().roundTrips(), 3 + 3 + 1); // two generations, then one refresh of the day list
    EXPECT_FALSE(f.generating());
    EXPECT_TRUE(f.sButton1->isEnabled());
    // The short wait checks that no later generationFinished follows.
    QTest::qWait(100);
    EXPECT_EQ(done.count(), 1);
}

TEST_F(DtrFrameTest, RelabellingAPunchRefillsTheDay) {
    TDataTodtr_Frames& f = openFrame();
    pickEmployee(f, "Santos");
    generate(f);
    clickDay(f, "2024-03-05");
    const QueryModel& punches = f.punchRows();
    ASSERT_EQ(punches.rowCount(), 2);
    const QModelIndex second = punches.index(1, punches.result().columnIndex("checks"));
    QTest::mouseClick(f.sDBGrid3->viewport(), Qt::LeftButton, {}, f.sDBGrid3->visualRect(second).center());
    Tcheckinout_forms* popup = f.checkinout_forms;
    ASSERT_TRUE(popup->isVisible());
    // The popup disables the label that the punch already has.
    EXPECT_FALSE(popup->sSpeedButton1->isEnabled()); // it is a check-in already
    EXPECT_TRUE(popup->sSpeedButton2->isEnabled());
    EXPECT_EQ(popup->dates, "2024-03-05");
    QSignalSpy done(&f, &TDataTodtr_Frames::generationFinished);
    popup->sSpeedButton2->click();
    // Choosing the new label closes the popup and starts a generation.
    EXPECT_FALSE(popup->isVisible());
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(shown("2024-03-05", "AM-IN"), "08:00:00 AM");
    // Relabelled as a check-out, the 11:50 punch moves to the morning departure and leaves the
    // afternoon arrival empty.
    EXPECT_EQ(shown("2024-03-05", "AM-OUT"), "11:50:00 AM");
    EXPECT_EQ(shown("2024-03-05", "PM-IN"), "");
    EXPECT_EQ(db().query("SELECT action FROM audit_log").text(0, "action"), "punch re-label");
}

TEST_F(DtrFrameTest, VerifierIsShownAndSaved) {
    TDataTodtr_Frames& f = openFrame();
    // The update comes after the frame opens but before the pick, so picking the employee reads
    // the new name.
    database().exec("UPDATE bioemp_profile SET hfullname = 'ROBERTO M. VILLANUEVA' WHERE employeeid = 1001");
    pickEmployee(f, "Santos");
    EXPECT_EQ(f.sEdit8->text(), "ROBERTO M. VILLANUEVA");
    f.sEdit9->setText("Municipal Mayor");
    // This button saves the position into hposition and stays enabled afterwards.
    f.sSpeedButton3->click();
    EXPECT_TRUE(f.sSpeedButton3->isEnabled());
    EXPECT_EQ(db().query("SELECT hposition FROM bioemp_profile WHERE employeeid = 1001").text(0, "hposition"),
              "Municipal Mayor");
}

TEST_F(DtrFrameTest, MainWindowOpensTheFrameAndTheHolidays) {
    TMainForm window(*m_context);
    window.revealRibbon();
    window.sSpeedButton6->click();
    EXPECT_NE(qobject_cast<TDataTodtr_Frames*>(window.currentFrame()), nullptr);
    // The year list loads in the background, so the wait lets it arrive before the next click.
    QTest::qWait(200); // the year list arrives in the background
    window.sSpeedButton8->click();
    // ScriptedDialogs records each modal it is asked to show by class name instead of opening it.
    EXPECT_EQ(m_dialogs.modalsShown(), QStringList{"orv::THoliday_forms"});
}

} // namespace
