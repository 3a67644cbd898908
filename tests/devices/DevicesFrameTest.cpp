// The terminal registry behind "Devices", clicked through: add, test against
// the simulator and a closed port, edit, remove; and the main window's
// entries: "Office", "Devices" and "Install zkteco driver".
#include "TcpListener.h"
#include "ZkSimulator.h"

#include "IniFile.h"
#include "data/Background.h"
#include "data/Session.h"
#include "devices/DevicesFrame.h"
#include "devices/OfficeFrame.h"
#include "fixtures/LayoutChecks.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/TestDatabase.h"
#include "registry/OfficeRegistry.h"
#include "shell/MainForm.h"
#include "shell/ScreenScale.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

using namespace orv;
using orv::sim::SimulatorOptions;
using orv::sim::SimulatorState;
using orv::sim::ZkSimulator;

namespace {

// Seeds two offices and one terminal of office 1 on port 43701. The ScriptedDialogs member records
// the boxes shown and answers their questions. Unhandled errors are collected in errors.
class DevicesFrameTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        database().exec(
            "INSERT INTO offices (officeid, off_name, off_short) VALUES (1, 'Municipal Mayor''s Office', "
            "'MMO'), (2, 'Municipal Health Office', 'MHO');"
            "INSERT INTO zkteco_devices VALUES (1, '127.0.0.1', 43701, 1);");
        m_context = std::make_unique<FrameContext>(FrameContext{db(), m_session, m_ini});
        setUnhandledErrorHandler([this](const QString& m) { errors << m; });
    }
    void TearDown() override {
        // The handler is cleared first, so later errors no longer reach a lambda that holds this.
        setUnhandledErrorHandler({});
        // The frame uses the database, so it is destroyed before DatabaseTest::TearDown runs.
        m_frame.reset();
        DatabaseTest::TearDown();
    }
    void openFrame() {
        m_frame = std::make_unique<TDevices_Frames>(*m_context, nullptr);
        m_frame->resize(880, 470);
        m_frame->AfterCreation();
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    }

    // A missing widget fails the test with its name but still returns null.
    template <class W> W* find(const char* name) {
        W* w = m_frame->findChild<W*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    QTableView* grid() { return find<QTableView>("sDBGrid1"); }
    QPushButton* button(const char* name) { return find<QPushButton>(name); }
    // Joins the first four columns of each grid row with " | ".
    QStringList rows() {
        QStringList out;
        for (int r = 0; r < grid()->model()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << grid()->model()->index(r, c).data().toString();
            out << cells.join(" | ");
        }
        return out;
    }
    // findText("") matches no item and returns -1, so setCurrentIndex leaves no office picked; the
    // second save attempt relies on this.
    void fill(const QString& office, const QString& address, const QString& port, const QString& number) {
        auto* offices = find<QComboBox>("sComboBox1");
        offices->setCurrentIndex(offices->findText(office));
        find<QLineEdit>("sEdit1")->setText(address);
        find<QLineEdit>("sEdit2")->setText(port);
        find<QLineEdit>("sEdit3")->setText(number);
    }
    // testing() being true right after the click shows the test runs in the background. The helper
    // then waits up to 20 s for it to finish.
    void test() {
        QTest::mouseClick(button("sButton4"), Qt::LeftButton);
        ASSERT_TRUE(m_frame->testing());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_frame->testing(); }, 20000));
    }
    QString memo() { return find<QPlainTextEdit>("sMemo1")->toPlainText(); }

    // Members are initialised in declaration order, so the temporary directory exists before m_ini
    // builds its path inside it.
    QTemporaryDir m_dir;
    IniFile m_ini{m_dir.filePath("System_Control.ini")};
    Session m_session;
    std::unique_ptr<FrameContext> m_context;
    std::unique_ptr<TDevices_Frames> m_frame;
    test::ScriptedDialogs dialogs;
    QStringList errors;
};

