/*
 * Drives the permanent DTR window against a test database seeded in SetUp. It checks the year and
 * month pickers, the export to a file named through scripted dialogs, the window's size and layout
 * at several screen scales, and that the main window opens it modally. Every test builds its
 * window from the FrameContext made in SetUp, which bundles the database, session, settings file
 * and scale.
 */
#include "DtrTestData.h"

#include "IniFile.h"
#include "data/Session.h"
#include "dtr/PermanentDownForm.h"
#include "fixtures/LayoutChecks.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/TestDatabase.h"
#include "fixtures/WidgetActions.h"
#include "shell/MainForm.h"
#include "shell/ScreenScale.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace orv;
using namespace orv::test;

namespace {

class PermanentDownFormTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        m_ini = std::make_unique<IniFile>(m_dir.filePath("System_Control.ini"));
        // The context is built after m_ini because it is given *m_ini.
        m_context = std::make_unique<FrameContext>(FrameContext{db(), m_session, *m_ini, m_scale});
        // Only the two bio-7 punches fall in March 2024 below bio id 5000, so they alone reach the
        // export. The December 2023 punch supplies the second year in the year box. "Check-Out" in
        // mixed case still gives a 1 in the fourth column.
        addPunch(db(), 7, "2024-03-04 07:58:12", "check-in");
        addPunch(db(), 7, "2024-03-04 17:01:00", "Check-Out");
        addPunch(db(), 5000, "2024-03-04 08:00:00", "check-in");
        addPunch(db(), 9, "2023-12-01 08:00:00", "check-in");
    }

    // Holds the settings file and every exported file for the test; QTemporaryDir removes it when
    // the fixture is destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<IniFile> m_ini;
    Session m_session;
    ScreenScale m_scale;
    std::unique_ptr<FrameContext> m_context;
    // Records the texts and modal windows shown. It also hands out the file queued by nextFile to
    // the save dialog; with nothing queued, the second click in the first test is expected to
    // write nothing.
    ScriptedDialogs m_dialogs;
};

TEST_F(PermanentDownFormTest, ExportsThePickedMonthToTheNameChosenWithDatAdded) {
    TPermanentDown_forms f(*m_context);
    f.show();
    EXPECT_EQ(f.windowTitle(), "Permanent DTR");
    EXPECT_EQ(f.size(), QSize(405, 72));
    EXPECT_FALSE(f.sProgressBar1->isVisible());
    ASSERT_EQ(f.sComboBox1->count(), 2); // 2023, 2024
    EXPECT_EQ(f.sComboBox2->placeholderText(), "< Select");

    // Nothing picked yet: said, not silently ignored.
    f.sButton1->click();
    EXPECT_EQ(m_dialogs.texts(), QStringList{"Please select a year and a month first."});

    pick(f.sComboBox1, "2024");
    EXPECT_EQ(f.sComboBox2->count(), 12);
    pick(f.sComboBox2, "March");
    // Picking 2024 and March yields the first day of that month, "2024-03-01".
    EXPECT_EQ(f.dates(), "2024-03-01");

    // Cancelling the save dialog writes nothing.
    f.sButton1->click();
    EXPECT_FALSE(f.exporting());
    EXPECT_FALSE(f.sProgressBar1->isVisible());

    // The chosen name already ends in .dat, yet ".dat" is still appended, so "march.dat" becomes
    // "march.dat.dat". A plain "march.dat" is never created, as checked below.
    m_dialogs.nextFile(m_dir.filePath("march.dat"));
    f.sButton1->click();
    EXPECT_FALSE(f.sButton1->isEnabled());
    EXPECT_TRUE(f.sProgressBar1->isVisible());
    // The export finishes after click() returns: the button stays disabled and the progress bar
    // visible until exporting() turns false, which is polled for up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.exporting(); }, 10000));
    EXPECT_TRUE(f.sButton1->isEnabled());
    EXPECT_EQ(f.target(), m_dir.filePath("march.dat.dat"));
    QFile file(f.target());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("        7\t2024-03-04 07:58:12\t1\t0\t1\t0\r\n"
                                         "        7\t2024-03-04 17:01:00\t1\t1\t1\t0\r\n"));
    EXPECT_EQ(f.sProgressBar1->value(), f.sProgressBar1->maximum());
    EXPECT_EQ(f.sProgressBar1->text(), "2 punches written to march.dat.dat");
    EXPECT_FALSE(QFile::exists(m_dir.filePath("march.dat")));
    expectNothingCut(f);

    // Back from the dialog, the window keeps the year and month picked.
    f.FormActivate();
    EXPECT_EQ(f.sComboBox1->currentText(), "2024");
    EXPECT_EQ(f.sComboBox2->currentText(), "March");
}

TEST_F(PermanentDownFormTest, IsWholeAtEveryScale) {
    // The window is rebuilt at each custom ppi so its size is computed at that scale. It is
    // compared with 405×72 scaled through m_scale.px.
    for (const int ppi : {120, 144, 192}) {
        SCOPED_TRACE(ppi);
        m_scale.setCustom(ppi);
        TPermanentDown_forms f(*m_context);
        f.show();
        pick(f.sComboBox1, "2024");
        pick(f.sComboBox2, "September");
        // Forces the progress bar visible so its space is included in the size and cut checks.
        f.sProgressBar1->setVisible(true);
        QApplication::processEvents();
        EXPECT_EQ(f.size(), m_scale.px(QSize(405, 72)));
        expectNothingCut(f);
    }
    m_scale.setAuto();
}

TEST_F(PermanentDownFormTest, MainWindowOpensItModally) {
    TMainForm window(*m_context);
    window.revealRibbon();
    window.sSpeedButton7->click();
    // The modal is recorded by its namespace-qualified class name.
    EXPECT_EQ(m_dialogs.modalsShown(), QStringList{"orv::TPermanentDown_forms"});
}

} // namespace
