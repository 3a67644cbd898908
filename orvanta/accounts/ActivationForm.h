#pragma once

#include "AccountActivation.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace orv {

struct FrameContext;

// Asks for the verification code that was mailed at sign-up; "Resend code"
// mails a new one (once a mail server is set), Cancel or Escape leaves the
// account unverified.
class TActivation_forms : public QDialog {
    Q_OBJECT
public:
    TActivation_forms(FrameContext& context, QString usernm, QString emails, QWidget* parent = nullptr);

    const QString& usernm() const { return m_usernm; }
    const QString& emails() const { return m_emails; }

    static QString invalidText() { return QStringLiteral("Invalid Activation code!"); }

    QLineEdit* sEdit1 = nullptr;          // the code: digits only
    QToolButton* sSpeedButton1 = nullptr; // "Activate"
    QPushButton* sButton1 = nullptr;      // "Resend code"
    QPushButton* sButton2 = nullptr;      // "Cancel"

public Q_SLOTS:
    void sSpeedButton1Click();
    void sButton1Click();

private:
    FrameContext& m_context;
    AccountActivation m_activation;
    QString m_usernm;
    QString m_emails;
};

} // namespace orv
