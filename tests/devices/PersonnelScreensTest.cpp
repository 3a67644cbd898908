// The personnel frame and the import dialog, clicked through offscreen
// against two zksim terminals and a payroll database: a clerk registers a new
// hire, enrols a finger, reads it back, and imports the person into the other
// office's terminal.
#include "ZkSimulator.h"

#include "IniFile.h"
#include "data/DataCon.h"
#include "data/Session.h"
#include "devices/ImportBioForm.h"
#include "devices/PersonnelFrame.h"
#include "fixtures/LayoutChecks.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/TestDatabase.h"
#include "registry/PersonnelRegister.h"
#include "shell/MainForm.h"
#include "shell/ScreenScale.h"
#include "shell/SkinManager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace orv;
using orv::sim::SimulatorOptions;
using orv::sim::SimulatorState;
using orv::sim::ZkSimulator;

namespace {

// The fixture starts two simulated terminals, fills a payroll database with two job order
// employees and the main database with two offices, their terminals and one stored person, bio ID
// 30 of Accounting; the frame itself is built lazily by frame().
class PersonnelScreensTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        // The base setup runs first, since database() and db() below depend on it.
        DatabaseTest::SetUp();
        SimulatorOptions options;
        options.chunkPauseMs = 0;
        for (auto& sim : m_sims) {
            sim = std::make_unique<ZkSimulator>(options);
            sim->start();
        }
        m_payroll.exec(
            "INSERT INTO jo_emplyee (jo_employeeid, employee_lname, employee_fname, employee_mname, "
            "employee_ext) VALUES (1031, 'Tolentino', 'Ramil', 'Dizon', NULL), "
            "(1032, 'Velasco', 'Katherine', NULL, NULL); INSERT INTO end_users (usernames) VALUES ('x')");
        // Device rows are inserted after the simulators start because their ports are only known
        // then; office 1 is m_sims[0] and office 2 is m_sims[1], as sim() assumes.
        database().exec(
            QStringLiteral("INSERT INTO offices (officeid, off_name) VALUES (1, 'Accounting'), "
                           "(2, 'Budget'); INSERT INTO zkteco_devices VALUES "
                           "(1, '127.0.0.1', %1, 1), (2, '127.0.0.1', %2, 1);"
                           "INSERT INTO bioemp_profile (employeeid, bioid, lname, fname, officeid, "
                           "emp_type) VALUES (1001, '30', 'Santos', 'Juan', 1, 'Job Order')")
                .arg(m_sims[0]->port())
                .arg(m_sims[1]->port()));
        // A copy of the main settings carries the payroll database's name, so the frame's payroll
        // fields can be prefilled from the program's own connection.
        ConnectionSettings settings = db().settings();
        settings.payrollDatabase = m_payroll.name();
        m_main = std::make_unique<DataCon>(settings);
        m_main->connect();
        m_ini = std::make_unique<IniFile>(m_dir.filePath("System_Control.ini"));
        // The context keeps references to m_main, m_session, m_ini and m_scale, so those members
        // have to outlive every frame and form built from it.
        m_context = std::make_unique<FrameContext>(FrameContext{*m_main, m_session, *m_ini, m_scale});
    }
    void TearDown() override {
        // The frame goes first, while the databases and terminals it used still exist.
        m_frame.reset();
        m_scale.setAuto(); // the application font back to its design size
        DatabaseTest::TearDown();
    }

    // The first call builds, initialises and shows the frame and waits 20 ms for its events; later
    // calls return the same frame until TearDown.
    TPersonnel_Frames& frame() {
        if (!m_frame) {
            m_frame = std::make_unique<TPersonnel_Frames>(*m_context, nullptr);
            m_frame->AfterCreation();
            m_frame->show();
            QTest::qWait(20);
        }
        return *m_frame;
    }
    // Clicks and waits for the box the click ends with.
    void clickAndWait(QAbstractButton* b) {
        // Only a box shown after the click counts, so earlier boxes cannot end the wait; a 15 s
        // timeout fails and leaves this helper, but the calling test goes on.
        const size_t before = dialogs.shown().size();
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.shown().size() > before; }, 15000));
    }
    void waitIdle() {
        // busy() stays true while a terminal job such as an enrolment runs; it is polled for up to
        // 15 s.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !frame().busy(); }, 15000));
    }
    void enter(QLineEdit* e, const QString& text) {
        // Return makes the edit run its own handling, which setText alone does not trigger.
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    void connectTo(QComboBox* list, QAbstractButton* connect, const QString& office) {
        // findText gives -1 for an unknown office, which leaves nothing selected, so the connect
        // checks below fail.
        list->setCurrentIndex(list->findText(office));
        clickAndWait(connect);
        EXPECT_EQ(dialogs.last().text, "You are now connected to " + office + " device.");
        EXPECT_EQ(dialogs.last().caption, "Connect confirmed");
    }

    ZkSimulator& sim(int office) { return *m_sims[office - 1]; }
    test::ScriptedDialogs dialogs;
    ScreenScale m_scale;
    std::unique_ptr<DataCon> m_main;
    std::unique_ptr<FrameContext> m_context;

private:
    test::TestDatabase m_payroll{test::TestDatabase::Kind::Payroll};
    std::unique_ptr<ZkSimulator> m_sims[2];
    QTemporaryDir m_dir;
    std::unique_ptr<IniFile> m_ini;
    Session m_session;
    std::unique_ptr<TPersonnel_Frames> m_frame;
};

