// "Batch DTR" of the Report tab: generate an office's month, then preview or
// print it all; cancel between steps.
#include "PdfText.h"
#include "ReportFixture.h"

#include "IniFile.h"
#include "data/Background.h"
#include "data/Session.h"
#include "dtr/report/BatchDtrForm.h"
#include "dtr/report/DtrPreviewDialog.h"
#include "fixtures/LayoutChecks.h"
#include "fixtures/ScriptedDialogs.h"
#include "shell/MainForm.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace orv;
using namespace orv::test;

namespace {

// The punches go in as raw attendance rows and no month is generated in SetUp, so the form itself
// must generate the DTR months before it can preview or print them.
class BatchDtrFormTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        // Errors the form reports through the unhandled-error path are collected instead of shown,
        // so each test can assert that none occurred.
        setUnhandledErrorHandler([this](const QString& m) { m_errors << m; });
        m_ini = std::make_unique<IniFile>(path("System_Control.ini"));
        // Built after m_ini because it is given *m_ini; it is also declared after m_ini and
        // m_session, so it is destroyed before them.
        m_context = std::make_unique<FrameContext>(FrameContext{db(), m_session, *m_ini});
        addEmployee(1001, "Juan", "Reyes", "Santos");
        addEmployee(1009, "Jose", QString(), "Ramos");
        addEmployee(1006, "Rosa", "Cruz", "Bautista"); // no punches: no month, no page
        addEmployee(1018, "Nestor", "Manalo", "Cruz", QString(), 2);
        // The February 29 punch lies before the March ones, which is why the form still opens on
        // March 2024.
        database().exec("INSERT INTO attendance_read (bioid, att_date, check_mode, verify_mode) VALUES "
                        "(1, '2024-02-29 08:00:00', 'check-in', 'finger'), "
                        "(1, '2024-03-04 08:05:00', 'check-in', 'finger'), "
                        "(1, '2024-03-04 17:10:00', 'check-out', 'finger'), "
                        "(9, '2024-03-05 07:58:00', 'check-in', 'finger'), "
                        "(18, '2024-03-04 07:50:00', 'check-in', 'face')");
    }
    void TearDown() override {
        // The handler captures this; clearing it before the base teardown keeps later reports away
        // from a fixture that is going away.
        setUnhandledErrorHandler({});
        ReportTest::TearDown();
    }
    // Selects an item by its exact visible text. A missing text fails the test with that text in
    // the message, and the ASSERT returns only from pick, leaving the index as it was.
    static void pick(QComboBox* box, const QString& text) {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
    }
    // Clicks button and waits until the dialog's work has ended.
    static bool run(TBatchDtr_forms& f, QPushButton* button) {
        // The spy is attached before the click, so a workEnded emitted during the click itself is
        // still counted; wait returns false after 30 seconds without it.
        QSignalSpy ended(&f, &TBatchDtr_forms::workEnded);
        button->click();
        return ended.wait(30000);
    }
    // A generated month has one data_dtr row per calendar day, so 31 means March was stored whole.
    int dtrRows(int employee) {
        return db()
            .query("SELECT count(*) AS n FROM data_dtr WHERE employeeid = $1", SqlParams().add(employee))
            .toInt(0, "n");
    }

    std::unique_ptr<IniFile> m_ini;
    Session m_session;
    std::unique_ptr<FrameContext> m_context;
    ScriptedDialogs m_dialogs;
    QStringList m_errors;
};

