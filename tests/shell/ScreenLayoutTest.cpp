// The screens at the program's screen scales: nothing cut, nothing outside
// its window, and the DTR frame growing with the main window.
#include "dtr/DtrTestData.h"

#include "IniFile.h"
#include "accounts/ActivationForm.h"
#include "accounts/ChangepassForm.h"
#include "accounts/ForgotPassForm.h"
#include "accounts/LoginForm.h"
#include "accounts/SignupForm.h"
#include "data/Session.h"
#include "dtr/CheckinoutForm.h"
#include "dtr/DataTodtrFrame.h"
#include "dtr/HolidayForm.h"
#include "fixtures/LayoutChecks.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/TestDatabase.h"
#include "shell/DesignLayout.h"
#include "shell/MainForm.h"
#include "shell/ScreenScale.h"
#include "shell/SkinManager.h"
#include "shell/WelcomeForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace orv;
using namespace orv::test;

namespace {

// Fixture for the layout checks. It holds a settings file in a temporary directory, a session for
// user 3, a screen scale and one frame at a time, and it bundles the first three with the database
// into the FrameContext that every screen is built from.
class ScreenLayoutTest : public DatabaseTest {
protected:
    // DatabaseTest::SetUp must run first so that db() exists, and m_ini must exist before
    // m_context is built from it. The inserted end_user row has the same id, 3, as
    // m_session.userid.
    void SetUp() override {
        DatabaseTest::SetUp();
        m_ini = std::make_unique<IniFile>(m_dir.filePath("System_Control.ini"));
        m_session.userid = "3";
        m_context = std::make_unique<FrameContext>(FrameContext{db(), m_session, *m_ini, m_scale});
        database().exec("INSERT INTO end_user (end_userid, usernames) VALUES (3, 'clerk')");
        // A long name, as the name label shows it.
        addPerson(db(), 1001, "1", "Dela Cruz", "Maria Concepcion", "Santos", "Jr.");
        addPunch(db(), 1, "2024-10-04 08:10:00", "check-in");
    }
    // The frame is destroyed before DatabaseTest::TearDown, so it goes while the database is still
    // open. The scale is reset so the next test starts at the system scale.
    void TearDown() override {
        m_frame.reset();
        m_scale.setAuto(); // the application font back to its design size
        DatabaseTest::TearDown();
    }
    // Asking for the system's own density switches to automatic scaling rather than a custom value
    // equal to it, so a loop over densities also covers the automatic path.
    void setPixelsPerInch(int ppi) {
        if (ppi == ScreenScale::systemPixelsPerInch())
            m_scale.setAuto();
        else
            m_scale.setCustom(ppi);
        QApplication::processEvents(); // the application font reaches every widget
    }
    // The DTR frame with a month and an employee picked, at its smallest size.
    TDataTodtr_Frames& openFrame() {
        m_frame = std::make_unique<TDataTodtr_Frames>(*m_context, nullptr);
        m_frame->show();
        // AfterCreation runs only after show(). The wait then allows up to 10 s for the year list
        // to fill before any year is picked.
        m_frame->AfterCreation();
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_frame->sComboBox2->count() > 0; }, 10000));
        TDataTodtr_Frames& f = *m_frame;
        // The year is picked before the month. Setting the index alone does not run the click
        // handlers, so each one is called by hand.
        f.sComboBox2->setCurrentIndex(f.sComboBox2->findText("2024"));
        f.sComboBox2Click();
        f.sComboBox1->setCurrentIndex(f.sComboBox1->findText("October"));
        f.sComboBox1Click();
        // Searching "dela" finds the long name added in SetUp. Double-clicking the first result
        // row picks that employee, as a user would.
        QTest::keyClicks(f.sEdit1, "dela");
        QTest::keyClick(f.sEdit1, Qt::Key_Return);
        const QModelIndex first = f.sDBGrid1->model()->index(0, 0);
        Q_EMIT f.sDBGrid1->doubleClicked(first);
        EXPECT_TRUE(f.employeePicked());
        // The spy is attached before the click so that a generationFinished emitted during click()
        // is still counted.
        QSignalSpy generated(&f, &TDataTodtr_Frames::generationFinished);
        f.sButton1->click();
        EXPECT_TRUE(generated.wait(10000));
        // The frame is shrunk to its minimum size, the tightest case for the cut checks.
        f.resize(f.minimumSize());
        QApplication::processEvents();
        return f;
    }
    QTemporaryDir m_dir;
    std::unique_ptr<IniFile> m_ini;
    Session m_session;
    ScreenScale m_scale;
    std::unique_ptr<FrameContext> m_context;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<TDataTodtr_Frames> m_frame;
};

