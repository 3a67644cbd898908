/*
 * Routes every message box, file prompt and modal form through one replaceable Dialogs instance.
 * current() returns whatever install() stored, or else a function-local RealDialogs that calls
 * QMessageBox and QFileDialog directly. showModal runs the dialog's own event loop and then the
 * static after-modal hook, a std::function held in a function-local static that setAfterModal
 * replaces. The free helpers showInformation, showWarning, showError and askYesNo all go through
 * current(), so an installed instance answers them too.
 */
#include "Dialogs.h"

#include <QDialog>
#include <QFileDialog>

namespace orv {

namespace {

// Maps MsgIcon to the Qt icon; None, and any value not listed, falls through to NoIcon.
QMessageBox::Icon boxIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

class RealDialogs final : public Dialogs {
public:
    QMessageBox::StandardButton message(QWidget* parent, MsgIcon icon, const QString& caption,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        const QString& details) override {
        QMessageBox box(boxIcon(icon), caption, text, buttons, parent);
        if (!details.isEmpty())
            box.setDetailedText(details);
        // A box with no parent has no window to sit above, so it is kept on top rather than
        // opening behind other windows.
        if (!parent)
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
        // When the box is built with standard buttons, exec() returns the pressed StandardButton
        // as an int, so the cast back gives the button itself.
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, caption, folder, filter);
    }
    QString saveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                         const QString& filter) override {
        return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
    }
    int showModal(QDialog& dialog) override {
        const int result = dialog.exec();
        // Runs after exec() has returned, so the dialog has already closed, and before the result
        // is handed back. An override of showModal that does not call afterModal skips the hook.
        afterModal(dialog);
        return result;
    }
};

// Built on first use and kept until the program exits; current() falls back to it whenever nothing
// is installed.
RealDialogs& realDialogs() {
    static RealDialogs d;
    return d;
}

// Not owned: install() stores the pointer as given, so the object must outlive its use or be
// replaced with nullptr.
Dialogs* installed = nullptr;
// A function-local static exists as soon as it is first asked for, whatever the order in which
// other files' statics are set up.
std::function<void(const QDialog&)>& afterModalHook() {
    static std::function<void(const QDialog&)> hook;
    return hook;
}

} // namespace

Dialogs& Dialogs::current() {
    return installed ? *installed : realDialogs();
}
void Dialogs::install(Dialogs* d) {
    installed = d;
}
void Dialogs::setAfterModal(std::function<void(const QDialog&)> hook) {
    afterModalHook() = std::move(hook);
}
// An empty hook, either never set or cleared with {}, is skipped.
void Dialogs::afterModal(const QDialog& closed) {
    if (afterModalHook())
        afterModalHook()(closed);
}

void showInformation(QWidget* parent, const QString& text, const QString& caption) {
    Dialogs::current().message(parent, MsgIcon::Information, caption, text);
}
void showWarning(QWidget* parent, const QString& text, const QString& caption) {
    Dialogs::current().message(parent, MsgIcon::Warning, caption, text);
}
void showError(QWidget* parent, const QString& text, const QString& caption, const QString& details) {
    Dialogs::current().message(parent, MsgIcon::Error, caption, text, QMessageBox::Ok, details);
}
// Only Yes gives true; any other button returned counts as No.
bool askYesNo(QWidget* parent, const QString& text, const QString& caption) {
    return Dialogs::current().message(parent, MsgIcon::Question, caption, text,
                                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace orv
