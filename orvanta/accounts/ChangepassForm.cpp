/*
 * Runs the two-step password change. Step one sends the old password to PasswordChange::verifyOld,
 * on Enter or on Tab, and the result decides which fields are enabled. Step two sends the new
 * password, typed twice, to m_change.save, and the outcome it returns picks the message and
 * whether the dialog closes. m_change is the one object behind both steps, so verifyOld must run
 * before save.
 */
#include "ChangepassForm.h"
#include "PasswordField.h"
#include "shell/HandlerTools.h"

#include "shell/DesignLayout.h"
#include "shell/Dialogs.h"
#include "shell/FrameContext.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv {

Tchangepass_forms::Tchangepass_forms(FrameContext& context, QWidget* parent)
    : QDialog(parent), m_change(context.db, context.session) {
    setObjectName(QStringLiteral("changepass_forms"));
    setWindowTitle(QStringLiteral("Change Password"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    // Fixed at its design size times the screen scale.
    new DesignLayout(*this, {333, 137}, context.scale, DesignLayout::Fixed);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Every field is built the same way and shows its characters as "*".
    const auto field = [this](const QString& name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        showAsPassword(*e);
        return e;
    };
    sEdit1 = field(QStringLiteral("sEdit1"));
    sEdit2 = field(QStringLiteral("sEdit2"));
    sEdit3 = field(QStringLiteral("sEdit3"));
    // The new-password fields stay locked until the old password is confirmed, so nothing can be
    // saved before that check.
    sEdit2->setEnabled(false);
    sEdit3->setEnabled(false);
    sEdit1->setPlaceholderText(QStringLiteral("then Enter or Tab"));
    sEdit1->setToolTip(QStringLiteral("Type your old password and press Enter (or Tab) to confirm it."));
    // The filter lets Tab confirm the old password; Enter is wired to verifyOld further down.
    sEdit1->installEventFilter(this);
    form->addRow(QStringLiteral("Old Password : "), sEdit1);
    form->addRow(QStringLiteral("Change Password : "), sEdit2);
    form->addRow(QStringLiteral("Retype Password : "), sEdit3);
    layout->addLayout(form);
    sSpeedButton1 = new QToolButton(this);
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    sSpeedButton1->setText(QStringLiteral("Save"));
    sSpeedButton1->setMinimumWidth(context.scale.px(90));
    layout->addWidget(sSpeedButton1, 0, Qt::AlignRight);

    connect(sEdit1, &QLineEdit::returnPressed, this, &Tchangepass_forms::verifyOld);
    connect(sSpeedButton1, &QToolButton::clicked, this, &Tchangepass_forms::sSpeedButton1Click);
}

// Only a Tab in an enabled, non-empty old-password field is taken over. A Tab from an empty field,
// or after the password is confirmed, moves focus as usual. Returning true swallows the Tab, so
// verifyOld alone decides where focus goes.
bool Tchangepass_forms::eventFilter(QObject* watched, QEvent* event) {
    // Tab out of a typed old password confirms it, as Enter does; a wrong one
    // keeps the focus there.
    if (watched == sEdit1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab && sEdit1->isEnabled() &&
        !sEdit1->text().isEmpty()) {
        verifyOld();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tchangepass_forms::verifyOld() {
    guarded([this] {
        const bool ok = m_change.verifyOld(sEdit1->text());
        // On success the old field is locked, so the confirmed password cannot be edited under the
        // new ones. On failure it stays editable and the new fields stay off.
        sEdit1->setEnabled(!ok);
        sEdit2->setEnabled(ok);
        sEdit3->setEnabled(ok);
        if (ok) {
            sEdit2->setFocus();
            return;
        }
        // The wrong text is selected, so typing again replaces it instead of adding to it.
        showInformation(this, wrongOldText());
        sEdit1->setFocus();
        sEdit1->selectAll();
    });
}

void Tchangepass_forms::sSpeedButton1Click() {
    DisabledWhile hold(sSpeedButton1);
    guarded([this] {
        // The dialog closes only on Saved. NotVerified sends the user back to the old-password
        // field; Mismatch leaves every field as it is.
        switch (m_change.save(sEdit2->text(), sEdit3->text())) {
        case PasswordChange::SaveOutcome::NotVerified:
            showInformation(this, confirmOldText());
            sEdit1->setFocus();
            return;
        case PasswordChange::SaveOutcome::Mismatch:
            showInformation(this, retypeText());
            return;
        case PasswordChange::SaveOutcome::Saved:
            showInformation(this, changedText());
            accept();
            return;
        }
    });
}

} // namespace orv
