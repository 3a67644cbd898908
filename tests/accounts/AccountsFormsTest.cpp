/*
 * Drives the login, sign-up, activation, password-recovery, password-change and splash forms with
 * simulated keys and clicks against a test database and a local mail server. It checks the
 * recorded message boxes, database columns and whether the main form's ribbon is shown. The
 * fixture marks the session as connected and builds a FrameContext over the database, that session
 * and an INI file in a temporary directory, then a main form on that context. It points the INI's
 * mail settings at the test mail server and stores that server's account in accounts_nofi. Boxes
 * and modals go through ScriptedDialogs, where onNextModal registers a callback that runs inside
 * the next modal and returns its result code.
 */
#include "AccountsFixture.h"

#include "accounts/ActivationForm.h"
#include "accounts/ChangepassForm.h"
#include "accounts/ForgotPassForm.h"
#include "accounts/LoginForm.h"
#include "accounts/SignupForm.h"
#include "fixtures/MailServer.h"
#include "fixtures/ScriptedDialogs.h"

#include "IniFile.h"
#include "data/Background.h"
#include "data/Session.h"
#include "shell/FrameContext.h"
#include "shell/MainForm.h"
#include "shell/WelcomeForm.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

using namespace orv;

namespace {

class AccountsFormsTest : public test::AccountsTest {
protected:
    // The base SetUp runs first so db() is ready. The session fields are set before the context
    // and main form are built from it. The mail server's settings and account are stored before
    // any form that sends mail is opened.
    void SetUp() override {
        AccountsTest::SetUp();
        m_session.server = "localhost";
        m_session.con_stat = "ok";
        m_session.currentversion = "4";
        m_session.apps = "relaybolt";
        m_context = std::make_unique<FrameContext>(FrameContext{db(), m_session, m_ini});
        m_main = std::make_unique<TMainForm>(*m_context);
        m_mail = std::make_unique<test::MailServer>();
        m_mail->writeSettings(m_ini);
        db().execute(
            "INSERT INTO accounts_nofi (usernames, passwords) VALUES (:u, :p)",
            SqlParams().bind("u", m_mail->account().usernames).bind("p", m_mail->account().passwords));
    }
    // The main form and mail server are released before the base fixture's own teardown runs.
    void TearDown() override {
        m_main.reset();
        m_mail.reset();
        AccountsTest::TearDown();
    }
    // Clearing and then sending real key clicks, rather than setText, makes the field's keystroke
    // and text-edited handlers run as they would for a user.
    static void type(QLineEdit* e, const QString& text) {
        e->clear();
        QTest::keyClicks(e, text);
    }
    // isVisibleTo is used so the check does not depend on the main window itself being shown,
    // since some tests never show it. A page control that is visible but disabled still counts as
    // hidden.
    bool ribbonShown() const {
        return m_main->sPageControl1->isVisibleTo(m_main.get()) && m_main->sPageControl1->isEnabled();
    }
    // A separate connection and a fresh Session are used so the check leaves the fixture's session
    // and connection untouched. It is true only for a Granted outcome.
    bool logsIn(const QString& user, const QString& password) {
        DataCon other(database().settings());
        Session s;
        return LoginService(other, s).login(user, password).outcome == LoginService::Outcome::Granted;
    }

