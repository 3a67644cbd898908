/*
 * Drives the download screen, TDownloadAtt_Frames, through its widgets while it talks to one
 * simulated terminal (Accounting) and one unreachable port (Budget). SetUp builds the frame from a
 * FrameContext of the test database, a session and an ini file in a temporary directory.
 * ScriptedDialogs records every message box, and the unhandled-error handler collects failures in
 * errors. connectTo and download click a button and then wait for the background work to end,
 * marked by a new dialog or by the download button being enabled again. Further tests cover the
 * main window's corner logo, keys typed into the device list and the label that shows the watch
 * service's state.
 */
#include "TcpListener.h"
#include "ZkSimulator.h"

#include "IniFile.h"
#include "data/Background.h"
#include "data/DataCon.h"
#include "data/Session.h"
#include "devices/DownloadAttFrame.h"
#include "devices/TerminalWatch.h"
#include "fixtures/LayoutChecks.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/TestDatabase.h"
#include "shell/MainForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace orv;
using orv::sim::SimulatorOptions;
using orv::sim::SimulatorState;
using orv::sim::ZkSimulator;

namespace {

class DownloadFrameTest : public orv::test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        SimulatorOptions options;
        options.chunkPauseMs = 0;
        m_sim = std::make_unique<ZkSimulator>(options);
        m_sim->start();
        int deadPort = 0;
        {
            // A listener on port 0 gets a free port and is closed at the end of the block, so
            // Budget's row names a port where nothing answers.
            TcpListener probe("127.0.0.1", 0);
            deadPort = probe.port();
        }
        database().exec(
            QStringLiteral("INSERT INTO offices(officeid, off_name) VALUES (1, 'Accounting'), (2, "
                           "'Budget');"
                           "INSERT INTO zkteco_devices VALUES (1, '127.0.0.1', %1, 1), "
                           "(2, '127.0.0.1', %2, 1);")
                .arg(m_sim->port())
                .arg(deadPort));
        m_ini = std::make_unique<IniFile>(m_dir.filePath("System_Control.ini"));
        m_context = std::make_unique<FrameContext>(FrameContext{db(), m_session, *m_ini});
        m_frame = std::make_unique<TDownloadAtt_Frames>(*m_context, nullptr);
        m_frame->AfterCreation();
        m_frame->show();
        // Failures that no dialog reports are collected here. A failed download, for example,
        // leaves exactly one entry.
        setUnhandledErrorHandler([this](const QString& m) { errors << m; });
    }
    void TearDown() override {
        // The handler captures this, so it is removed before the frame and database are torn down.
        setUnhandledErrorHandler({});
        m_frame.reset();
        DatabaseTest::TearDown();
    }

    // A missing widget is recorded as a test failure under its object name, and null is returned.
    template <class W> W* find(const char* name) {
        W* w = m_frame->findChild<W*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    QComboBox* devices() { return find<QComboBox>("sComboBox1"); }
    QPushButton* connectButton() { return find<QPushButton>("sButton1"); }
    QPushButton* downloadButton() { return find<QPushButton>("sButton2"); }
    QString status() { return find<QLabel>("sLabel2")->text(); }
    QPlainTextEdit* log() { return find<QPlainTextEdit>("sMemo1"); }
    QProgressBar* progress() { return find<QProgressBar>("sProgressBar1"); }

    void connectTo(const QString& office) {
        devices()->setCurrentIndex(devices()->findText(office));
        const size_t before = dialogs.shown().size();
        QTest::mouseClick(connectButton(), Qt::LeftButton);
        // Both a successful and a failed connect end with a dialog, so a new entry in the dialog
        // list marks the end of the attempt. The wait gives up after 10 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.shown().size() > before; }, 10000));
    }
    void download() {
        QTest::mouseClick(downloadButton(), Qt::LeftButton);
        // The download button is disabled while the download runs, so its return to enabled marks
        // the end. The extra processEvents lets pending events be handled before the checks read
        // the log and status widgets.
        ASSERT_TRUE(QTest::qWaitFor([&] { return downloadButton()->isEnabled(); }, 20000));
        QCoreApplication::processEvents();
    }

    // Leaves the screen, as opening another one does.
    void closeFrame() { m_frame.reset(); }

    ZkSimulator& sim() { return *m_sim; }
    TDownloadAtt_Frames& frame() { return *m_frame; }
    orv::test::ScriptedDialogs dialogs;
    QStringList errors;

private:
    // Members are destroyed in reverse order. The frame therefore goes before the context, session
    // and ini file it was built from, and the simulator goes last.
    std::unique_ptr<ZkSimulator> m_sim;
    QTemporaryDir m_dir;
    std::unique_ptr<IniFile> m_ini;
    Session m_session;
    std::unique_ptr<FrameContext> m_context;
    std::unique_ptr<TDownloadAtt_Frames> m_frame;
};