TEST_F(PersonnelScreensTest, AClerkRegistersANewHireEnrolsAFingerAndReadsItBack) {
    TPersonnel_Frames& f = frame();
    test::expectNothingCut(f);
    EXPECT_EQ(f.sComboBox1->count(), 2);
    EXPECT_FALSE(f.sGroupBox2->isVisible());
    EXPECT_FALSE(f.sDBGrid1->isVisible());
    for (QWidget* w :
         std::initializer_list<QWidget*>{f.sSpeedButton1, f.sSpeedButton2, f.sSpeedButton3, f.sComboBox4})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

    // Terminal work before a connect.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{f.sButton2, f.sButton8, f.sButton9}) {
        // All three buttons need a terminal, so each answers with the same box before a connect.
        clickAndWait(b);
        EXPECT_EQ(dialogs.last().text, "Please connect to a device first.");
    }
    connectTo(f.sComboBox1, f.sButton1, "Accounting");
    EXPECT_FALSE(f.sComboBox1->isEnabled());
    EXPECT_FALSE(f.sButton1->isEnabled());
    // The version is read from the connected simulator, which reports 10 when no other version is
    // set.
    EXPECT_EQ(f.fingerprintVersion(), 10);

    // The payroll connection, from the program's own settings.
    QTest::mouseClick(f.sButton3, Qt::LeftButton);
    ASSERT_TRUE(f.sGroupBox2->isVisible());
    test::expectNothingCut(f);
    EXPECT_EQ(f.sEdit4->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f.sEdit4->text(), m_main->settings().password);
    EXPECT_EQ(f.sEdit5->text(), m_main->settings().payrollDatabase);
    QTest::mouseClick(f.sButton4, Qt::LeftButton);
    // The joined box texts explain a timeout, since a failed payroll connect ends with a box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.payrollConnected(); }, 15000))
        << dialogs.texts().join('|').toStdString();
    EXPECT_FALSE(f.sGroupBox2->isVisible());
    EXPECT_FALSE(f.sButton3->isEnabled());

    // Save before an employee is picked says so.
    f.sEdit10->setText("31");
    // Saving needs an employee picked from payroll; a typed bio ID alone is refused.
    clickAndWait(f.sButton5);
    EXPECT_TRUE(dialogs.last().text.startsWith("Please pick the employee from the payroll database first"));

    enter(f.sEdit1, "tol");
    ASSERT_TRUE(f.sDBGrid1->isVisible());
    // Of the two payroll rows only Tolentino matches "tol", and the hidden column 0 is why the
    // double click uses column 1.
    EXPECT_EQ(f.sDBGrid1->model()->rowCount(), 1);
    EXPECT_TRUE(f.sDBGrid1->isColumnHidden(0));
    test::expectNothingCut(f);
    const QModelIndex row = f.sDBGrid1->model()->index(0, 1);
    emit f.sDBGrid1->doubleClicked(row);
    EXPECT_FALSE(f.sDBGrid1->isVisible());
    EXPECT_EQ(f.sEdit1->text(), "");
    // The pick uppercases the payroll names and builds the display name as "LAST,FIRST".
    EXPECT_EQ(f.sEdit8->text(), "TOLENTINO");
    EXPECT_EQ(f.sEdit6->text(), "RAMIL");
    EXPECT_EQ(f.sEdit7->text(), "DIZON");
    EXPECT_EQ(f.sEdit11->text(), "TOLENTINO,RAMIL");
    EXPECT_EQ(f.employeeid(), 1031);

    f.sComboBox2->setCurrentIndex(f.sComboBox2->findText("Budget"));
    // The person is filed under Budget while the connected terminal is Accounting's; the enrolment
    // below still goes to the connected terminal, sim(1).
    EXPECT_EQ(f.officeid(), 2);
    f.sComboBox3->setCurrentIndex(f.sComboBox3->findText("Job Order"));
    enter(f.sEdit10, "");
    // An empty bio ID on Return is filled with the next free one for Job Order: 30 belongs to
    // Santos, so 31.
    EXPECT_EQ(f.sEdit10->text(), "31") << "the next free Job Order bio ID";
    f.sEdit10->setText("30");
    EXPECT_TRUE(f.sEdit10->styleSheet().contains("red")) << "30 is Santos's";
    f.sEdit10->setText("31");
    EXPECT_FALSE(f.sEdit10->styleSheet().contains("red"));
    // After saving, the identity fields lock and the enrol buttons open, so the bio ID sent to the
    // terminal matches the stored one.
    QTest::mouseClick(f.sButton5, Qt::LeftButton);
    EXPECT_FALSE(f.sButton5->isEnabled());
    EXPECT_FALSE(f.sEdit10->isEnabled());
    EXPECT_TRUE(f.sSpeedButton1->isEnabled());
    EXPECT_TRUE(f.sSpeedButton2->isEnabled());
    // Read through db(), not through the frame's own connection m_main.
    const auto saved = PersonnelRegister(db()).personWithBioId(31);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->displayName, "TOLENTINO,RAMIL");
    EXPECT_EQ(saved->officeid, 2);

    // Enrol finger 4: zksim completes it at once.
    QTest::mouseClick(f.sSpeedButton1, Qt::LeftButton);
    ASSERT_TRUE(f.sComboBox4->isEnabled());
    f.sComboBox4->setCurrentIndex(4);
    // activated is emitted by hand because Qt sends it only on user interaction, not on
    // setCurrentIndex; index 4 is finger 4, as the read-back below checks.
    emit f.sComboBox4->activated(4);
    EXPECT_TRUE(f.busy());
    EXPECT_FALSE(f.sSpeedButton3->isEnabled()) << "disabled while the enrolment runs";
    waitIdle();
    EXPECT_TRUE(f.sSpeedButton3->isEnabled());
    ASSERT_EQ(sim(1).state().templates.size(), 1u);
    EXPECT_EQ(sim(1).state().users.at(0).name, "TOLENTINO,RAMIL");

    // "Next" wants the read-back first.
    clickAndWait(f.sButton6);
    // Next refuses until the template has been read back into the register.
    EXPECT_EQ(dialogs.last().text, "Please click the enroll button!");

    clickAndWait(f.sSpeedButton3);
    EXPECT_EQ(dialogs.last().text, "Done!");
    EXPECT_FALSE(f.sSpeedButton3->isEnabled());
    const TerminalPerson back = *PersonnelRegister(db()).personWithBioId(31);
    EXPECT_EQ(back.templates.fingers[4].index, 4);
    // The register keeps templates as base64 text, so decoding must give the simulator's raw
    // bytes.
    EXPECT_EQ(QByteArray::fromBase64(back.templates.fingers[4].data.toLatin1()),
              sim(1).state().templates.at(0).data);

    QTest::mouseClick(f.sButton6, Qt::LeftButton);
    // Concatenating the three fields checks that all of them were cleared.
    EXPECT_EQ(f.sEdit8->text() + f.sEdit10->text() + f.sComboBox2->currentText(), "");
    EXPECT_TRUE(f.sButton5->isEnabled());
    EXPECT_FALSE(f.employeeid().has_value()) << "Next forgets the picked employee";

    // "Trans" writes a stored person to the connected terminal; sButton9 counts its punches.
    f.sEdit12->setText(QString::number(back.profileid));
    clickAndWait(f.sButton8);
    EXPECT_EQ(dialogs.last().text, "Done");
    sim(1).punch("31");
    clickAndWait(f.sButton9);
    EXPECT_EQ(dialogs.last().text, "1");
}