TEST_F(DevicesFrameTest, AddTestEditAndRemoveATerminal) {
    SimulatorOptions options;
    options.chunkPauseMs = 0;
    SimulatorState state;
    state.ensureUsers({"26", "27"});
    state.punches.push_back({"26", 1, 0, {2024, 3, 7, 8, 1, 0}});
    ZkSimulator sim(options, state);
    sim.start();
    const QString port = QString::number(sim.port());
    openFrame();
    EXPECT_EQ(rows(), QStringList({"Municipal Mayor's Office | 127.0.0.1 | 43701 | 1"}));
    EXPECT_EQ(button("sButton1")->text(), "Save");
    // An empty form offers port 4370.
    EXPECT_EQ(find<QLineEdit>("sEdit2")->text(), "4370");
    test::expectNothingCut(*m_frame);

    // What is wrong is said, and nothing is stored.
    fill("Municipal Health Office", "127.0.0.1", "70000", "1");
    QTest::mouseClick(button("sButton1"), Qt::LeftButton);
    EXPECT_EQ(dialogs.last().text, "The port must be a whole number from 1 to 65535.");
    fill("", "127.0.0.1", port, "1");
    QTest::mouseClick(button("sButton1"), Qt::LeftButton);
    EXPECT_EQ(dialogs.last().text, "Please pick the office of the terminal.");
    fill("Municipal Mayor's Office", "127.0.0.1", port, "1");
    QTest::mouseClick(button("sButton1"), Qt::LeftButton);
    // An office can have only one terminal, so a second terminal for office 1 is refused and the
    // grid keeps one row.
    EXPECT_TRUE(
        dialogs.last().text.startsWith("The office \"Municipal Mayor's Office\" has a terminal already"));
    EXPECT_EQ(rows().size(), 1);

    // Added, picked, and tested in the background.
    fill("Municipal Health Office", " 127.0.0.1 ", port, "1");
    QTest::mouseClick(button("sButton1"), Qt::LeftButton);
    EXPECT_EQ(rows(), QStringList({"Municipal Health Office | 127.0.0.1 | " + port + " | 1",
                                   "Municipal Mayor's Office | 127.0.0.1 | 43701 | 1"}));
    EXPECT_EQ(button("sButton1")->text(), "Update");
    EXPECT_EQ(m_frame->editedOffice(), 2);
    // The count of boxes is taken before the test; if it is unchanged afterwards, a successful
    // test reported only in the memo.
    const size_t boxes = dialogs.shown().size();
    test();
    EXPECT_EQ(dialogs.shown().size(), boxes);
    EXPECT_TRUE(memo().startsWith("The Municipal Health Office (127.0.0.1:" + port +
                                  ", machine 1) device answers.\n"
                                  "Clock: "))
        << memo().toStdString();
    // One punch and two users, from the simulator state set up above.
    EXPECT_TRUE(memo().endsWith("Punches in its log: 1 punch\nUsers: 2 users")) << memo().toStdString();
    EXPECT_TRUE(button("sButton4")->isEnabled());

    // Moved to a port where nothing listens: the test says why.
    int closed = 0;
    {
        TcpListener probe("127.0.0.1", 0);
        closed = probe.port();
    }
    find<QLineEdit>("sEdit2")->setText(QString::number(closed));
    find<QLineEdit>("sEdit3")->setText("2");
    // The frame is in Update mode, so clicking saves the new port and machine 2 for office 2
    // (MHO).
    QTest::mouseClick(button("sButton1"), Qt::LeftButton);
    EXPECT_EQ(OfficeRegistry(db()).terminalOf("MHO")->port, closed);
    EXPECT_EQ(OfficeRegistry(db()).terminalOf("MHO")->machineNumber, 2);
    test();
    EXPECT_EQ(dialogs.last().caption, "Connect error");
    EXPECT_TRUE(dialogs.last().text.startsWith("Unable to connect on the Municipal Health Office device. "));
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("127.0.0.1:%1").arg(closed)))
        << dialogs.last().text.toStdString();
    // The memo shows the same text as the error box.
    EXPECT_EQ(memo(), dialogs.last().text);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // Picking a row loads it; removal is asked first.
    grid()->selectRow(1);
    // selectRow does not emit clicked, so the signal is emitted by hand to load the row into the
    // form.
    emit grid()->clicked(grid()->model()->index(1, 0));
    EXPECT_EQ(find<QLineEdit>("sEdit2")->text(), "43701");
    // The first answer is No, and nothing is removed.
    dialogs.answerNext(QMessageBox::No);
    QTest::mouseClick(button("sButton3"), Qt::LeftButton);
    EXPECT_EQ(dialogs.last().text, "Remove the terminal of Municipal Mayor's Office (127.0.0.1:43701)?");
    EXPECT_EQ(rows().size(), 2);
    dialogs.answerNext(QMessageBox::Yes);
    QTest::mouseClick(button("sButton3"), Qt::LeftButton);
    EXPECT_EQ(rows().size(), 1);
    EXPECT_FALSE(OfficeRegistry(db()).terminalOf("MMO"));
    // With the edited terminal gone, the form is back to Save.
    EXPECT_EQ(button("sButton1")->text(), "Save");
}

TEST_F(DevicesFrameTest, LeavingTheScreenWhileATestRunsBreaksNothing) {
    SimulatorOptions options;
    options.chunkPauseMs = 0;
    ZkSimulator sim(options);
    sim.start();
    // A 300 ms delay keeps the test running while the frame is destroyed.
    sim.setFaults({.delayMs = 300}, true);
    openFrame();
    fill("Municipal Health Office", "127.0.0.1", QString::number(sim.port()), "1");
    QTest::mouseClick(button("sButton4"), Qt::LeftButton);
    // The frame is destroyed while the test runs. The code then waits for the pool threads and
    // processes the queued events, so any late result is delivered before the checks.
    m_frame.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(dialogs.shown().empty());
}

