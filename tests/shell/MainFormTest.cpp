/*
 * Tests TMainForm as the host of work frames, and its ribbon, placement, skin and scale handling.
 * Stub frames log their creation, placement, BeforeDestruct and destruction into one shared list,
 * so tests can assert the exact order in which CreateNewFrame and modal dialogs swap frames. Each
 * fixture builds its own temporary IniFile and FrameContext. Settings tests write [Control] keys
 * before building a window and read them back after close. The opening-placement and track-bar
 * snapping rules are also checked directly through static functions with fixed inputs.
 */
#include "shell/MainForm.h"
#include "shell/CenterFrame.h"
#include "shell/ClockTask.h"
#include "shell/PopupScaling.h"
#include "shell/ScreenScale.h"

#include "dtr/DataTodtrFrame.h"

#include "IniFile.h"
#include "data/DataCon.h"
#include "data/Session.h"
#include "fixtures/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace orv;

namespace {

// A function-local static, so it outlives the frames whose destructors write to it. The fixture
// constructor clears it for each test.
QStringList& events() {
    static QStringList log;
    return log;
}

// Work frames that write down what the main window does with them.
class FrameA : public TCustomInfoFrame {
    Q_OBJECT
public:
    FrameA(FrameContext& c, QWidget* p) : TCustomInfoFrame(c, p) { events() << QStringLiteral("A created"); }
    ~FrameA() override { events() << QStringLiteral("A freed"); }
    void AfterCreation() override {
        // Records the parent's object name, which shows the container the window placed the frame
        // in.
        events() << QStringLiteral("A placed in %1")
                        .arg(parentWidget() ? parentWidget()->objectName() : "nothing");
    }
    void BeforeDestruct() override { events() << QStringLiteral("A before destruct"); }
};

class FrameB : public TCustomInfoFrame {
    Q_OBJECT
public:
    FrameB(FrameContext& c, QWidget* p) : TCustomInfoFrame(c, p) { events() << QStringLiteral("B created"); }
    ~FrameB() override { events() << QStringLiteral("B freed"); }
    void AfterCreation() override { events() << QStringLiteral("B placed"); }
    void BeforeDestruct() override { events() << QStringLiteral("B before destruct"); }
};

class MainFormTest : public ::testing::Test {
protected:
    // Members initialise in declaration order. m_dir comes before m_ini, whose path it supplies,
    // and m_db, m_session and m_ini come before m_context, which refers to them. Reordering the
    // declarations would break both.
    MainFormTest() : m_ini(m_dir.filePath("System_Control.ini")), m_context{m_db, m_session, m_ini} {
        events().clear();
    }
    std::unique_ptr<TMainForm> makeWindow() { return std::make_unique<TMainForm>(m_context); }