TEST_F(PersonnelScreensTest, TheImportDialogWritesAPersonWithTheTemplatesIntoAnotherOfficesTerminal) {
    // The state is set before the frame connects, so user 30's fingerprints and face are there to
    // read back; the local copy a keeps the bytes for comparison.
    SimulatorState a;
    a.ensureUsers({"30"});
    a.addTemplates({"30"});
    sim(1).setState(a);
    {
        TPersonnel_Frames& f = frame();
        connectTo(f.sComboBox1, f.sButton1, "Accounting");
        // Unlock opens the bio ID field for a person already stored, without a payroll pick.
        QTest::mouseClick(f.sButton7, Qt::LeftButton); // Unlock: a person already stored
        f.sEdit10->setText("30");
        clickAndWait(f.sSpeedButton3);
        EXPECT_EQ(dialogs.last().text, "Done!");
    }

    TImportBio_forms form(*m_context, nullptr);
    form.show();
    QTest::qWait(20);
    test::expectNothingCut(form);
    EXPECT_EQ(form.sComboBox1->count(), 2);
    EXPECT_FALSE(form.sEdit1->isEnabled());
    EXPECT_FALSE(form.sButton2->isEnabled());
    // Index 1 is Budget, as the connect message below confirms.
    form.sComboBox1->setCurrentIndex(1);
    const size_t before = dialogs.shown().size();
    QTest::mouseClick(form.sButton1, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.shown().size() > before; }, 15000));
    EXPECT_EQ(dialogs.last().text, "You are now connected to Budget device.");
    EXPECT_TRUE(form.sEdit1->isEnabled());
    EXPECT_FALSE(form.sComboBox1->isEnabled());

    form.sEdit1->setText("san");
    QTest::keyClick(form.sEdit1, Qt::Key_Return);
    ASSERT_TRUE(form.sDBGrid1->isVisible());
    EXPECT_TRUE(form.sDBGrid1->isColumnHidden(0));
    emit form.sDBGrid1->doubleClicked(form.sDBGrid1->model()->index(0, 1));
    // Santos exists only in the register, not in payroll, and is shown as "Last, First".
    EXPECT_EQ(form.sEdit1->text(), "Santos, Juan");
    EXPECT_TRUE(form.sButton2->isEnabled());

    const size_t shown = dialogs.shown().size();
    QTest::mouseClick(form.sButton2, Qt::LeftButton);
    // The write button locks at once and stays locked until the next pick.
    EXPECT_FALSE(form.sButton2->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.shown().size() > shown; }, 15000));
    EXPECT_EQ(dialogs.last().text, "Done");
    EXPECT_EQ(form.sEdit1->text(), "");
    EXPECT_TRUE(form.sEdit1->isEnabled());
    EXPECT_FALSE(form.sButton2->isEnabled()) << "until the next pick";
    const SimulatorState b = sim(2).state();
    ASSERT_EQ(b.users.size(), 1u);
    EXPECT_EQ(b.users[0].userId, "30");
    EXPECT_EQ(b.users[0].privilege, 0) << "enabled";
    ASSERT_EQ(b.templates.size(), 2u);
    // Fingerprints and face reach Budget's terminal with the bytes Accounting's terminal held,
    // having passed through the register.
    EXPECT_EQ(b.templates[0].data, a.templates[0].data);
    ASSERT_EQ(b.faces.size(), 1u);
    EXPECT_EQ(b.faces[0].data, a.faces[0].data);
}