TEST_F(DownloadFrameTest, ConnectDownloadAndDownloadAnEmptyLogAgain) {
    EXPECT_EQ(devices()->count(), 2);
    EXPECT_EQ(devices()->currentText(), "");
    EXPECT_FALSE(progress()->isVisible());

    // Connect with no device picked, or a download before a connect: they say so.
    QTest::mouseClick(connectButton(), Qt::LeftButton);
    // Two refusals follow: connecting with no device chosen, then downloading before any connect.
    // Each only shows an Information dialog with an empty caption.
    QTest::mouseClick(downloadButton(), Qt::LeftButton);
    // After these refusals the progress bar is shown at its minimum with a non-empty range, not as
    // a zero-width busy bar.
    EXPECT_TRUE(progress()->isVisible());
    EXPECT_GT(progress()->maximum(), progress()->minimum()) << "a busy bar is no empty bar";
    EXPECT_EQ(progress()->value(), progress()->minimum());
    EXPECT_EQ(dialogs.texts(),
              (QStringList{"Please select a device first.", "Please connect to a device first."}));
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Information);
    EXPECT_EQ(dialogs.last().caption, "");
    EXPECT_EQ(status(), "");
    EXPECT_TRUE(devices()->isEnabled());
    dialogs.clear();

    SimulatorState state;
    state.punches.push_back({"1001", 1, 0, {2024, 3, 7, 9, 5, 2}});
    state.punches.push_back({"1002", 3, 1, {2024, 3, 7, 17, 30, 0}});
    sim().setState(state);
    connectTo("Accounting");
    EXPECT_EQ(dialogs.last().text, "You are now connected to Accounting device.");
    EXPECT_EQ(dialogs.last().caption, "Connect confirmed");
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Information);
    // While connected, the device list and the connect button stay disabled.
    EXPECT_FALSE(devices()->isEnabled());
    EXPECT_FALSE(connectButton()->isEnabled());

    download();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Verify code 3 is printed as "face" and check code 1 as "check-out". The summary is the last
    // line, after "End...".
    EXPECT_EQ(
        log()->toPlainText(),
        "1. Id_num :  1001  | Date :  2024-03-07  | Time : 09:05:02 | Verification Mode : finger  | Mode : "
        "check-in\n"
        "2. Id_num :  1002  | Date :  2024-03-07  | Time : 17:30:00 | Verification Mode : face  | Mode : "
        "check-out\n"
        "End...\n"
        "Read 2, stored 2, already present 0; the terminal's log was cleared and its clock set.");
    EXPECT_EQ(status(), "100% attendance downloaded");
    EXPECT_FALSE(progress()->isVisible());
    EXPECT_EQ(db().query("SELECT count(*) AS n FROM attendance_read").toInt(0, "n"), 2);
    EXPECT_TRUE(sim().state().punches.empty());

    // An empty log: "End..." and the summary go below the previous text.
    download();
    // A second download finds nothing to read, yet it still appends "End..." and a zero summary
    // below the earlier text.
    EXPECT_TRUE(log()->toPlainText().endsWith("clock set.\nEnd...\nRead 0, stored 0, already present 0; the "
                                              "terminal's log was cleared and its clock set."))
        << log()->toPlainText().toStdString();
    EXPECT_EQ(status(), "100% attendance downloaded");
}