    // m_dir is declared before m_ini because members are initialised in declaration order, and
    // m_ini's path comes from m_dir.
    QTemporaryDir m_dir;
    IniFile m_ini{m_dir.filePath("System_Control.ini")};
    Session m_session;
    std::unique_ptr<FrameContext> m_context;
    std::unique_ptr<TMainForm> m_main;
    std::unique_ptr<test::MailServer> m_mail;
    test::ScriptedDialogs m_dialogs;
};

// The password differs from the stored one only in letter case ("PW" against "pw"), and it is
// still refused. Exactly one warning with an empty caption appears, and the login stays open and
// usable.
TEST_F(AccountsFormsTest, WrongCredentialsWarnAndChangeNothing) {
    addUser("alice", "pw");
    m_main->show();
    TLogin_forms login(*m_context, *m_main);
    login.show();
    type(login.sEdit1, "alice");
    type(login.sEdit2, "PW");
    QTest::mouseClick(login.sButton1, Qt::LeftButton);
    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_EQ(m_dialogs.last().icon, MsgIcon::Warning);
    EXPECT_EQ(m_dialogs.last().caption, "");
    EXPECT_EQ(m_dialogs.last().text, "Wrong email/number or password!");
    EXPECT_TRUE(login.isVisible());
    EXPECT_TRUE(login.sButton1->isEnabled());
    EXPECT_FALSE(ribbonShown());
    EXPECT_EQ(m_main->panelText(1), "");
}

TEST_F(AccountsFormsTest, EnterLogsInOnceRevealsTheRibbonAndWelcomes) {
    addUser("alice", "pw");
    m_main->show();
    TLogin_forms login(*m_context, *m_main);
    login.show();
    // The session's pid already matches the fixture connection's backend pid before any
    // credentials are typed.
    EXPECT_EQ(m_session.pid, QString::number(db().backendPid())); // read at activation
    type(login.sEdit1, "alice");
    type(login.sEdit2, "pw");
    // The two characters of "pw" are masked as two asterisks.
    EXPECT_EQ(login.sEdit2->displayText(), "**");
    QTest::keyClick(login.sEdit2, Qt::Key_Return);
    // On failure, the texts of any unexpected boxes are printed joined by "|".
    EXPECT_TRUE(m_dialogs.shown().empty()) << m_dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(ribbonShown());
    EXPECT_EQ(m_main->panelText(1), "WELCOME : MARIA DELA CRUZ - local");
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_FALSE(login.isVisible());

    // Enter in the user-name field logs in with the password field as it is.
    TLogin_forms again(*m_context, *m_main);
    again.show();
    type(again.sEdit1, "alice");
    // The password field of this new form is empty, so Enter in the user-name field attempts a
    // login with "alice" and an empty password, and that attempt is refused.
    QTest::keyClick(again.sEdit1, Qt::Key_Return);
    EXPECT_EQ(m_dialogs.last().text, "Wrong email/number or password!");
    EXPECT_EQ(m_dialogs.shown().size(), 1u); // one attempt, not two
}

TEST_F(AccountsFormsTest, GuardMessagesForAnAccountInUseElsewhere) {
    addUser("alice", "pw");
    // A second connection logs the same account in first, so it counts as in use when this form
    // tries.
    DataCon elsewhere(database().settings());
    Session elsewhereSession;
    ASSERT_EQ(LoginService(elsewhere, elsewhereSession).login("alice", "pw").outcome,
              LoginService::Outcome::Granted);

    TLogin_forms login(*m_context, *m_main);
    login.show();
    type(login.sEdit1, "alice");
    type(login.sEdit2, "pw");
    QTest::mouseClick(login.sButton1, Qt::LeftButton);
    EXPECT_EQ(m_dialogs.last().icon, MsgIcon::Warning);
    EXPECT_EQ(m_dialogs.last().caption, "");
    EXPECT_EQ(m_dialogs.last().text, "This account is already log-in to other unit!");
    EXPECT_FALSE(ribbonShown());

    // The idle threshold drops to 1 s and the wait is 1.5 s, so the other session now counts as
    // idle. The next attempt then gets the information box asking to log in again instead of the
    // in-use warning.
    login.service().setIdleThreshold(std::chrono::seconds(1));
    QThread::msleep(1500);
    QTest::mouseClick(login.sButton1, Qt::LeftButton);
    EXPECT_EQ(m_dialogs.last().icon, MsgIcon::Information);
    EXPECT_EQ(m_dialogs.last().caption, "");
    EXPECT_EQ(m_dialogs.last().text, "Please log-in again, thank you!");
    EXPECT_FALSE(ribbonShown());
    EXPECT_TRUE(login.isVisible());
}

TEST_F(AccountsFormsTest, UnverifiedAccountGetsTheActivationDialogOverTheLogin) {
    const int id = addUser("bob", "pw", 0, false, "bob_s@office.test"); // code 42
    TLogin_forms login(*m_context, *m_main);
    login.show();
    QString usernm, emails;
    QStringList afterWrongCode;
    // This callback runs while the activation dialog is modal during the login click. "0x0042"
    // keeps only its digits, giving "00042", which is refused as a wrong code, so the code is
    // compared as text and not as the number 42. Setting "42" and pressing Enter then verifies the
    // account.
    m_dialogs.onNextModal([&](QDialog& d) {
        auto& a = dynamic_cast<TActivation_forms&>(d);
        usernm = a.usernm();
        emails = a.emails();
        EXPECT_TRUE(ribbonShown());           // already revealed behind the login
        QTest::keyClicks(a.sEdit1, "0x0042"); // only digits get in
        EXPECT_EQ(a.sEdit1->text(), "00042");
        QTest::mouseClick(a.sSpeedButton1, Qt::LeftButton);
        afterWrongCode = m_dialogs.texts();
        a.sEdit1->setText("42");
        QTest::keyClick(a.sEdit1, Qt::Key_Return);
        return a.result();
    });
    type(login.sEdit1, "bob");
    type(login.sEdit2, "pw");
    QTest::mouseClick(login.sButton1, Qt::LeftButton);
    // modalsShown records the class names, with their namespace, of the modals opened.
    EXPECT_EQ(m_dialogs.modalsShown(), QStringList{"orv::TActivation_forms"});
    EXPECT_EQ(usernm, "bob");
    EXPECT_EQ(emails, "bob_s@office.test");
    EXPECT_EQ(afterWrongCode, QStringList{"Invalid Activation code!"});
    EXPECT_EQ(column(id, "activate_status"), "1");
    EXPECT_TRUE(login.isVisible()); // the login stays open after an unverified grant
    EXPECT_EQ(m_main->panelText(1), "WELCOME : MARIA DELA CRUZ - local");

    // Logging in again in the same run now closes the login.
    QTest::mouseClick(login.sButton1, Qt::LeftButton);
    EXPECT_EQ(login.result(), QDialog::Accepted);
    // No new boxes appear after the wrong-code one.
    EXPECT_EQ(m_dialogs.texts(), QStringList{"Invalid Activation code!"});
}

TEST_F(AccountsFormsTest, LinksOpenRecoveryAndSignUpAndXEndsTheProgram) {
    TLogin_forms login(*m_context, *m_main);
    m_main->show();
    login.show();
    // The link signal is emitted directly, which opens the recovery form just as a click on the
    // link would.
    emit login.sWebLabel1->linkActivated("#");
    QTest::mouseClick(login.sButton2, Qt::LeftButton);
    // The recovery form and the sign-up form open as modals in that order, one from the link and
    // one from sButton2.
    EXPECT_EQ(m_dialogs.modalsShown(), (QStringList{"orv::TForgotPass_forms", "orv::TSignup_forms"}));
    EXPECT_TRUE(login.sWebLabel1->isEnabled());
    QTest::keyClick(&login, Qt::Key_Escape); // Escape does not get past the login
    EXPECT_TRUE(login.isVisible());
    // sSpeedButton1 closes both the login and the main form.
    QTest::mouseClick(login.sSpeedButton1, Qt::LeftButton);
    EXPECT_FALSE(login.isVisible());
    EXPECT_FALSE(m_main->isVisible());
}

TEST_F(AccountsFormsTest, SignUpEndToEnd) {
    addUser("taken_name", "pw");
    TSignup_forms signup(*m_context);
    signup.show();
    // Two offices are listed, and none is preselected (index -1).
    ASSERT_EQ(signup.sComboBox1->count(), 2);
    EXPECT_EQ(signup.sComboBox1->itemText(0), "MUNICIPAL HEALTH OFFICE");
    EXPECT_EQ(signup.sComboBox1->currentIndex(), -1);
    // The name check ignores letter case: "TAKEN_NAME" matches the stored "taken_name" and
    // disables the button.
    type(signup.sEdit3, "TAKEN_NAME");
    EXPECT_FALSE(signup.sButton1->isEnabled());
    type(signup.sEdit3, "newclerk");
    EXPECT_TRUE(signup.sButton1->isEnabled());
    type(signup.sEdit1, "Ana");
    type(signup.sEdit2, "Reyes");
    type(signup.sEdit4, "Kalabaw-7");
    // The 9-character password "Kalabaw-7" shows as 9 asterisks.
    EXPECT_EQ(signup.sEdit4->displayText(), "*********");
    type(signup.sEdit6, "ana_reyes@office.test");
    QTest::mouseClick(signup.sButton1,
                      Qt::LeftButton); // no office chosen: nothing stored, it says what is missing
    EXPECT_TRUE(m_dialogs.modalsShown().isEmpty());
    EXPECT_TRUE(signup.sButton1->isEnabled());
    EXPECT_EQ(m_dialogs.texts(), QStringList{"Please choose your office."});
    // With the last name and e-mail also empty, a single box names all three missing items.
    signup.sEdit2->clear();
    signup.sEdit6->clear();
    QTest::mouseClick(signup.sButton1, Qt::LeftButton);
    EXPECT_EQ(m_dialogs.last().text,
              "Please enter your last name and e-mail address, and choose your office.");
    EXPECT_EQ(m_dialogs.last().icon, MsgIcon::Information);
    EXPECT_EQ(m_dialogs.last().caption, "");
    EXPECT_EQ(db().query("SELECT count(*) AS n FROM end_user WHERE usernames = 'newclerk'").toInt(0, "n"), 0);
    // The recorded boxes are cleared so the empty-box check after the final submit covers only
    // that submit.
    m_dialogs.clear();
    type(signup.sEdit2, "Reyes");
    type(signup.sEdit6, "ana_reyes@office.test");

    signup.sComboBox1->setCurrentIndex(1);
    QString mailed;
    // The callback reads the code from the first mail and enters it. It returns Rejected when no
    // mail arrived so the dialog still ends.
    m_dialogs.onNextModal([&](QDialog& d) {
        auto& a = dynamic_cast<TActivation_forms&>(d);
        EXPECT_FALSE(signup.isVisible()); // the sign-up made way for the activation
        const auto mail = m_mail->waitForMessages(1);
        EXPECT_EQ(mail.size(), 1u);
        if (mail.empty())
            return int(QDialog::Rejected);
        // The capture takes the digits between "[ " and " ]"; for a body holding "[ 123 ]" it
        // yields "123".
        mailed = QRegularExpression("\\[ (\\d+) \\]").match(mail[0].body).captured(1);
        a.sEdit1->setText(mailed);
        QTest::mouseClick(a.sSpeedButton1, Qt::LeftButton);
        return a.result();
    });
    QTest::mouseClick(signup.sButton1, Qt::LeftButton);
    EXPECT_EQ(m_dialogs.modalsShown(), QStringList{"orv::TActivation_forms"});
    EXPECT_TRUE(m_dialogs.shown().empty()) << m_dialogs.texts().join('|').toStdString();
    EXPECT_FALSE(mailed.isEmpty());
    const QueryResult row = db().query("SELECT * FROM end_user WHERE usernames = 'newclerk'");
    ASSERT_EQ(row.rowCount(), 1);
    EXPECT_EQ(row.text(0, "activate_status"), "1");
    EXPECT_EQ(row.text(0, "officeid"), "1"); // MUNICIPAL MAYOR'S OFFICE
    EXPECT_EQ(row.text(0, "email_code"), mailed);
    // The new account logs in at once with the password typed at sign-up.
    EXPECT_TRUE(logsIn("newclerk", "Kalabaw-7"));
}

TEST_F(AccountsFormsTest, OfficeListTakesNoTypingButKeepsItsKeys) {
    TSignup_forms signup(*m_context);
    signup.show();
    QComboBox* office = signup.sComboBox1;
    office->setFocus();
    // Typed letters leave the selection at -1.
    QTest::keyClicks(office, "MUNICIPAL M"); // typed letters do not pick
    EXPECT_EQ(office->currentIndex(), -1);
    QTest::keyClick(office, Qt::Key_Down); // the arrow keys do
    EXPECT_EQ(office->currentIndex(), 0);
    QTest::keyClick(office, Qt::Key_Down);
    EXPECT_EQ(office->currentIndex(), 1);
    QTest::keyClick(office, Qt::Key_Tab); // and Tab goes on to the e-mail field
    EXPECT_EQ(signup.focusWidget(), signup.sEdit6);
}

// The name is free while typing and is taken under another case ("NewClerk") just before the
// click. The check at submit time therefore catches it, ignoring case, and reports it through the
// unhandled-error handler.
TEST_F(AccountsFormsTest, ANameTakenMeanwhileIsToldWithoutClaimingAMail) {
    QStringList errors;
    setUnhandledErrorHandler([&](const QString& m) { errors << m; });
    TSignup_forms signup(*m_context);
    signup.show();
    type(signup.sEdit1, "Ana");
    type(signup.sEdit2, "Reyes");
    type(signup.sEdit3, "newclerk");
    type(signup.sEdit4, "pw");
    type(signup.sEdit6, "ana@office.test");
    signup.sComboBox1->setCurrentIndex(0);
    addUser("NewClerk", "pw"); // another workstation took the name in the meantime
    QTest::mouseClick(signup.sButton1, Qt::LeftButton);
    // The default handler is restored before the assertions so later errors are not added to this
    // list.
    setUnhandledErrorHandler({});
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("already taken")) << errors[0].toStdString();
    EXPECT_FALSE(signup.sLabel1->isVisibleTo(&signup)); // no mail is on its way
    EXPECT_TRUE(m_dialogs.modalsShown().isEmpty());
    EXPECT_TRUE(m_mail->messages().empty());
}

