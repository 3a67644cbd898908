/*
 * Runs the sign-up form. The office list is reloaded on every show, and the office already picked
 * is kept by its id. Each edit of the user name asks SignupService whether the name is taken and
 * turns "Sign Up" off if it is. A click builds a Request and stops with its missingText if
 * anything is missing. Otherwise it shows the sending label, calls signUp with a mailer built from
 * the ini settings, hides the form, reports a mail failure and opens the activation dialog. The
 * form is accepted once that dialog closes.
 */
#include "SignupForm.h"
#include "ActivationForm.h"
#include "CurlMailer.h"
#include "PasswordField.h"
#include "shell/HandlerTools.h"

#include "shell/DesignLayout.h"
#include "shell/Dialogs.h"
#include "shell/FrameContext.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

namespace {

// Each field gets its hint as both placeholder and tooltip and is appended to the layout, so the
// order of the calls is the order on screen.
QLineEdit* field(QWidget* parent, QLayout* layout, const QString& name, const QString& hint) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->setToolTip(hint);
    layout->addWidget(e);
    return e;
}

} // namespace

TSignup_forms::TSignup_forms(FrameContext& context, QWidget* parent)
    : QDialog(parent), m_context(context), m_service(context.db) {
    setObjectName(QStringLiteral("Signup_forms"));
    setWindowTitle(QStringLiteral("Sign Up"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    // Fixed at its design size times the screen scale.
    new DesignLayout(*this, {375, 333}, context.scale, DesignLayout::Fixed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* title = new QLabel(QStringLiteral("Sign Up"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() + 4);
    title->setFont(big);
    layout->addWidget(title);
    sEdit1 = field(this, layout, QStringLiteral("sEdit1"), QStringLiteral("First name"));
    sEdit2 = field(this, layout, QStringLiteral("sEdit2"), QStringLiteral("Last name"));
    sEdit3 = field(this, layout, QStringLiteral("sEdit3"), QStringLiteral("Username"));
    sEdit4 = field(this, layout, QStringLiteral("sEdit4"), QStringLiteral("New password"));
    showAsPassword(*sEdit4);
    sEdit5 = field(this, layout, QStringLiteral("sEdit5"), QStringLiteral("Position"));
    sComboBox1 = new QComboBox(this);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    sComboBox1->setPlaceholderText(QStringLiteral("Office"));
    sComboBox1->installEventFilter(this); // pick only
    layout->addWidget(sComboBox1);
    sEdit6 = field(this, layout, QStringLiteral("sEdit6"), QStringLiteral("Valid Email address"));
    sLabel1 = new QLabel(QStringLiteral("Sending activation code to your email."), this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sLabel1->setVisible(false);
    layout->addWidget(sLabel1);
    layout->addStretch();
    sButton1 = new QPushButton(QStringLiteral("Sign Up"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    // With auto-default off, Enter in a field does not press Sign Up.
    sButton1->setAutoDefault(false);
    layout->addWidget(sButton1);

    connect(sEdit3, &QLineEdit::textChanged, this, &TSignup_forms::sEdit3Change);
    connect(sButton1, &QPushButton::clicked, this, &TSignup_forms::sButton1Click);
}

QString TSignup_forms::mailFailedText(const QString& error) {
    return QStringLiteral("Your account was created, but its activation code could not be sent.\n\n") +
           error +
           QStringLiteral(
               "\n\nOnce the mail server is set up, press \"Resend code\" in the activation window "
               "(it opens again when you log in) to get a new code.");
}

void TSignup_forms::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    sButton1->setFocus();
    FormActivate();
}

// Only keys with a printable first character are swallowed. A typed "N", for example, would
// otherwise jump to an office starting with N. Arrow keys carry no text, and Tab's text is not
// printable, so both pass through.
bool TSignup_forms::eventFilter(QObject* watched, QEvent* event) {
    // Typed characters do not pick an office; the arrow keys, Tab and the
    // keys that open the list still work.
    if (watched == sComboBox1 && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (!text.isEmpty() && text.at(0).isPrint())
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TSignup_forms::FormActivate() {
    guarded([this] {
        // The chosen office id is saved before the list is cleared. findData gives -1 when that
        // office is gone, and -1 also applies when nothing was chosen, so the placeholder shows
        // again.
        const QVariant chosen = sComboBox1->currentData();
        sComboBox1->clear();
        for (const SignupService::Office& o : m_service.offices())
            sComboBox1->addItem(o.name, o.id);
        sComboBox1->setCurrentIndex(chosen.isValid() ? sComboBox1->findData(chosen) : -1);
    });
}

void TSignup_forms::sEdit3Change() {
    // Runs on every keystroke; a name that is already taken disables the button.
    guarded([this] { sButton1->setEnabled(!m_service.usernameTaken(sEdit3->text())); });
}

void TSignup_forms::sButton1Click() {
    DisabledWhile hold(sButton1);
    guarded([this] {
        SignupService::Request request;
        request.firstName = sEdit1->text();
        request.lastName = sEdit2->text();
        request.username = sEdit3->text();
        request.password = sEdit4->text();
        request.position = sEdit5->text();
        request.email = sEdit6->text();
        // With no office picked, officeId stays empty, and missingText asks for one.
        if (sComboBox1->currentIndex() >= 0)
            request.officeId = sComboBox1->currentData().toInt();
        if (const QString missing = request.missingText(); !missing.isEmpty()) {
            showInformation(this, missing);
            return;
        }
        sLabel1->setVisible(true);
        // The label is painted right away, because signUp runs before control returns to the event
        // loop.
        sLabel1->repaint();
        CurlMailer mailer(MailSettings::fromIni(m_context.ini));
        SignupService::Result result;
        try {
            result = m_service.signUp(request, mailer);
        } catch (...) {
            sLabel1->setVisible(false); // no mail is on its way
            throw;
        }
        sLabel1->setVisible(false);
        // The sign-up form is hidden while the activation dialog is up. It is accepted after that
        // dialog closes, whatever its result.
        hide();
        // A code that could not be sent is told before the code is asked for.
        if (!result.mailError.isEmpty())
            Dialogs::current().message(nullptr, MsgIcon::None, QString(), mailFailedText(result.mailError));
        // The activation dialog uses the name and address that were submitted.
        TActivation_forms activation(m_context, request.username, request.email);
        Dialogs::current().showModal(activation);
        accept();
    });
}

} // namespace orv
