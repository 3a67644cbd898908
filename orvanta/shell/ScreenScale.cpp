/*
 * Keeps the program-wide scale factor and turns design pixels into screen pixels with it. setAuto
 * and setCustom both go through update, which recomputes the factor. When the factor changes,
 * update rescales the application font and emits changed.
 */
#include "ScreenScale.h"

#include <QApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace orv {

ScreenScale::ScreenScale(QObject* parent) : QObject(parent) {}

ScreenScale& ScreenScale::standard() {
    // Created on first use and shared by every context that has no scale of its own.
    static ScreenScale scale;
    return scale;
}

int ScreenScale::systemPixelsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int ppi = screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 0;
    // A missing screen or a non-positive reading falls back to 96.
    return ppi > 0 ? ppi : DesignPixelsPerInch;
}

void ScreenScale::setAuto() {
    // Keeps the last custom value, so it is still there when custom mode is chosen again.
    update(false, m_customPpi);
}

void ScreenScale::setCustom(int ppi) {
    update(true, std::clamp(ppi, MinimumPixelsPerInch, MaximumPixelsPerInch));
}

void ScreenScale::update(bool custom, int ppi) {
    m_custom = custom;
    m_customPpi = ppi;
    const double factor = custom ? static_cast<double>(ppi) / systemPixelsPerInch() : 1.0;
    // Mode and value are stored even when the factor is unchanged, but nothing is rescaled or
    // signalled then; for example, a custom 96 on a 96 screen still gives 1.
    if (factor == m_factor)
        return;
    m_factor = factor;
    // The application font first: the followers measure text with it.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Captured once at the first change, so every later factor multiplies the unscaled font
        // instead of compounding.
        if (!m_designFont)
            m_designFont = QApplication::font();
        QFont font = *m_designFont;
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * factor);
        else if (font.pixelSize() > 0)
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
        QApplication::setFont(font);
    }
    Q_EMIT changed();
}

int ScreenScale::px(int designPixels) const {
    return static_cast<int>(std::lround(designPixels * m_factor));
}

QSize ScreenScale::px(QSize design) const {
    return {px(design.width()), px(design.height())};
}

QRect ScreenScale::px(const QRect& design) const {
    const int left = px(design.x());
    const int top = px(design.y());
    // Right and bottom edges are rounded, not the sizes: at 1.5, x 1 width 1 gives left 2 and
    // right 3, and a neighbour at x 2 also starts at 3.
    return {left, top, px(design.x() + design.width()) - left, px(design.y() + design.height()) - top};
}

} // namespace orv
