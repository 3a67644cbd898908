/*
 * A dialog in which the user types the activation code of a new account, built on
 * AccountActivation. The Activate button and Enter in the code field both call sSpeedButton1Click,
 * which accepts the dialog once the code matches. Resend code mails a new code through a
 * CurlMailer configured from the settings file, and Cancel rejects the dialog. The user name and
 * address given at construction are used for every check.
 */
#include "ActivationForm.h"
#include "CurlMailer.h"
#include "MailSettings.h"
#include "shell/HandlerTools.h"

#include "shell/DesignLayout.h"
#include "shell/Dialogs.h"
#include "shell/FrameContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv {

TActivation_forms::TActivation_forms(FrameContext& context, QString usernm, QString emails, QWidget* parent)
    : QDialog(parent), m_context(context), m_activation(context.db), m_usernm(std::move(usernm)),
      m_emails(std::move(emails)) {
    setObjectName(QStringLiteral("Activation_forms"));
    setWindowTitle(QStringLiteral("Activation"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    // Fixed at its design size times the screen scale.
    new DesignLayout(*this, {326, 72}, context.scale, DesignLayout::Fixed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    auto* codeRow = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Activation Code :"), this);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    sEdit1 = new QLineEdit(this);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    // Digits only, also when pasted.
    sEdit1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), sEdit1));
    sSpeedButton1 = new QToolButton(this);
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    sSpeedButton1->setText(QStringLiteral("Activate"));
    codeRow->addWidget(caption);
    codeRow->addWidget(sEdit1, 1);
    codeRow->addWidget(sSpeedButton1);
    layout->addLayout(codeRow);

    auto* buttons = new QHBoxLayout;
    sButton1 = new QPushButton(QStringLiteral("Resend code"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setToolTip(QStringLiteral("Mail a new activation code to %1").arg(m_emails));
    sButton2 = new QPushButton(QStringLiteral("Cancel"), this);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    for (QPushButton* b : {sButton1, sButton2})
        b->setAutoDefault(false); // Enter belongs to the code field
    buttons->addWidget(sButton1);
    buttons->addStretch(1);
    buttons->addWidget(sButton2);
    layout->addLayout(buttons);

    connect(sSpeedButton1, &QToolButton::clicked, this, &TActivation_forms::sSpeedButton1Click);
    // Because both push buttons are off auto-default, Enter in the field reaches only this
    // connection and does not also press Resend code or Cancel.
    connect(sEdit1, &QLineEdit::returnPressed, this, &TActivation_forms::sSpeedButton1Click);
    connect(sButton1, &QPushButton::clicked, this, &TActivation_forms::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &QDialog::reject);
}

void TActivation_forms::sSpeedButton1Click() {
    DisabledWhile hold(sSpeedButton1);
    guarded([this] {
        // The code is passed as typed. A wrong code and a user name and address that match no
        // account give the same warning.
        if (!m_activation.activate(m_usernm, m_emails, sEdit1->text())) {
            showWarning(this, invalidText());
            return;
        }
        accept();
    });
}

void TActivation_forms::sButton1Click() {
    DisabledWhile hold(sButton1);
    guarded([this] {
        // The mailer is built from the settings file on each click, so changed mail settings take
        // effect without reopening the dialog.
        CurlMailer mailer(MailSettings::fromIni(m_context.ini));
        switch (m_activation.resend(m_usernm, m_emails, mailer)) {
        case AccountActivation::ResendOutcome::Sent:
            // The field is cleared because the code mailed before no longer matches the stored
            // one.
            sEdit1->clear();
            showInformation(this, QStringLiteral("A new activation code was sent to %1. The code mailed "
                                                 "before no longer works.")
                                      .arg(m_emails));
            return;
        case AccountActivation::ResendOutcome::AlreadyVerified:
            showInformation(this, QStringLiteral("This account is verified already."));
            // A verified account ends the dialog as accepted, the same result as a successful
            // activation.
            accept();
            return;
        case AccountActivation::ResendOutcome::NoAccount:
            showInformation(
                this,
                QStringLiteral("There is no account \"%1\" with the address %2.").arg(m_usernm, m_emails));
            return;
        }
    });
}

} // namespace orv