    QTemporaryDir m_dir;
    IniFile m_ini;
    DataCon m_db;
    Session m_session;
    FrameContext m_context;
    test::ScriptedDialogs m_dialogs;
};

// A different frame type is created and placed before the old frame gets BeforeDestruct and is
// freed. The same type again frees the old frame first, with no BeforeDestruct logged for it.
TEST_F(MainFormTest, FrameSwapPlacesTheNewFrameThenRetiresTheOld) {
    auto w = makeWindow();
    w->CreateNewFrame<FrameA>();
    EXPECT_EQ(events(), (QStringList{"A created", "A placed in PanelContainer"}));

    events().clear();
    w->CreateNewFrame<FrameB>();
    EXPECT_EQ(events(), (QStringList{"B created", "B placed", "A before destruct", "A freed"}));

    // The same screen again: the old one is freed before the new one exists.
    events().clear();
    w->CreateNewFrame<FrameB>();
    EXPECT_EQ(events(), (QStringList{"B freed", "B created", "B placed"}));
    EXPECT_NE(qobject_cast<FrameB*>(w->currentFrame()), nullptr);
}

// A dialog with no parent, shown through Dialogs::current(), replaces the work frame with the
// start picture and frees FrameA.
TEST_F(MainFormTest, ClosingADialogShowsTheStartPictureAgain) {
    auto w = makeWindow();
    w->show();
    EXPECT_NE(qobject_cast<TCenter_frames*>(w->currentFrame()), nullptr);
    w->CreateNewFrame<FrameA>();
    QDialog dialog;
    Dialogs::current().showModal(dialog);
    EXPECT_NE(qobject_cast<TCenter_frames*>(w->currentFrame()), nullptr);
    EXPECT_TRUE(events().contains("A freed"));
}

// A work frame whose handler opens a dialog of its own (a preview, a print
// dialog) and goes on working after it closes.
class FrameWithDialog : public TCustomInfoFrame {
    Q_OBJECT
public:
    using TCustomInfoFrame::TCustomInfoFrame;
    // The dialog is parented to the frame. afterDialog is written after showModal returns, so the
    // test can tell that the frame survived its own dialog.
    void openOwnDialog() {
        QDialog dialog(this);
        Dialogs::current().showModal(dialog);
        afterDialog = objectName(); // the frame is still there
    }
    QString afterDialog;
};

TEST_F(MainFormTest, ADialogThatAFrameOpensReturnsToThatFrame) {
    auto w = makeWindow();
    w->show();
    auto* frame = w->CreateNewFrame<FrameWithDialog>();
    frame->setObjectName("still here");
    QPointer<FrameWithDialog> guard(frame);
    frame->openOwnDialog();
    ASSERT_TRUE(guard);
    EXPECT_EQ(w->currentFrame(), frame);
    EXPECT_EQ(frame->afterDialog, "still here");

    // A dialog of the main window itself (its owner, or none) brings back the start picture.
    QDialog owned(w.get());
    Dialogs::current().showModal(owned);
    EXPECT_FALSE(guard);
    EXPECT_NE(qobject_cast<TCenter_frames*>(w->currentFrame()), nullptr);
}

TEST_F(MainFormTest, StartPictureIsCentredInTheContainer) {
    auto w = makeWindow();
    w->show();
    w->resize(1001, 700);
    QTest::qWait(50);
    auto* frame = qobject_cast<TCenter_frames*>(w->currentFrame());
    ASSERT_NE(frame, nullptr);
    const QWidget* container = frame->parentWidget();
    // Each side is halved separately with integer division, so with a width of 1001 the expected x
    // is 500 minus half the picture's width, rounded down.
    EXPECT_EQ(frame->picture()->x(), container->width() / 2 - frame->picture()->width() / 2);
    EXPECT_EQ(frame->picture()->y(), container->height() / 2 - frame->picture()->height() / 2);
}

TEST_F(MainFormTest, TerminalSoftwareFlagSwitchesItsEntryPointsAtActivation) {
    auto w = makeWindow();
    const auto state = [&] {
        // The ribbon itself stays disabled until a login; the buttons' own state is what counts.
        QWidget* ribbon = w->sPageControl1;
        // isEnabledTo(ribbon) reads each button's own state and ignores the ribbon being disabled
        // before login.
        return QList<bool>{w->sSpeedButton10->isEnabledTo(ribbon), w->sSpeedButton5->isEnabledTo(ribbon),
                           w->sSpeedButton9->isEnabledTo(ribbon), w->I1->isEnabled(),
                           w->sSpeedButton4->isEnabledTo(ribbon)};
    };
    w->FormActivate();
    EXPECT_EQ(state(), (QList<bool>{false, false, false, true, false}));
    // The flag is read only in FormActivate. Writing it changes nothing until the next activation,
    // which enables the three ribbon buttons and sSpeedButton4 and turns the fourth entry the
    // other way.
    m_ini.writeString("upControl", "zkteco", "yes");
    EXPECT_EQ(state(), (QList<bool>{false, false, false, true, false})); // not before the next activation
    w->FormActivate();
    EXPECT_EQ(state(), (QList<bool>{true, true, true, false, true}));
}

// The ribbon stays hidden and disabled until revealRibbon, which opens it on "Library". The first
// tab's trailing spaces are part of the exact comparison.
TEST_F(MainFormTest, RibbonStaysHiddenAndDisabledUntilRevealed) {
    auto w = makeWindow();
    w->show();
    EXPECT_FALSE(w->sPageControl1->isVisible());
    EXPECT_FALSE(w->sPageControl1->isEnabled());
    w->revealRibbon();
    EXPECT_TRUE(w->sPageControl1->isVisible());
    EXPECT_TRUE(w->sPageControl1->isEnabled());
    EXPECT_EQ(w->sPageControl1->tabText(w->sPageControl1->currentIndex()), "Library");
    QStringList tabs;
    for (int i = 0; i < w->sPageControl1->count(); ++i)
        tabs << w->sPageControl1->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Menu    ", "Library", "Transactions", "Report"}));
    EXPECT_TRUE(w->sSpeedButton4->isVisibleTo(w.get())); // "Personnel" is shown
}

// The first window is maximised at close, so Top and Width keep 40 and 900, yet SkinActive and
// SkinName are still written. The second closes in its normal state, so its 950 x 640 is saved.
TEST_F(MainFormTest, PlacementIsSavedAtCloseUnlessMaximised) {
    {
        m_ini.writeString("Control", "Top", "40");
        m_ini.writeString("Control", "Left", "30");
        m_ini.writeString("Control", "Width", "900");
        m_ini.writeString("Control", "Height", "600");
        auto w = makeWindow();
        w->show();
        w->showMaximized();
        QTest::qWait(20);
        w->close();
    }
    EXPECT_EQ(m_ini.readString("Control", "Top"), "40");
    EXPECT_EQ(m_ini.readString("Control", "Width"), "900");
    EXPECT_EQ(m_ini.readString("Control", "SkinActive"), "1");
    EXPECT_EQ(m_ini.readString("Control", "SkinName"), SkinManager::defaultSkin());
    {
        auto w = makeWindow();
        w->show();
        w->showNormal(); // (the test screen is small: the window may open maximised)
        w->move(70, 80);
        w->resize(950, 640);
        QTest::qWait(20);
        w->close();
    }
    EXPECT_EQ(m_ini.readInteger("Control", "Width", -1), 950);
    EXPECT_EQ(m_ini.readInteger("Control", "Height", -1), 640);
}

// E1 goes through the same close steps as closing the window: placement, skin name and the custom
// PixelsPerInch of 120 all end up in [Control].
TEST_F(MainFormTest, MenuExitClosesTheWindowThroughItsCloseSteps) {
    auto w = makeWindow();
    w->show();
    w->context().scale.setCustom(120);
    QTest::qWait(20);
    w->showNormal(); // (the test screen is small: the larger scale may have maximised it)
    w->move(60, 70);
    w->resize(700, 500);
    QTest::qWait(20);
    w->E1->trigger();
    EXPECT_FALSE(w->isVisible());
    // The placement, the skin and the scale are kept, as at any close.
    EXPECT_EQ(m_ini.readInteger("Control", "Width", -1), w->width());
    EXPECT_EQ(m_ini.readInteger("Control", "Left", -1), w->x());
    EXPECT_EQ(m_ini.readString("Control", "SkinName"), w->skins().skinName());
    EXPECT_EQ(m_ini.readInteger("Control", "PixelsPerInch", -1), 120);
    // Automatic scaling is restored because a custom scale also changes QApplication's font, as
    // the DPI test shows, and the application outlives this test.
    w->context().scale.setAuto();
}

TEST_F(MainFormTest, BadStoredCoordinatesCentreTheWindowAndSkinSettingsApply) {
    // The unparseable Top must not be paired with the stored Left. The skin settings take effect
    // at construction, before any show.
    m_ini.writeString("Control", "Top", "abc");
    m_ini.writeString("Control", "Left", "10");
    m_ini.writeString("Control", "SkinActive", "0");
    m_ini.writeString("Control", "SkinName", "Notes Leather (internal)");
    auto w = makeWindow();
    EXPECT_NE(w->pos(), QPoint(10, -1));
    EXPECT_FALSE(w->skins().active());
    EXPECT_EQ(w->skins().skinName(), "Notes Leather (internal)");
    // The smallest client area, unless the screen is smaller still.
    const QSize room = QApplication::primaryScreen()->availableGeometry().size();
    // On an available area smaller than 889 x 546, the minimum size shrinks to that area less the
    // 16 x 40 decoration.
    EXPECT_EQ(w->minimumSize(), QSize(873, 506).boundedTo(room - QSize(16, 40)));
}

// Where the window opens for a frame that needs 960 x 780 (decoration 16 x 40).
TEST(MainFormPlacement, OpensWhereTheFrameIsWholeOrMaximised) {
    // Worked cases on a 1920 x 1080 screen. Centring subtracts the decoration: (1920 - 960 - 16) /
    // 2 = 472 and (1080 - 780 - 40) / 2 = 130. A window grown past the edge is pulled back to 1920
    // - 976 = 944 and 1080 - 820 = 260. On a 1024 x 768 screen the window is maximised at x 24
    // with height 768 - 40 = 728. A stored 2000-wide size is cut to 1904 and maximised.
    const QSize needed(960, 780), decoration(16, 40);
    const QRect screen(0, 0, 1920, 1080);
    struct Case {
        const char* what;
        QRect available, stored;
        QRect geometry;
        bool maximised;
    } cases[] = {
        {"no stored placement: centred", screen, {}, {472, 130, 960, 780}, false},
        {"a stored smaller size grows to the frame", screen, {30, 40, 900, 600}, {30, 40, 960, 780}, false},
        {"a stored larger size stays", screen, {30, 40, 1200, 900}, {30, 40, 1200, 900}, false},
        {"grown past the screen's edge: moved back in",
         screen,
         {1500, 900, 900, 600},
         {944, 260, 960, 780},
         false},
        {"a task bar at the top", {0, 30, 1920, 1050}, {100, 0, 960, 780}, {100, 30, 960, 780}, false},
        {"a small screen: maximised", {0, 0, 1024, 768}, {}, {24, 0, 960, 728}, true},
        {"a stored size larger than the screen", screen, {0, 0, 2000, 900}, {0, 0, 1904, 900}, true},
        {"no screen: as needed", {}, {}, {0, 0, 960, 780}, false},
    };
    for (const Case& c : cases) {
        const TMainForm::Placement p = TMainForm::openingPlacement(needed, c.available, c.stored, decoration);
        EXPECT_EQ(p.geometry, c.geometry) << c.what;
        EXPECT_EQ(p.maximised, c.maximised) << c.what;
    }
}

TEST_F(MainFormTest, OpensShowingTheDtrFrameWholeOrMaximised) {
    auto w = makeWindow();
    // The needed height adds the ribbon's 107, the DTR frame's design height and the status bar.
    // The window opens at exactly that size when it fits the available area less 16 x 40, and
    // maximised otherwise.
    const QSize needed = w->openingClientSize();
    EXPECT_EQ(needed.width(), TDataTodtr_Frames::designSize().width());
    EXPECT_EQ(needed.height(),
              107 + TDataTodtr_Frames::designSize().height() + w->statusBar()->sizeHint().height());
    const QSize room = QApplication::primaryScreen()->availableGeometry().size() - QSize(16, 40);
    if (needed.width() <= room.width() && needed.height() <= room.height()) {
        EXPECT_EQ(w->size(), needed);
        EXPECT_FALSE(w->windowState() & Qt::WindowMaximized);
    } else {
        EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    }
    // The frame fills the container and the window; scroll bars only when the window is smaller.
    w->revealRibbon();
    w->show();
    w->showNormal();
    // The extra 200 x 100 must all go to the frame, which fills the container.
    w->resize(needed.width() + 200, needed.height() + 100);
    w->CreateNewFrame<FrameA>();
    QTest::qWait(20);
    EXPECT_EQ(w->currentFrame()->size(),
              QSize(needed.width() + 200, TDataTodtr_Frames::designSize().height() + 100));
}

TEST_F(MainFormTest, ClockWritesTheTimeCheckIntoTheFirstPanel) {
    auto w = makeWindow();
    EXPECT_TRUE(ClockTask::timeCheckText().startsWith("Time Check : "));
    EXPECT_TRUE(ClockTask::timeCheckText().endsWith(" "));
    // The clock must write the time check into panel 0 within 3 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->panelText(0).startsWith("Time Check : "); }, 3000));
}

// "Change DPI" with a custom value: the window's own sizes follow at once,
// the choice is kept in [Control] and applies at the next start.
TEST_F(MainFormTest, ChangeDpiScalesTheWindowLiveAndIsKept) {
    // A local ScreenScale keeps the custom choice out of other tests' contexts.
    ScreenScale scale;
    FrameContext context{m_db, m_session, m_ini, scale};
    const double designFont = QApplication::font().pointSizeF();
    {
        TMainForm w(context);
        w.revealRibbon();
        w.show();
        w.showNormal();
        TPopupScalings* popup = w.scalingPopup();
        // 144 is taken as a factor of 1.5: the ribbon's 107 becomes 160.5, rounded to 161, and the
        // application font grows by the same factor.
        popup->chooseCustom(144);
        EXPECT_EQ(w.sSpeedButton1->text(), "Custom PPI: 144");
        EXPECT_EQ(popup->customEntry()->text(), "Custom PixelsPerInch value: 144");
        EXPECT_TRUE(popup->customEntry()->font().bold());
        EXPECT_FALSE(popup->autoEntry()->font().bold());
        EXPECT_EQ(w.sPageControl1->height(), 161); // 107 x 1.5
        EXPECT_EQ(w.sSpeedButton6->iconSize(), QSize(48, 48));
        QList<int> panels;
        for (int i = 0; i < 4; ++i)
            panels << w.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i))->width();
        EXPECT_EQ(panels, (QList<int>{285, 420, 225, 225}));
        EXPECT_DOUBLE_EQ(QApplication::font().pointSizeF(), designFont * 1.5);
        // The window grows to show the frame whole, or is maximised on a small screen.
        QTest::qWait(20);
        EXPECT_TRUE(w.isMaximized() || w.size() == w.openingClientSize());
        w.close();
    }
    EXPECT_EQ(m_ini.readString("Control", "PixelsPerInch"), "144");
    // Resetting the in-memory scale shows that the next window takes 144 from [Control], and so
    // starts custom again.
    scale.setAuto();
    {
        TMainForm w(context); // the next start
        EXPECT_TRUE(scale.custom());
        EXPECT_EQ(scale.pixelsPerInch(), 144);
        EXPECT_EQ(w.sSpeedButton1->text(), "Custom PPI: 144");
        // Choosing Auto labels the button with the system value and restores the ribbon and font.
        // Closing the window then stores "0".
        w.scalingPopup()->chooseAuto();
        EXPECT_EQ(w.sSpeedButton1->text(),
                  QStringLiteral("Auto PPI: %1").arg(ScreenScale::systemPixelsPerInch()));
        EXPECT_EQ(w.sPageControl1->height(), 107);
        EXPECT_DOUBLE_EQ(QApplication::font().pointSizeF(), designFont);
        w.close();
    }
    EXPECT_EQ(m_ini.readString("Control", "PixelsPerInch"), "0");
}