TEST_F(DownloadFrameTest, UnreachableTerminalWarnsAndFreesTheDeviceList) {
    connectTo("Budget");
    // On a failed connect the list is enabled again, the selection is cleared and the connect
    // button is usable, so another terminal can be tried.
    EXPECT_EQ(dialogs.last().text, "Unable to connect on Budget device.");
    EXPECT_EQ(dialogs.last().caption, "Connect error");
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Warning);
    EXPECT_TRUE(devices()->isEnabled());
    EXPECT_EQ(devices()->currentText(), "");
    EXPECT_TRUE(connectButton()->isEnabled());
}

TEST_F(DownloadFrameTest, FailedDownloadShowsTheErrorAndAddsNoCompletionText) {
    SimulatorState state;
    state.punches.push_back({"A-7", 1, 0, {2024, 3, 7, 9, 5, 2}});
    sim().setState(state);
    connectTo("Accounting");
    download();
    ASSERT_EQ(errors.size(), 1);
    // An enrol number that is not a number fails the download. The message quotes it, no
    // completion text is added and the punch stays on the terminal.
    EXPECT_TRUE(errors.front().contains("\"A-7\"")) << errors.front().toStdString();
    EXPECT_FALSE(log()->toPlainText().contains("End..."));
    EXPECT_NE(status(), "100% attendance downloaded");
    EXPECT_EQ(sim().state().punches.size(), 1u);
}

TEST_F(DownloadFrameTest, DownloadWhileTheConnectIsUnderWayDoesNothing) {
    SimulatorState state;
    state.punches.push_back({"1001", 1, 0, {2024, 3, 7, 9, 5, 2}});
    sim().setState(state);
    sim().setFaults({-1, 800, -1}); // the connect takes a while
    devices()->setCurrentIndex(devices()->findText("Accounting"));
    QTest::mouseClick(connectButton(), Qt::LeftButton);
    ASSERT_FALSE(devices()->isEnabled());
    // This click lands while the slow connect is still running. It only shows a wait message: the
    // button stays enabled and the status stays empty.
    QTest::mouseClick(downloadButton(), Qt::LeftButton);
    EXPECT_TRUE(downloadButton()->isEnabled());
    EXPECT_EQ(status(), "");
    ASSERT_EQ(dialogs.texts(), QStringList{"Please wait until the device is connected."});
    // The second dialog is the connect confirmation, which arrives once the delayed connect
    // finishes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.shown().size() == 2; }, 10000));
    EXPECT_EQ(dialogs.last().caption, "Connect confirmed");
    // Only one connection reached the simulator, so the refused click opened none of its own.
    EXPECT_EQ(sim().connectionsServed(), 1);

    download();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(db().query("SELECT count(*) AS n FROM attendance_read").toInt(0, "n"), 1);
}

