/*
 * Paints the program's artwork with QPainter at run time, so no image files are needed. Each
 * function makes a transparent pixmap, turns on antialiasing, paints and returns it. The start
 * picture and the corner logo share the emblem drawn by drawEmblem; only its box and ink differ.
 * The terminal icon is drawn on a 32-unit grid and added to the icon at 32 and 64 pixels.
 */
#include "Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace orv {

namespace {

// A clock face with a fingerprint-like arc, the program's emblem.
void drawEmblem(QPainter& p, const QRectF& box, const QColor& ink) {
    // Stroke widths are fractions of the box width, so the emblem looks the same at any size; the
    // ring is inset by 5% on each side so its stroke stays inside the box.
    p.setPen(QPen(ink, box.width() / 18.0));
    p.drawEllipse(
        box.adjusted(box.width() * 0.05, box.height() * 0.05, -box.width() * 0.05, -box.height() * 0.05));
    const QPointF c = box.center();
    p.setPen(QPen(ink, box.width() / 14.0, Qt::SolidLine, Qt::RoundCap));
    // Two hands from the centre: one straight up, ending 22% of the height below the top, and one
    // toward the lower right.
    p.drawLine(c, QPointF(c.x(), box.top() + box.height() * 0.22));
    p.drawLine(c, QPointF(box.left() + box.width() * 0.72, c.y() + box.height() * 0.12));
    p.setPen(QPen(ink, box.width() / 40.0));
    // Three arcs of radius 0.18, 0.24 and 0.30 of the width (28.8, 38.4 and 48 pixels for the
    // 160-pixel box). Qt angles are in sixteenths of a degree: each arc starts at 200° and spans
    // 140°, under the centre.
    for (int i = 1; i <= 3; ++i) {
        const double r = box.width() * (0.12 + 0.06 * i);
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 200 * 16, 140 * 16);
    }
}

} // namespace

QPixmap startPicture() {
    QPixmap pm(480, 300);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, pm.height());
    g.setColorAt(0, QColor(32, 74, 135));
    g.setColorAt(1, QColor(18, 40, 80));
    QPainterPath frame;
    // Inset by 4 pixels with 24-pixel corners; what lies outside the rounded frame stays
    // transparent.
    frame.addRoundedRect(QRectF(4, 4, pm.width() - 8, pm.height() - 8), 24, 24);
    p.fillPath(frame, g);
    drawEmblem(p, QRectF(40, 70, 160, 160), QColor(240, 244, 250));
    p.setPen(QColor(240, 244, 250));
    QFont title(QStringLiteral("DejaVu Sans"), 30, QFont::Bold);
    p.setFont(title);
    p.drawText(QRectF(210, 95, 260, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Orvanta"));
    QFont sub(QStringLiteral("DejaVu Sans"), 11);
    p.setFont(sub);
    p.drawText(QRectF(212, 150, 260, 60), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Time and attendance\nDaily Time Records"));
    return pm;
}

QPixmap cornerLogo() {
    QPixmap pm(96, 96);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    drawEmblem(p, QRectF(4, 4, 88, 88), QColor(32, 74, 135));
    return pm;
}

QIcon terminalIcon() {
    QIcon icon;
    for (const int size : {32, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawing in 32-unit coordinates makes the 64-pixel copy the same figure at twice the
        // resolution.
        p.scale(size / 32.0, size / 32.0);
        // The body, its screen, and a finger reader below.
        p.setPen(QPen(QColor(40, 44, 52), 1));
        p.setBrush(QColor(70, 76, 88));
        p.drawRoundedRect(QRectF(6.5, 1.5, 19, 29), 3, 3);
        p.setPen(Qt::NoPen);
        QLinearGradient screen(0, 4, 0, 14);
        screen.setColorAt(0, QColor(120, 180, 240));
        screen.setColorAt(1, QColor(40, 100, 180));
        p.setBrush(screen);
        p.drawRect(QRectF(9, 4, 14, 10));
        p.setPen(QPen(QColor(230, 236, 244), 1.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i) {
            const double r = 2.0 + 2.2 * i;
            // Radii 2, 4.2 and 6.4 around (16, 23), each spanning 140° from 20°, so the arcs open
            // downward over the short line below.
            p.drawArc(QRectF(16 - r, 23 - r, 2 * r, 2 * r), 20 * 16, 140 * 16);
        }
        p.drawLine(QPointF(16, 23), QPointF(16, 27));
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace orv