TEST_F(MainFormTest, ExternalSkinsAreTheInstalledStyleSheets) {
    // The listed order is High Contrast, Midnight, Office Blue, which makes ExternalSkin1 the
    // Midnight entry.
    m_ini.writeString("Control", "SkinDirectory", ORV_BIN_DIR "/Skins");
    auto w = makeWindow();
    w->GenerateSkinsList();
    QStringList listed;
    for (const QAction* a : w->externalSkinsMenu()->findChildren<QAction*>())
        if (a->objectName().startsWith("ExternalSkin"))
            listed << a->text();
    EXPECT_EQ(listed, (QStringList{"High Contrast", "Midnight", "Office Blue"}));
    auto* midnight = w->externalSkinsMenu()->findChild<QAction*>("ExternalSkin1");
    ASSERT_NE(midnight, nullptr);
    midnight->trigger();
    EXPECT_EQ(w->skins().skinName(), "Midnight");
    EXPECT_TRUE(qApp->styleSheet().contains("#1f2329"));
    // What style sheets cannot colour (links, message boxes) comes from the sheet's @palette lines.
    EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor("#1f2329"));
    EXPECT_EQ(qApp->palette().color(QPalette::Link), QColor("#8ab4f8"));
    // Returning to the default skin clears the application's style sheet, so later tests start
    // unskinned.
    w->skins().setSkinName(SkinManager::defaultSkin());
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