TEST_F(AccountsFormsTest, SignUpWithTheMailDownSaysWhyThenAsksForTheCodeAndResendsIt) {
    // With an empty host the mail cannot be sent, yet the account is still created.
    m_ini.writeString("Mail", "Host", ""); // no mail server set yet
    TSignup_forms signup(*m_context);
    signup.show();
    type(signup.sEdit1, "Ana");
    type(signup.sEdit2, "Reyes");
    type(signup.sEdit3, "newclerk");
    type(signup.sEdit4, "pw");
    type(signup.sEdit6, "ana@office.test");
    signup.sComboBox1->setCurrentIndex(0);
    QStringList boxesBeforeActivation;
    QString resent;
    // The boxes recorded at the moment the activation dialog opens are exactly those the sign-up
    // showed before it.
    m_dialogs.onNextModal([&](QDialog& d) {
        boxesBeforeActivation = m_dialogs.texts();
        auto& a = dynamic_cast<TActivation_forms&>(d);
        // "Resend code" without a mail server: the error, the code unchanged.
        const QString before =
            db().query("SELECT email_code FROM end_user WHERE usernames = 'newclerk'").text(0, "email_code");
        QStringList errors;
        // This handler captures the local errors list. It is reset at the end of the callback,
        // before that list goes out of scope.
        setUnhandledErrorHandler([&](const QString& m) { errors << m; });
        QTest::mouseClick(a.sButton1, Qt::LeftButton);
        EXPECT_EQ(errors.size(), 1);
        EXPECT_EQ(
            db().query("SELECT email_code FROM end_user WHERE usernames = 'newclerk'").text(0, "email_code"),
            before);
        // Once the mail server is set, a new code goes out and replaces the old one.
        m_mail->writeSettings(m_ini);
        QTest::mouseClick(a.sButton1, Qt::LeftButton);
        setUnhandledErrorHandler({});
        const auto mail = m_mail->waitForMessages(1);
        EXPECT_EQ(mail.size(), 1u);
        if (!mail.empty())
            resent = QRegularExpression("\\[ (\\d+) \\]").match(mail[0].body).captured(1);
        EXPECT_EQ(
            m_dialogs.last().text,
            "A new activation code was sent to ana@office.test. The code mailed before no longer works.");
        // Cancel leaves the account unverified.
        QTest::mouseClick(a.sButton2, Qt::LeftButton);
        return a.result();
    });
    QTest::mouseClick(signup.sButton1, Qt::LeftButton);
    ASSERT_EQ(boxesBeforeActivation.size(), 1);
    EXPECT_TRUE(
        boxesBeforeActivation[0].startsWith("Your account was created, but its activation code could not "
                                            "be sent.\n\nNo mail server is set"))
        << boxesBeforeActivation[0].toStdString();
    EXPECT_TRUE(boxesBeforeActivation[0].contains("\"Resend code\""));
    // The "account created but not sent" box has no icon.
    EXPECT_EQ(m_dialogs.shown().front().icon, MsgIcon::None);
    const QueryResult row =
        db().query("SELECT activate_status, email_code FROM end_user WHERE usernames = 'newclerk'");
    // Cancel leaves activate_status at 0, while email_code holds the resent code.
    EXPECT_EQ(row.text(0, "activate_status"), "0");
    EXPECT_FALSE(resent.isEmpty());
    EXPECT_EQ(row.text(0, "email_code"), resent);
}

