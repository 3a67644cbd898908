/*
 * Builds the "Change DPI" popup and passes each choice to the shared ScreenScale. Dragging the
 * track bar only snaps the value and shows it in a tooltip; releasing the handle hides the popup
 * and applies that value as custom. "Auto scaling" applies auto mode, and the custom entry applies
 * the current pixels-per-inch value as custom. Every choice ends in showChoice, which bolds the
 * chosen entry, refreshes its text and emits captionChanged. Each time the popup opens, the track
 * bar is set again from the scale.
 */
#include "PopupScaling.h"
#include "ScreenScale.h"

#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace orv {

namespace {
// The marks are at least 24 apart, so at most one of them lies within 2 of any position.
constexpr int Marks[] = {96, 120, 144, 192};
}

TPopupScalings::TPopupScalings(ScreenScale& scale, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_scale(scale), m_auto(new QToolButton(this)),
      m_customEntry(new QToolButton(this)), m_track(new QSlider(Qt::Horizontal, this)) {
    setObjectName(QStringLiteral("PopupScalings"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    m_auto->setText(QStringLiteral("Auto scaling"));
    m_auto->setObjectName(QStringLiteral("AutoScaling"));
    m_customEntry->setObjectName(QStringLiteral("CustomScaling"));
    for (QToolButton* b : {m_auto, m_customEntry}) {
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    m_track->setObjectName(QStringLiteral("sTrackBar1"));
    m_track->setRange(ScreenScale::MinimumPixelsPerInch, ScreenScale::MaximumPixelsPerInch);
    // Page step and tick interval of 24 starting from 72 put ticks on 96, 120, 144 and 192, so
    // every snap mark sits on a tick.
    m_track->setPageStep(24);
    m_track->setValue(ScreenScale::DesignPixelsPerInch);
    m_track->setTickPosition(QSlider::TicksBelow);
    m_track->setTickInterval(24);
    layout->addWidget(m_auto);
    layout->addWidget(line);
    layout->addWidget(m_customEntry);
    layout->addWidget(m_track);

    connect(m_auto, &QToolButton::clicked, this, &TPopupScalings::chooseAuto);
    connect(m_customEntry, &QToolButton::clicked, this, [this] { chooseCustom(m_scale.pixelsPerInch()); });
    // Setting the snapped value runs this handler again with the mark itself, which snapToMark
    // returns unchanged, so the recursion stops after one level.
    connect(m_track, &QSlider::valueChanged, this, [this](int v) {
        const int snapped = snapToMark(v);
        if (snapped != v)
            m_track->setValue(snapped);
        QToolTip::showText(m_track->mapToGlobal(QPoint(m_track->width() / 2, -20)), QString::number(snapped),
                           m_track);
    });
    // Only the release of a dragged handle applies a value; moves that do not end in a handle
    // release only show the tooltip.
    connect(m_track, &QSlider::sliderReleased, this, [this] {
        hide();
        chooseCustom(m_track->value());
    });
    // Makes the entries and the button caption match the scale's mode when the popup is built.
    showChoice();
}

// For example, 118 gives 120 and 98 gives 96, while 123 and 96 come back unchanged.
int TPopupScalings::snapToMark(int position) {
    for (const int mark : Marks)
        if (position != mark && std::abs(position - mark) <= 2)
            return mark;
    return position;
}

// Sizes the popup for the current font, then puts its top-left corner at the anchor's bottom-left
// corner in global coordinates.
void TPopupScalings::popupBelow(QWidget* anchor) {
    adjustSize();
    move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    show();
}

void TPopupScalings::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // Blocked so that syncing the slider does not run the snap and tooltip handler.
    const QSignalBlocker block(m_track);
    m_track->setValue(m_scale.pixelsPerInch());
    m_customEntry->setText(QStringLiteral("Custom PixelsPerInch value: %1").arg(m_scale.pixelsPerInch()));
}

void TPopupScalings::chooseAuto() {
    hide();
    m_scale.setAuto();
    showChoice();
}

void TPopupScalings::chooseCustom(int ppi) {
    {
        // Blocked for the same reason; setCustom clamps to 72 to 288, the same range the slider
        // already enforces.
        const QSignalBlocker block(m_track);
        m_track->setValue(ppi);
    }
    m_scale.setCustom(ppi);
    showChoice();
}

// For example, "Custom PPI: 144" after a custom choice of 144, or "Auto PPI: 96" in auto mode on a
// 96 screen.
QString TPopupScalings::caption() const {
    return m_scale.custom() ? QStringLiteral("Custom PPI: %1").arg(m_scale.pixelsPerInch())
                            : QStringLiteral("Auto PPI: %1").arg(m_scale.pixelsPerInch());
}

void TPopupScalings::showChoice() {
    MakeSelected(m_auto, !m_scale.custom());
    MakeSelected(m_customEntry, m_scale.custom());
    m_customEntry->setText(QStringLiteral("Custom PixelsPerInch value: %1").arg(m_scale.pixelsPerInch()));
    Q_EMIT captionChanged(caption());
}

// The chosen entry is bold with an apply icon; the other entry is plain with an arrow icon.
void TPopupScalings::MakeSelected(QToolButton* entry, bool selected) {
    QFont f = entry->font();
    f.setBold(selected);
    entry->setFont(f);
    entry->setIcon(style()->standardIcon(selected ? QStyle::SP_DialogApplyButton : QStyle::SP_ArrowRight));
}

} // namespace orv
