/*
 * Keeps the whole text in m_fullText and shows on the QLabel only the part that fits. elide()
 * recomputes that part whenever the text, width, font or style changes, and the tool tip carries
 * the whole text only while it is cut.
 */
#include "ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace orv {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    m_fullText = text;
    elide();
}

QSize ElidedLabel::minimumSizeHint() const {
    // Any width will do: the text gives way.
    const QSize hint = QLabel::minimumSizeHint();
    // A width of 0 lets layouts squeeze the label to nothing, while the height from QLabel keeps
    // one line visible.
    return {0, hint.height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void ElidedLabel::elide() {
    // Free width is the contents width less the margin on both sides and any positive indent. For
    // example, a width of 120 with margin 2 and indent 4 leaves 112.
    const int room = contentsRect().width() - 2 * margin() - (indent() > 0 ? indent() : 0);
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideRight, std::max(room, 0));
    // Skipping an unchanged text avoids a relayout on every resize.
    if (shown != text())
        QLabel::setText(shown);
    setToolTip(shown == m_fullText ? QString() : m_fullText);
}

} // namespace orv