TEST_F(AccountsFormsTest, TheActivationDialogHasCancelAndEscape) {
    const int id = addUser("bob", "pw", 0, false, "bob@office.test");
    TActivation_forms a(*m_context, "bob", "bob@office.test");
    a.show();
    // Waiting until the window is exposed makes sure the key events reach a dialog that is really
    // shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a));
    // The button reads "Cancel".
    EXPECT_EQ(a.sButton2->text(), "Cancel");
    a.sEdit1->setFocus();
    QTest::keyClick(a.sEdit1, Qt::Key_Escape);
    EXPECT_FALSE(a.isVisible());
    EXPECT_EQ(a.result(), QDialog::Rejected);
    // After Escape rejected the dialog, it is shown again to try the Cancel button.
    a.show();
    QTest::mouseClick(a.sButton2, Qt::LeftButton);
    EXPECT_FALSE(a.isVisible());
    EXPECT_EQ(column(id, "activate_status"), "0");
}

TEST_F(AccountsFormsTest, ForgotPasswordVerifiesThenMails) {
    addUser("alice", "old pw", 1, false, "alice@office.test");
    TForgotPass_forms recovery(*m_context);
    recovery.show();
    EXPECT_FALSE(recovery.sSpeedButton1->isEnabled());
    // Surrounding spaces are ignored: " alice " is accepted.
    type(recovery.sEdit1, " alice ");
    QTest::keyClick(recovery.sEdit1, Qt::Key_Return);
    EXPECT_TRUE(recovery.sSpeedButton1->isEnabled());
    // The field now reads " alice x", which is not a user, so Enter leaves the button disabled.
    // Backspace restores " alice ", which is accepted again.
    QTest::keyClicks(recovery.sEdit1, "x"); // any change needs a new Enter
    EXPECT_FALSE(recovery.sSpeedButton1->isEnabled());
    QTest::keyClick(recovery.sEdit1, Qt::Key_Return);
    EXPECT_FALSE(recovery.sSpeedButton1->isEnabled());
    QTest::keyClick(recovery.sEdit1, Qt::Key_Backspace);
    QTest::keyClick(recovery.sEdit1, Qt::Key_Return);
    ASSERT_TRUE(recovery.sSpeedButton1->isEnabled());

    // With the mail server stopped, one box with no icon appears, the password stays as it was,
    // and the form still closes.
    m_mail->stop(); // first with the mail server down
    QTest::mouseClick(recovery.sSpeedButton1, Qt::LeftButton);
    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_EQ(m_dialogs.last().icon, MsgIcon::None);
    EXPECT_TRUE(logsIn("alice", "old pw"));
    EXPECT_FALSE(recovery.isVisible());

    // The new server instance has its own account, so both the INI settings and the accounts_nofi
    // row must be replaced before mail can go out.
    m_mail = std::make_unique<test::MailServer>();
    m_mail->writeSettings(m_ini);
    db().execute("UPDATE accounts_nofi SET usernames = :u, passwords = :p",
                 SqlParams().bind("u", m_mail->account().usernames).bind("p", m_mail->account().passwords));
    TForgotPass_forms second(*m_context);
    second.show();
    type(second.sEdit1, "alice");
    QTest::keyClick(second.sEdit1, Qt::Key_Return);
    QTest::mouseClick(second.sSpeedButton1, Qt::LeftButton);
    EXPECT_EQ(second.result(), QDialog::Accepted);
    const auto mail = m_mail->waitForMessages(1);
    ASSERT_EQ(mail.size(), 1u);
    // The new password is the 10 non-space characters between "new password [ " and " ]".
    const QString password =
        QRegularExpression("new password \\[ (\\S{10}) \\]").match(mail[0].body).captured(1);
    EXPECT_TRUE(logsIn("alice", password));
    EXPECT_FALSE(logsIn("alice", "old pw"));
}

