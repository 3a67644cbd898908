/*
 * Resets a forgotten password by mail. Pressing Enter on a user name asks
 * m_recovery.verifyUsername, and only a positive answer enables "Send to email". Any edit to the
 * name turns the button off again, so a click always uses the name last verified. The click builds
 * a mailer from the ini settings and calls reset. A MailError closes the dialog as Rejected and
 * shows its text; success closes it as Accepted.
 */
#include "ForgotPassForm.h"
#include "CurlMailer.h"
#include "shell/HandlerTools.h"

#include "shell/DesignLayout.h"
#include "shell/Dialogs.h"
#include "shell/FrameContext.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv {

TForgotPass_forms::TForgotPass_forms(FrameContext& context, QWidget* parent)
    : QDialog(parent), m_context(context), m_recovery(context.db) {
    setObjectName(QStringLiteral("ForgotPass_forms"));
    setWindowTitle(QStringLiteral("Forgot Password"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    // Fixed at its design size times the screen scale.
    new DesignLayout(*this, {262, 91}, context.scale, DesignLayout::Fixed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    Label1 = new QLabel(QStringLiteral("Press enter to verify your username."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    sEdit1 = new QLineEdit(this);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    sEdit1->setPlaceholderText(QStringLiteral("Username"));
    sEdit1->setToolTip(QStringLiteral("Username"));
    sSpeedButton1 = new QToolButton(this);
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    sSpeedButton1->setText(QStringLiteral("Send to email"));
    // The button stays off until verifyUsername accepts the typed name.
    sSpeedButton1->setEnabled(false);
    sSpeedButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(Label1);
    layout->addWidget(sEdit1);
    layout->addWidget(sSpeedButton1, 0, Qt::AlignRight);

    // Any change to the name revokes the earlier verification.
    connect(sEdit1, &QLineEdit::textChanged, this, &TForgotPass_forms::sEdit1Change);
    connect(sEdit1, &QLineEdit::returnPressed, this, &TForgotPass_forms::verifyUsername);
    connect(sSpeedButton1, &QToolButton::clicked, this, &TForgotPass_forms::sSpeedButton1Click);
}

void TForgotPass_forms::sEdit1Change() {
    sSpeedButton1->setEnabled(false);
}

void TForgotPass_forms::verifyUsername() {
    guarded([this] { sSpeedButton1->setEnabled(m_recovery.verifyUsername(sEdit1->text())); });
}

void TForgotPass_forms::sSpeedButton1Click() {
    // Turned off at once, so a second click cannot send again. It comes back only through
    // verifyUsername.
    sSpeedButton1->setEnabled(false);
    bool finished = false;
    guarded([&] {
        // The mail settings are read from m_context.ini on every click, not once.
        CurlMailer mailer(MailSettings::fromIni(m_context.ini));
        QString failure;
        try {
            m_recovery.reset(sEdit1->text(), mailer);
        } catch (const MailError& e) {
            failure = e.text(); // nothing was changed: the old password still works
        }
        finished = true;
        // The dialog is ended before the failure text is shown, so the message gets no parent
        // window.
        done(failure.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
        if (!failure.isEmpty())
            Dialogs::current().message(nullptr, MsgIcon::None, QString(), failure);
    });
    // finished stays false when the lambda stopped before setting it. Checking the name again then
    // re-enables the button only if it still verifies.
    if (!finished) // another failure leaves the dialog open for another try
        verifyUsername();
}

} // namespace orv