TEST_F(DownloadFrameTest, LeavingTheScreenDuringAConnectGivesTheCursorBack) {
    sim().setFaults({-1, 500, -1});
    devices()->setCurrentIndex(devices()->findText("Accounting"));
    QTest::mouseClick(connectButton(), Qt::LeftButton);
    // While the connect runs, the busy cursor is set as an application override.
    EXPECT_TRUE(QApplication::overrideCursor());
    closeFrame();
    // Waiting for the global thread pool lets the background connect finish after the frame is
    // gone, so its cleanup has run before the cursor is checked.
    QThreadPool::globalInstance()->waitForDone(10000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(QApplication::overrideCursor()) << "the busy cursor stayed after the screen closed";
    // Pops any cursor still overridden, so a failure here does not leave a busy cursor for later
    // tests.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

TEST_F(DownloadFrameTest, TheCornerLogoIsNotDrawnOverTheLog) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("System_Control.ini"));
    Session session;
    FrameContext context{db(), session, ini};
    // A separate main window is built with its own ini file and session, apart from the fixture's
    // frame.
    TMainForm window(context);
    window.show();
    QApplication::processEvents();
    auto* logo = window.findChild<QLabel*>("sImage1");
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->isVisible()); // beside the start picture
    // Opening the download screen hides the logo, and FormActivate shows it again.
    window.CreateNewFrame<TDownloadAtt_Frames>();
    QApplication::processEvents();
    EXPECT_FALSE(logo->isVisible()); // the log reaches the corner
    window.FormActivate();
    QApplication::processEvents();
    EXPECT_TRUE(logo->isVisible());
}

TEST_F(DownloadFrameTest, KeysTypedIntoTheDeviceListAreDiscarded) {
    devices()->setFocus();
    QTest::keyClicks(devices(), "B");
    QTest::keyClick(devices(), Qt::Key_Down);
    // Neither a typed letter nor the Down key changes the selection, so no device gets chosen by
    // keyboard.
    EXPECT_EQ(devices()->currentText(), "");
}

TEST_F(DownloadFrameTest, TheChosenTerminalSaysWhetherTheWatchServiceKeepsItCurrent) {
    auto* watch = find<QLabel>("watchLabel");
    EXPECT_FALSE(watch->isVisible()) << "nothing chosen yet";
    const auto writeRow = [&](const QString& state, const QString& detail) {
        db().transaction([&](Transaction& t) {
            const QDateTime now = QDateTime::currentDateTime();
            TerminalWatch::write(t, QStringLiteral("127.0.0.1"), sim().port(), state, detail,
                                 now.addSecs(-60), now.addSecs(-5), now.addSecs(-3600),
                                 QStringLiteral("test"));
        });
    };
    // Each case lists a watch state to write (an empty state writes no row), its detail text,
    // optional SQL to run afterwards, and a phrase the label must contain. The last case moves
    // seen_at back ten minutes so a Watching row reads as not answered.
    const struct {
        QString state, detail, sql, says;
    } cases[] = {
        {{}, {}, {}, "The watch service does not watch this terminal. Download to bring its punches in."},
        {TerminalWatch::Watching,
         {},
         {},
         "Watched live by the watch service: every punch is stored as it is made"},
        {TerminalWatch::Connecting, "Unable to connect", {}, "has lost this terminal since"},
        {TerminalWatch::Paused, "100,000 punches wait for the database", {}, "takes no more for now"},
        {TerminalWatch::Stopped, {}, {}, "stopped watching this terminal"},
        {TerminalWatch::Watching,
         {},
         "UPDATE terminal_watch SET seen_at = now() - interval '10 minutes'",
         "has not answered since"},
    };
    for (const auto& c : cases) {
        if (!c.state.isEmpty())
            writeRow(c.state, c.detail);
        if (!c.sql.isEmpty())
            db().execute(c.sql);
        // Clearing the selection and picking Accounting again forces a selection change. The label
        // is then recomputed even though the same terminal stays chosen.
        devices()->setCurrentIndex(-1);
        devices()->setCurrentIndex(devices()->findText("Accounting"));
        QApplication::processEvents();
        EXPECT_TRUE(watch->isVisible());
        EXPECT_TRUE(watch->text().contains(c.says)) << watch->text().toStdString();
        // Each label text has a different length, so the layout is checked again for every case.
        orv::test::expectNothingCut(frame());
    }
    // Another terminal: its own row (none).
    devices()->setCurrentIndex(devices()->findText("Budget"));
    // The watch rows were written for the simulator's port only, so Budget has none and gets the
    // default text.
    EXPECT_TRUE(watch->text().startsWith("The watch service does not watch this terminal."));
}

} // namespace