TEST_F(AccountsFormsTest, ChangePasswordFromTheMainMenu) {
    const int id = addUser("alice", "old pw");
    // The change-password form acts on the session's user id, so it is set to the new account.
    m_session.userid = QString::number(id);
    const QString before = column(id, "passwords");
    QStringList boxes;
    // The boxes collected in order are: Save before the old password, two wrong old passwords
    // (Enter, then Tab), and then new passwords that differ only in case ("new pw" against "new
    // pW"). The old password typed with surrounding spaces (" old pw ") is accepted, and that
    // locks the old field and opens the new ones.
    m_dialogs.onNextModal([&](QDialog& d) {
        auto& c = dynamic_cast<Tchangepass_forms&>(d);
        EXPECT_FALSE(c.sEdit2->isEnabled());
        QTest::mouseClick(c.sSpeedButton1, Qt::LeftButton); // Save before the old password: nothing stored
        EXPECT_EQ(column(id, "passwords"), before);
        type(c.sEdit1, "wrong");
        QTest::keyClick(c.sEdit1, Qt::Key_Return);
        EXPECT_FALSE(c.sEdit2->isEnabled());
        type(c.sEdit1, "wrong again");
        QTest::keyClick(c.sEdit1, Qt::Key_Tab); // Tab confirms as Enter does
        EXPECT_FALSE(c.sEdit2->isEnabled());
        EXPECT_EQ(c.focusWidget(), c.sEdit1);
        type(c.sEdit1, " old pw ");
        QTest::keyClick(c.sEdit1, Qt::Key_Tab);
        EXPECT_FALSE(c.sEdit1->isEnabled());
        EXPECT_TRUE(c.sEdit2->isEnabled() && c.sEdit3->isEnabled());
        EXPECT_EQ(c.focusWidget(), c.sEdit2);
        type(c.sEdit2, "new pw");
        type(c.sEdit3, "new pW");
        EXPECT_EQ(c.sEdit3->displayText(), "******");
        QTest::mouseClick(c.sSpeedButton1, Qt::LeftButton);
        boxes = m_dialogs.texts();
        type(c.sEdit3, "new pw");
        QTest::mouseClick(c.sSpeedButton1, Qt::LeftButton);
        return c.result();
    });
    // C1Click opens the change-password form as a modal, and the callback above drives it.
    m_main->C1Click();
    EXPECT_EQ(m_dialogs.modalsShown(), QStringList{"orv::Tchangepass_forms"});
    EXPECT_EQ(boxes, (QStringList{"Please type your old password and press Enter first.",
                                  "The old password is not correct.", "The old password is not correct.",
                                  "Please enter your new password again!"}));
    EXPECT_EQ(m_dialogs.last().text, "Password changed.");
    // Every box in this flow is an information box with an empty caption.
    for (const auto& box : m_dialogs.shown()) {
        EXPECT_EQ(box.icon, MsgIcon::Information);
        EXPECT_EQ(box.caption, "");
    }
    EXPECT_TRUE(logsIn("alice", "new pw"));
}

