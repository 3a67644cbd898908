#pragma once

#include "PasswordChange.h"

#include <QDialog>

class QLineEdit;
class QToolButton;

namespace orv {

struct FrameContext;

// Settings > Change Password: the old password first (Enter), then the new
// one twice.
class Tchangepass_forms : public QDialog {
    Q_OBJECT
public:
    explicit Tchangepass_forms(FrameContext& context, QWidget* parent = nullptr);

    static QString retypeText() { return QStringLiteral("Please enter your new password again!"); }
    static QString wrongOldText() { return QStringLiteral("The old password is not correct."); }
    static QString confirmOldText() {
        return QStringLiteral("Please type your old password and press Enter first.");
    }
    static QString changedText() { return QStringLiteral("Password changed."); }

    QLineEdit* sEdit1 = nullptr;          // old password
    QLineEdit* sEdit2 = nullptr;          // new password
    QLineEdit* sEdit3 = nullptr;          // new password again
    QToolButton* sSpeedButton1 = nullptr; // "Save"

public Q_SLOTS:
    void verifyOld();
    void sSpeedButton1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PasswordChange m_change;
};

} // namespace orv