TEST_F(BatchDtrFormTest, GeneratesTheOfficeThenPreviewsOrPrintsItAll) {
    TBatchDtr_forms f(*m_context);
    f.show();
    QApplication::processEvents();
    expectNothingCut(f);
    // The latest month with punches, the first office.
    EXPECT_EQ(f.sComboBox1->currentText(), "2024");
    EXPECT_EQ(f.sComboBox2->currentText(), "March");
    EXPECT_EQ(f.sComboBox3->itemText(0), "All offices");
    EXPECT_EQ(f.sComboBox3->currentText(), "Municipal Mayor's Office");
    EXPECT_EQ(f.sComboBox4->currentText(), "Monthly");

    int previewed = 0;
    // The preview is modal: the scripted handler reads its page count and rejects it, which lets
    // the run end without printing.
    m_dialogs.onNextModal([&](QDialog& d) {
        auto* preview = dynamic_cast<DtrPreviewDialog*>(&d);
        EXPECT_NE(preview, nullptr);
        previewed = preview ? preview->pageCount() : -1;
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(run(f, f.sButton1));
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join('\n').toStdString();
    EXPECT_EQ(previewed, 2); // Ramos and Santos; Bautista punched nothing
    // Each of the two generated employees gets 31 rows, so the log's 62 days is 2 months times 31
    // days.
    EXPECT_EQ(dtrRows(1001), 31);
    EXPECT_EQ(dtrRows(1009), 31);
    EXPECT_EQ(dtrRows(1018), 0); // another office
    EXPECT_EQ(dtrRows(1006), 0);
    const QString log = f.sMemo1->toPlainText();
    EXPECT_TRUE(
        log.contains("Generated March 2024 for 2 employee months (office \"Municipal Mayor's Office\"), "
                     "62 days."))
        << log.toStdString();
    // The employee without punches is still named in the log, by sorted name and id, so the
    // missing page is explained there.
    EXPECT_TRUE(log.contains("No DTR for March 01 - 31, 2024, no page: Bautista, Rosa C. (employee 1006)"));
    EXPECT_TRUE(m_dialogs.shown().empty()) << m_dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(f.sButton1->isEnabled());
    // Once the work has ended the third button reads Close again; during work it reads Cancel.
    EXPECT_EQ(f.sButton3->text(), "Close");

    // Every office, the first half, to the printer.
    pick(f.sComboBox3, "All offices");
    pick(f.sComboBox4, "First Quincena");
    const QString printed = path("all.pdf");
    // Accepting with an output file name makes the printer write a PDF that can be read back.
    m_dialogs.onNextModal([&](QDialog& d) {
        auto* dialog = qobject_cast<QPrintDialog*>(&d);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->printer()->setOutputFileName(printed);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(run(f, f.sButton2));
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join('\n').toStdString();
    // All offices reaches employee 1018 of the second office, and the half-month mode still stores
    // all 31 rows of the month.
    EXPECT_EQ(dtrRows(1018), 31);
    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_TRUE(
        m_dialogs.last().text.startsWith("3 DTR pages of all offices (March 01 - 15, 2024) were printed."))
        << m_dialogs.last().text.toStdString();
    // Three pages for 1001, 1009 and 1018, with 1006 still left out; page 1 is 1018 because the
    // pages run in last-name order.
    EXPECT_EQ(pdfPageCount(printed), 3);
    EXPECT_TRUE(pdfText(printed, 1).contains("Nestor M. Cruz"));

    // A month nobody punched in says so.
    m_dialogs.clear();
    // April has no punches at all, so the run stops at a message box and never opens a preview.
    pick(f.sComboBox2, "April");
    pick(f.sComboBox3, "Municipal Treasurer's Office");
    ASSERT_TRUE(run(f, f.sButton1));
    EXPECT_EQ(m_dialogs.texts(),
              QStringList{"Nobody of Municipal Treasurer's Office has punches in April 2024."});
    EXPECT_TRUE(m_dialogs.modalsShown().isEmpty());
}

TEST_F(BatchDtrFormTest, CancelStopsAfterTheCurrentStepAndKeepsWhatWasGenerated) {
    TBatchDtr_forms f(*m_context);
    f.show();
    QSignalSpy ended(&f, &TBatchDtr_forms::workEnded);
    DataCon other(database().settings());
    // Another workstation holds the time records: the generation waits for it.
    other.transaction([&](Transaction& t) {
        t.execute("LOCK TABLE data_dtr IN EXCLUSIVE MODE");
        f.sButton1->click();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return f.sLabel1->text().startsWith("Generating March 2024"); }, 10000));
        EXPECT_TRUE(f.working());
        EXPECT_FALSE(f.sButton1->isEnabled());
        EXPECT_FALSE(f.sComboBox3->isEnabled());
        EXPECT_EQ(f.sButton3->text(), "Cancel");
        // Cancel is clicked while the statement is still blocked; the button goes disabled at
        // once, and Escape does not close the window either.
        QTest::mouseClick(f.sButton3, Qt::LeftButton);
        EXPECT_FALSE(f.sButton3->isEnabled());
        QTest::keyClick(&f, Qt::Key_Escape); // the window waits for the work to stop
        EXPECT_TRUE(f.isVisible());
        return 0;
    });
    // After the lock is released the statement completes, the cancel takes effect before the next
    // step, and workEnded fires.
    ASSERT_TRUE(ended.wait(30000));
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join('\n').toStdString();
    EXPECT_TRUE(m_dialogs.modalsShown().isEmpty()); // no preview
    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    // The message counts the 2 employees stored by the statement that was under way; preview and
    // print were both skipped.
    EXPECT_EQ(m_dialogs.last().text,
              "Batch DTR was cancelled. The months of 2 employees were generated; nothing "
              "was shown or printed.");
    EXPECT_EQ(m_dialogs.last().icon, MsgIcon::Information);
    EXPECT_EQ(dtrRows(1001), 31); // the statement under way was whole
    EXPECT_FALSE(f.working());
    EXPECT_TRUE(f.sButton1->isEnabled());
    EXPECT_EQ(f.sButton3->text(), "Close");
    // With the work over, the same button closes the window.
    QTest::mouseClick(f.sButton3, Qt::LeftButton);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(BatchDtrFormTest, TheReportTabOpensIt) {
    m_session.officeid = "2"; // the user's office comes first
    TMainForm window(*m_context);
    window.revealRibbon();
    QTabWidget* ribbon = window.sPageControl1;
    // The fourth ribbon tab, index 3, is Report, and the Batch DTR button sits on its page.
    EXPECT_EQ(ribbon->tabText(3), "Report");
    EXPECT_EQ(window.sSpeedButton11->parentWidget(), ribbon->widget(3));
    EXPECT_EQ(window.sSpeedButton11->text(), "Batch DTR");
    // The form opens modally; the handler shows it so its combo boxes are filled, then checks that
    // the user's office 2 is preselected instead of the first office.
    m_dialogs.onNextModal([](QDialog& d) {
        auto& batch = dynamic_cast<TBatchDtr_forms&>(d);
        EXPECT_EQ(batch.windowTitle(), "Batch DTR");
        batch.show();
        EXPECT_EQ(batch.sComboBox3->currentText(), "Municipal Treasurer's Office");
        return int(QDialog::Rejected);
    });
    window.sSpeedButton11->click();
    // Exactly one modal was opened, recorded under the form's qualified class name.
    EXPECT_EQ(m_dialogs.modalsShown(), QStringList{"orv::TBatchDtr_forms"});
}

} // namespace
