/*
 * Paints a spinner of 12 dots in a circle. While the 80 ms timer runs, each tick advances m_step
 * and repaints: the dot at the step is opaque and each one behind it fades. When stopped, all dots
 * are drawn at a quarter opacity.
 */
#include "BusyIndicator.h"

#include <QPainter>

namespace orv {

namespace {
constexpr int Dots = 12;
}

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % Dots;
        update();
    });
}

void BusyIndicator::start() {
    m_timer.start();
    update();
}

void BusyIndicator::stop() {
    m_timer.stop();
    update();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    // In a 70-pixel square each dot is 10 pixels wide, centred 25 pixels from the middle, so its
    // outer edge stays inside the widget.
    const qreal dot = side / 7.0;
    p.translate(width() / 2.0, height() / 2.0);
    const QColor colour = palette().color(QPalette::Highlight);
    for (int i = 0; i < Dots; ++i) {
        // The dot at the current step is the darkest; the ones behind it fade.
        const int age = (m_step - i + Dots) % Dots;
        QColor c = colour;
        // Age 0 gives full opacity and age 11 gives about 0.27.
        c.setAlphaF(m_timer.isActive() ? 1.0f - 0.8f * static_cast<float>(age) / Dots : 0.25f);
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        p.save();
        p.rotate(360.0 * i / Dots);
        p.drawEllipse(QPointF(0, -side / 2.0 + dot), dot / 2.0, dot / 2.0);
        p.restore();
    }
}

} // namespace orv
