#pragma once

#include <QLineEdit>

namespace orv {

// A password field: every character shows as "*", whatever the skin's own
// password character would be.
inline void showAsPassword(QLineEdit& edit) {
    edit.setEchoMode(QLineEdit::Password);
    edit.setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

} // namespace orv