TEST_F(MainFormTest, EveryTwentiethExternalSkinStartsANewColumn) {
    // 45 empty sheets, Skin 00 to Skin 44. Zero-padding makes name order match number order.
    for (int i = 0; i < 45; ++i) {
        QFile f(m_dir.filePath(QStringLiteral("Skins/Skin %1.qss").arg(i, 2, 10, QLatin1Char('0'))));
        QDir().mkpath(QFileInfo(f).path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    m_ini.writeString("Control", "SkinDirectory", m_dir.filePath("Skins"));
    auto w = makeWindow();
    w->GenerateSkinsList();
    auto* columns = w->externalSkinsMenu()->findChild<QWidget*>("ExternalSkinColumns");
    ASSERT_NE(columns, nullptr);
    // adjustSize lays out the button geometry without showing the menu.
    columns->adjustSize();
    // Returns an empty rectangle for a missing button, so a missing button fails the comparisons
    // instead of crashing.
    const auto at = [&](int i) {
        const auto* b = columns->findChild<QToolButton*>(QStringLiteral("ExternalSkinButton%1").arg(i));
        return b ? b->geometry() : QRect();
    };
    // Columns hold 20 buttons each: 0-19, 20-39 and 40-44. Each new column starts at the first
    // row's height.
    EXPECT_EQ(at(19).x(), at(0).x());
    EXPECT_GT(at(19).y(), at(0).y());
    for (const int first : {20, 40}) {
        EXPECT_GT(at(first).x(), at(first - 1).x()) << first;
        EXPECT_EQ(at(first).y(), at(0).y()) << first;
    }
    EXPECT_EQ(at(44).x(), at(40).x());
}

TEST(PopupScaling, TrackBarSnapsNearTheMarks) {
    // A position 2 away from a mark snaps to it (118 and 122 to 120). A position 3 away stays
    // where it is (123), and so does 147, which is near no mark.
    const std::pair<int, int> cases[] = {{118, 120}, {122, 120}, {123, 123}, {120, 120},
                                         {94, 96},   {190, 192}, {72, 72},   {147, 147}};
    for (const auto& [position, expected] : cases)
        EXPECT_EQ(TPopupScalings::snapToMark(position), expected) << position;
}

} // namespace

#include "MainFormTest.moc"
