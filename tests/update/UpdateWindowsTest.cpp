// Relaybolt's and Dockhand's windows: nothing cut, while they work and when
// they show why they stopped.
#include "BusyIndicator.h"
#include "Form1.h"
#include "VelmoraUpdater.h"

#include "fixtures/LayoutChecks.h"

#include "IniFile.h"
#include "data/DataCon.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTest>

using namespace orv;

namespace {

// An IniFile with an empty path makes the updater stop at once. The window is checked for cut text
// both while busy and after it shows the stop message.
TEST(UpdateWindows, RelayboltShowsItsWorkAndWhyItStopped) {
    DataCon db;
    IniFile none{QString()}; // no settings file: the pass stops at once
    TVelmora_Updater window(db, none, QStringLiteral("/opt/orvanta/a folder with a rather long name/bin"));
    window.show();
    EXPECT_EQ(window.windowTitle(), "Update System");
    EXPECT_EQ(window.size(), QSize(468, 206));
    EXPECT_EQ(window.sProgressBar1->maximum(), 100);
    EXPECT_TRUE(window.sGauge1->isAnimated());
    test::expectNothingCut(window);

    // The 50 ms wait lets the event loop run the pass, which sets the status text and stops the
    // gauge.
    QTest::qWait(50);
    EXPECT_TRUE(window.sLabelStatus->text().startsWith("No settings file: neither System_Control.ini nor "
                                                       "syscon.ini is in /opt/orvanta/"));
    EXPECT_FALSE(window.sGauge1->isAnimated());
    EXPECT_EQ(window.sLabel4->text(), "The update stopped.");
    // Checked again because the long status text, which includes the folder path, must still fit.
    test::expectNothingCut(window);
}

TEST(UpdateWindows, DockhandShowsPleaseWaitAndWhyNothingWasInstalled) {
    IniFile none{QString()};
    TForm1 window(none, QStringLiteral("/opt/orvanta/bin"));
    window.show();
    EXPECT_EQ(window.Label1->text(), "P L E A S E   W A I T ");
    EXPECT_EQ(window.size(), QSize(200, 40));
    test::expectNothingCut(window);

    // Dockhand needs longer before its message replaces the please-wait text.
    QTest::qWait(300);
    // Prints the actual label text on failure.
    EXPECT_TRUE(window.Label1->text().startsWith("No settings file")) << window.Label1->text().toStdString();
    test::expectNothingCut(window);
}

} // namespace
