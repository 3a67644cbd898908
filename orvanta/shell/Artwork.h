#pragma once

#include <QIcon>
#include <QPixmap>

namespace orv {

// The start picture and the corner logo, drawn by the program itself.
QPixmap startPicture();
QPixmap cornerLogo();
// A time-clock terminal, for the "Devices" button.
QIcon terminalIcon();

} // namespace orv