// Every installed skin keeps both screens whole at 96 and 144 pixels per
// inch, the frame with its payroll boxes and its grid shown.
TEST_F(PersonnelScreensTest, TheScreensAreWholeInEverySkinAtEveryScale) {
    SkinManager skins;
    skins.setSkinDirectory(ORV_BIN_DIR "/Skins");
    QStringList names = skins.externalSkins();
    // The default skin is prepended, so it is checked along with every skin found in the build's
    // Skins directory.
    names.prepend(SkinManager::defaultSkin());
    for (const QString& skin : names) {
        skins.setSkinName(skin);
        for (const int ppi : {96, 144}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(skin).arg(ppi).toStdString());
            // At the system's own density the scale goes back to automatic instead of a custom
            // value equal to it.
            if (ppi == ScreenScale::systemPixelsPerInch())
                m_scale.setAuto();
            else
                m_scale.setCustom(ppi);
            // Events are processed so the new skin and scale apply before the frame is built.
            QApplication::processEvents();
            TPersonnel_Frames f(*m_context, nullptr);
            f.AfterCreation();
            f.show();
            QApplication::processEvents();
            EXPECT_EQ(f.minimumSize(), m_scale.px(TPersonnel_Frames::designSize()));
            test::expectNothingCut(f);
            // The payroll boxes and the grid start hidden, so they are shown by hand to be checked
            // too.
            f.sGroupBox2->show();
            QApplication::processEvents();
            test::expectNothingCut(f);
            TImportBio_forms form(*m_context, nullptr);
            form.show();
            form.sDBGrid1->show();
            QApplication::processEvents();
            test::expectNothingCut(form);
        }
    }
    // The default skin is restored so that later tests do not run with the last skin found.
    skins.setSkinName(SkinManager::defaultSkin());
}

TEST_F(PersonnelScreensTest, TheRibbonOpensTheFrameAndTheDialogModally) {
    // This ini entry is what enables the terminals button asserted below.
    m_context->ini.writeString("upControl", "zkteco", "yes");
    TMainForm window(*m_context);
    window.revealRibbon();
    window.FormActivate();
    ASSERT_TRUE(window.sSpeedButton4->isEnabled());
    window.sSpeedButton4->click();
    EXPECT_NE(qobject_cast<TPersonnel_Frames*>(window.currentFrame()), nullptr);
    window.sSpeedButton9->click();
    EXPECT_EQ(dialogs.modalsShown(), QStringList{"orv::TImportBio_forms"});
}

} // namespace