// At each density the minimum size is the design size passed through the scale. At 96 that is
// 960x640, and at 144 it is 960*144/96 = 1440 by 640*1.5 = 960.
TEST_F(ScreenLayoutTest, DtrFrameIsWholeAtItsDesignSizeAtEveryScale) {
    for (const int ppi : {96, 120, 144, 192}) {
        SCOPED_TRACE(ppi);
        setPixelsPerInch(ppi);
        TDataTodtr_Frames& f = openFrame();
        EXPECT_EQ(f.minimumSize(), m_scale.px(TDataTodtr_Frames::designSize()));
        EXPECT_EQ(f.size(), f.minimumSize());
        EXPECT_TRUE(f.sLabel1->text().startsWith("Dela Cruz, Maria Concepcion"));
        expectNothingCut(f);
        // The day list shows the whole month (31 days), titles as large as the rows.
        EXPECT_EQ(f.sDBGrid2->model()->rowCount(), 31);
        // A maximum of 0 means all 31 rows fit without scrolling.
        EXPECT_EQ(f.sDBGrid2->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(f.sDBGrid2->horizontalHeader()->font().pointSizeF(), f.sDBGrid2->font().pointSizeF());
    }
}

// The frame grows by 300x200 from its minimum. Each widget is compared with its own geometry
// before the resize, so the test holds at whatever scale the fixture starts.
TEST_F(ScreenLayoutTest, DtrFrameGrowsWithTheWindow) {
    TDataTodtr_Frames& f = openFrame();
    const QRect days = f.sDBGrid2->geometry();
    const QRect verifier = f.sEdit8->geometry();
    const QRect payroll = f.sGroupBox1->geometry();
    const QRect generate = f.sButton1->geometry();

    f.resize(f.width() + 300, f.height() + 200);
    QApplication::processEvents();
    // The day list widens by 300 and grows taller by 200. The payroll box moves right by 300 and
    // grows taller by 200.
    EXPECT_EQ(f.sDBGrid2->geometry(), days.adjusted(0, 0, 300, 200)); // the day list takes the room
    EXPECT_EQ(f.sEdit8->geometry(), verifier.translated(300, 0));     // the right column keeps to the edge
    EXPECT_EQ(f.sGroupBox1->geometry(), payroll.adjusted(300, 0, 300, 200));
    EXPECT_EQ(f.sButton1->geometry(), generate); // the top row stays
    expectNothingCut(f);
}

// The frame stays open while the scale changes, so widgets are rescaled in place. Every value
// moves by 1.5 between 96 and 144 and then comes back.
TEST_F(ScreenLayoutTest, ChangingTheScaleRescalesTheOpenFrame) {
    TDataTodtr_Frames& f = openFrame();
    const int day = f.dayRows().result().columnIndex("DAY");
    ASSERT_GE(day, 0);
    const int dayWidth = f.sDBGrid2->columnWidth(day);
    EXPECT_EQ(dayWidth, 100);
    const int nameFont = f.sLabel1->font().pixelSize();

    setPixelsPerInch(144);
    EXPECT_EQ(f.minimumSize(), QSize(1440, 960));
    f.resize(f.minimumSize());
    QApplication::processEvents();
    // 552*1.5 = 828 and 24*1.5 = 36. 95*1.5 = 142.5 gives 143 and 21*1.5 = 31.5 gives 32, so the
    // halves round up.
    EXPECT_EQ(f.sButton1->geometry(), QRect(828, 36, 143, 32));
    EXPECT_EQ(f.sLabel1->font().pixelSize(), qRound(nameFont * 1.5));
    EXPECT_EQ(f.sDBGrid2->columnWidth(day), 150);
    expectNothingCut(f);

    setPixelsPerInch(96);
    EXPECT_EQ(f.minimumSize(), QSize(960, 640));
    f.resize(f.minimumSize());
    QApplication::processEvents();
    EXPECT_EQ(f.sButton1->geometry(), QRect(552, 24, 95, 21));
    EXPECT_EQ(f.sLabel1->font().pixelSize(), nameFont);
    expectNothingCut(f);
}

// The program's dialogs, created at each scale as the program creates them.
TEST_F(ScreenLayoutTest, DialogsAreWholeAtEveryScale) {
    m_session.con_stat = "fail"; // the splash does no work
    for (const int ppi : {96, 144}) {
        SCOPED_TRACE(ppi);
        setPixelsPerInch(ppi);
        // The main form and the dialogs are rebuilt inside the loop, after the scale is set, so
        // that each is created at that density.
        TMainForm main(*m_context);
        // This login form is kept apart from the list because the activation and check-in popups
        // are built on it.
        auto login = std::make_unique<TLogin_forms>(*m_context, main);
        std::vector<std::unique_ptr<QWidget>> dialogs;
        dialogs.push_back(std::make_unique<THoliday_forms>(*m_context));
        dialogs.push_back(std::make_unique<TLogin_forms>(*m_context, main));
        dialogs.push_back(std::make_unique<TSignup_forms>(*m_context, &main));
        dialogs.push_back(std::make_unique<TForgotPass_forms>(*m_context, &main));
        dialogs.push_back(std::make_unique<Tchangepass_forms>(*m_context, &main));
        dialogs.push_back(std::make_unique<TWelcome_forms>(*m_context, main));
        dialogs.push_back(
            std::make_unique<TActivation_forms>(*m_context, "clerk", "clerk@example.org", login.get()));
        auto* checkinout = new Tcheckinout_forms(*m_context, login.get());
        checkinout->sSpeedButton1->setEnabled(false);
        // The dialogs are shown one at a time and hidden again after their check.
        for (auto& d : dialogs) {
            SCOPED_TRACE(d->objectName().toStdString());
            d->show();
            QApplication::processEvents();
            expectNothingCut(*d);
            d->hide();
        }
        checkinout->popupAt(QPoint(10, 10));
        QApplication::processEvents();
        expectNothingCut(*checkinout);
        // The popup's size is its design size of 157x26 put through the current scale.
        EXPECT_EQ(checkinout->size(), m_scale.px(QSize(157, 26)));
        checkinout->close();
    }
}

// Every installed skin keeps the DTR frame and the login whole at 96 and 144.
TEST_F(ScreenLayoutTest, InstalledSkinsKeepTheScreensWhole) {
    SkinManager skins;
    skins.setSkinDirectory(ORV_BIN_DIR "/Skins");
    // At least two skins must be installed, so that switching between them is exercised.
    ASSERT_GE(skins.externalSkins().size(), 2);
    TMainForm main(*m_context);
    for (const QString& skin : skins.externalSkins()) {
        skins.setSkinName(skin);
        // Each skin must leave a non-empty application style sheet. Otherwise the checks below
        // would only test the unstyled look.
        ASSERT_FALSE(qApp->styleSheet().isEmpty()) << skin.toStdString();
        for (const int ppi : {96, 144}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(skin).arg(ppi).toStdString());
            setPixelsPerInch(ppi);
            expectNothingCut(openFrame());
            TLogin_forms login(*m_context, main);
            login.show();
            QApplication::processEvents();
            expectNothingCut(login);
        }
    }
    // The default skin is put back so later tests do not run under the last skin tried.
    skins.setSkinName(SkinManager::defaultSkin());
}

} // namespace