class SplashTest : public AccountsFormsTest {
protected:
    // Shows the splash and waits until it hands over to the login; returns
    // the splash label's text at that moment.
    QString runSplash(TWelcome_forms& splash) {
        // The callback runs when the login modal opens, records the splash label at that moment,
        // and checks that the splash is already hidden.
        QString label;
        bool loginShown = false;
        m_dialogs.onNextModal([&](QDialog& d) {
            loginShown = dynamic_cast<TLogin_forms*>(&d) != nullptr;
            label = splash.sLabel1->text();
            EXPECT_FALSE(splash.isVisible());
            return int(QDialog::Accepted);
        });
        splash.show();
        // The wait polls up to 200 times at 50 ms, at most about 10 s, until the login has opened.
        for (int i = 0; i < 200 && !loginShown; ++i)
            QTest::qWait(50);
        EXPECT_TRUE(loginShown);
        return label;
    }
    // Install directory handed to the splash form.
    QTemporaryDir m_install;
};

TEST_F(SplashTest, NewerVersionIsRecordedThenTheLoginOpens) {
    // With the current version "4", rows 3, 5 and 7 give "5" as the recorded newer version, not
    // the highest (7).
    database().exec("INSERT INTO apps_update (update_ver) VALUES (3), (5), (7)");
    TWelcome_forms splash(*m_context, *m_main, m_install.path());
    // The apps name is changed after construction, and the label then reports that the updater
    // could not be started.
    m_session.apps = "no-updater-here";
    // A short notice delay keeps the wait for the hand-over brief.
    splash.setNoticeDelay(10);
    const QString label = runSplash(splash);
    EXPECT_EQ(m_ini.readString("upControl", "versionup"), "5");
    EXPECT_EQ(splash.outcome().newer, "5");
    EXPECT_TRUE(label.contains("could not be started")) << label.toStdString();
    EXPECT_EQ(splash.result(), QDialog::Accepted);
}

TEST_F(SplashTest, AFailedVersionQueryIsToldAndTheLoginStillOpens) {
    // With the version table dropped, the query fails; the label says so and no versionup value is
    // written.
    database().exec("DROP TABLE apps_update");
    TWelcome_forms splash(*m_context, *m_main, m_install.path());
    splash.setNoticeDelay(10);
    const QString label = runSplash(splash);
    EXPECT_TRUE(label.startsWith("The check for a newer version failed")) << label.toStdString();
    EXPECT_FALSE(m_ini.valueExists("upControl", "versionup"));
}

TEST_F(SplashTest, NothingNewerGoesStraightToTheLogin) {
    TWelcome_forms splash(*m_context, *m_main, m_install.path());
    const QString label = runSplash(splash); // no notice: no delay either
    // The label text is expected exactly as written, including its spelling.
    EXPECT_EQ(label, "Loding EmpImpList...");
    EXPECT_TRUE(splash.outcome().notice.isEmpty());
}

} // namespace