// Both frames at the program's scales, with long names in their lists.
TEST_F(DevicesFrameTest, BothFramesStayWholeAtEveryScale) {
    // A long office name, a long host name and machine 255 stretch the grid and form widths.
    database().exec("INSERT INTO offices (officeid, off_name, off_short, off_contact) VALUES (3, 'Municipal "
                    "Social Welfare "
                    "and Development Office', 'MSWDO', '(044) 940-1199 local 204');"
                    "INSERT INTO zkteco_devices VALUES (3, 'terminal-mswdo.sanleonardo.gov.ph', 4370, 255);");
    ScreenScale scale;
    FrameContext context{db(), m_session, m_ini, scale};
    for (const int ppi : {96, 120, 144}) {
        SCOPED_TRACE(ppi);
        // At the system's own density the scale is set to automatic; the other densities are set
        // as custom values.
        if (ppi == ScreenScale::systemPixelsPerInch())
            scale.setAuto();
        else
            scale.setCustom(ppi);
        QApplication::processEvents();
        TOffice_Frames office(context, nullptr);
        office.AfterCreation();
        office.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&office));
        auto* offices = office.findChild<QTableView*>("sDBGrid1");
        // match returns a list, and value(0) gives an invalid index when it is empty, which the
        // ASSERT catches.
        const QModelIndex longest = offices->model()
                                        ->match(offices->model()->index(0, 1), Qt::DisplayRole,
                                                "Municipal Social Welfare and Development Office")
                                        .value(0);
        ASSERT_TRUE(longest.isValid());
        emit offices->doubleClicked(longest); // the long name in the form
        test::expectNothingCut(office);
        TDevices_Frames devices(context, nullptr);
        devices.AfterCreation();
        devices.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&devices));
        // Emits the grid's clicked signal for row 2, as a click would, so the form holds that row
        // during the layout check.
        emit devices.findChild<QTableView*>("sDBGrid1")
            ->clicked(devices.findChild<QTableView*>("sDBGrid1")->model()->index(2, 0));
        test::expectNothingCut(devices);
    }
    // The scale goes back to automatic, so later tests do not inherit a custom density.
    scale.setAuto();
}

// The main window's entries of this work, on a window with the database.
TEST_F(DevicesFrameTest, TheMainWindowOpensTheFramesAndInstallsTheTerminalSoftware) {
    // zk_byte 64 marks the installer row and 32 marks the ordinary files.
    db().execute(
        "INSERT INTO zkteco_files (zkteco_comp, filenames, zk_byte) VALUES ($1, 'zkemkeeper.so', 32), "
        "($2, 'setup.sh', 64)",
        SqlParams()
            .add(QByteArray("\x7f"
                            "ELF",
                            4))
            .add(QByteArray("#!/bin/sh\n")));
    TMainForm window(*m_context);
    QTemporaryDir program;
    // The files go under a temporary folder. The elevated start is replaced by a lambda that only
    // records the path and reports Started.
    window.driverFolder = program.path();
    QStringList started;
    window.elevatedStart = [&](const QString& file) {
        started << file;
        return platform::ElevatedStart::Started;
    };
    window.FormActivate();
    // Before installation the Devices button is hidden and the install entry is enabled.
    EXPECT_TRUE(window.sSpeedButton10->isHidden());
    EXPECT_TRUE(window.I1->isEnabled());

    window.I1->trigger();
    // The files are written into a zkteco subfolder, and the installer is started from there.
    EXPECT_EQ(started, QStringList({QDir(program.filePath("zkteco")).filePath("setup.sh")}));
    EXPECT_TRUE(QFileInfo::exists(QDir(program.filePath("zkteco")).filePath("zkemkeeper.so")));
    EXPECT_EQ(m_ini.readString("upControl", "zkteco"), "yes");
    EXPECT_FALSE(window.sSpeedButton10->isHidden());
    EXPECT_TRUE(window.sSpeedButton10->isEnabledTo(window.sPageControl1));
    // Once installed, the install entry is disabled.
    EXPECT_FALSE(window.I1->isEnabled());
    EXPECT_TRUE(dialogs.shown().empty());

    // A file name that would write outside the folder: the error box, no mark.
    m_ini.eraseKey("upControl", "zkteco");
    QDir(program.filePath("zkteco")).removeRecursively();
    db().execute("UPDATE zkteco_files SET filenames = '../setup.sh' WHERE zk_byte = 64");
    window.FormActivate();
    window.I1->trigger();
    // The refusal reaches the unhandled error handler, not a scripted dialog.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("\"../setup.sh\" is not a plain file name")) << errors[0].toStdString();
    EXPECT_FALSE(m_ini.valueExists("upControl", "zkteco"));
    EXPECT_TRUE(window.I1->isEnabled());

    // The ribbon is revealed and the window shown, so the mouse clicks reach the buttons.
    window.revealRibbon();
    window.show();
    QTest::mouseClick(window.sSpeedButton3, Qt::LeftButton);
    EXPECT_TRUE(qobject_cast<TOffice_Frames*>(window.currentFrame()));
    // The mark is written directly; FormActivate reads it again and shows the Devices button.
    m_ini.writeString("upControl", "zkteco", "yes");
    window.FormActivate();
    QTest::mouseClick(window.sSpeedButton10, Qt::LeftButton);
    EXPECT_TRUE(qobject_cast<TDevices_Frames*>(window.currentFrame()));
}

} // namespace
