/*
 * Implements DesignLayout. placeWidget records each control as an Item and places it at once; the
 * event filter on the host runs a full apply on Show and only the geometry on Resize, and a change
 * of the ScreenScale runs apply too. apply resets the host's size, rescales each control's fonts,
 * icons and table rows from values captured the first time, records the factor the columns now
 * follow, then places everything. screenRect scales a design rectangle and moves or stretches it
 * on each axis by the host's extra size beyond its scaled design size.
 */
#include "DesignLayout.h"
#include "ScreenScale.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// One axis of a control: [start, start + length) at the current scale, moved
// or stretched by the host's extra length along that axis.
void anchor(int& start, int& length, int extra, int hostLength, bool nearEdge, bool farEdge) {
    // Example: host 400 wide at the scale, 100 extra, control at 100 and 50 wide. With both edges
    // it grows to 150; with the far edge only it moves to 200; with the near edge only it stays.
    // With neither, its centre 125 gives 100 × 125 / 400 = 31.25, so it moves to 131. A host
    // length of 0 skips that division.
    if (nearEdge && farEdge)
        length += extra;
    else if (farEdge)
        start += extra;
    else if (!nearEdge && hostLength > 0) // keeps its relative position
        start += static_cast<int>(std::lround(extra * (start + length / 2.0) / hostLength));
}

} // namespace

DesignLayout::DesignLayout(QWidget& host, QSize designSize, const ScreenScale& scale, HostSizing sizing)
    : QObject(&host), m_host(host), m_designSize(designSize), m_scale(scale), m_sizing(sizing),
      m_columnFactor(scale.factor()) {
    if (m_sizing == Fixed)
        m_host.setFixedSize(m_scale.px(m_designSize));
    else
        m_host.setMinimumSize(m_scale.px(m_designSize));
    // The filter lets Show and Resize of the host trigger placement without subclassing it.
    m_host.installEventFilter(this);
    connect(&m_scale, &ScreenScale::changed, this, &DesignLayout::apply);
}

const ScreenScale& DesignLayout::scaleOf(const QWidget* widget) {
    // Starts at the widget itself; the layout is a direct QObject child of its host, so each
    // ancestor is searched only one level deep.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto* layout = w->findChild<DesignLayout*>(QString(), Qt::FindDirectChildrenOnly))
            return layout->scale();
    return ScreenScale::standard();
}

void DesignLayout::placeWidget(QWidget* child, const QRect& designRect, Qt::Edges anchors) {
    // Geometry is relative to the parent, so the control must belong to the host.
    if (child->parentWidget() != &m_host)
        child->setParent(&m_host);
    Item item;
    item.widget = child;
    item.design = designRect;
    item.anchors = anchors;
    m_items.push_back(item);
    const QSize scaledHost = m_scale.px(m_designSize);
    // Placed against the host's current size, so a control added after the host is shown lands
    // right. The extra never goes below 0, so a host smaller than its design size does not shrink
    // controls.
    child->setGeometry(screenRect(m_items.back(), {std::max(0, m_host.width() - scaledHost.width()),
                                                   std::max(0, m_host.height() - scaledHost.height())}));
}

bool DesignLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_host) {
        // Show runs a full apply, whose first pass captures fonts that code set after placing a
        // control.
        if (event->type() == QEvent::Show)
            apply();
        else if (event->type() == QEvent::Resize)
            applyGeometry();
    }
    return QObject::eventFilter(watched, event);
}

QLabel* DesignLayout::captionLeftOf(const QString& text, const QRect& control, int width,
                                    CaptionWeight weight, Qt::Edges anchors) {
    auto* label = new QLabel(text, &m_host);
    if (weight == Bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Example: a control at left 100 and a width of 60 give a caption from 36 to 96, at the
    // control's top and height.
    return place(label, {control.left() - 4 - width, control.top(), width, control.height()}, anchors);
}

void DesignLayout::apply() {
    const QSize scaledHost = m_scale.px(m_designSize);
    if (m_sizing == Fixed)
        m_host.setFixedSize(scaledHost);
    else
        m_host.setMinimumSize(scaledHost);
    // A QPointer turns null when its control is deleted; such items are skipped.
    for (Item& item : m_items)
        if (item.widget)
            applyMetrics(item);
    // Updated only after applyMetrics, which compares the new factor with this old one to rescale
    // the columns.
    m_columnFactor = m_scale.factor();
    applyGeometry();
}

void DesignLayout::applyMetrics(Item& item) {
    QWidget& w = *item.widget;
    auto* button = qobject_cast<QAbstractButton*>(&w);
    auto* table = qobject_cast<QTableView*>(&w);
    // The first time: what the code gave in design pixels.
    if (!item.captured) {
        item.captured = true;
        const QFont font = w.font();
        // Only a size the code set explicitly is captured; a font sized in pixels reports a point
        // size of -1.
        if (font.resolveMask() & QFont::SizeResolved) {
            item.fontInPixels = font.pointSizeF() <= 0;
            item.fontSize = item.fontInPixels ? font.pixelSize() : font.pointSizeF();
        }
        if (button)
            item.iconSize = button->iconSize();
        if (table) {
            item.rowHeight = table->verticalHeader()->defaultSectionSize();
            item.minimumRowHeight = table->verticalHeader()->minimumSectionSize();
        }
    }
    const double factor = m_scale.factor();
    if (item.fontSize > 0) {
        QFont font = w.font();
        if (item.fontInPixels)
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(item.fontSize * factor))));
        else
            font.setPointSizeF(item.fontSize * factor);
        // The font is set only when it changes, so an unchanged scale sends no font changes to the
        // control.
        if (font != w.font())
            w.setFont(font);
        // A grid's titles keep the grid's font (a style sheet rule for them,
        // bold titles, would otherwise hold on to the font of its first use).
        if (table)
            for (QHeaderView* header : {table->horizontalHeader(), table->verticalHeader()})
                header->setFont(font);
    }
    if (button && item.iconSize.isValid())
        button->setIconSize(m_scale.px(item.iconSize));
    if (table) {
        // Rows round down, so a list drawn to show n rows still shows them.
        QHeaderView& rows = *table->verticalHeader();
        // Example: a 21-pixel row at factor 1.25 gives 26.25, floored to 26.
        const auto rowHeight = [factor](int design) { return static_cast<int>(std::floor(design * factor)); };
        rows.setMinimumSectionSize(rowHeight(item.minimumRowHeight));
        rows.setDefaultSectionSize(rowHeight(item.rowHeight));
        // Columns are sized for the scale of the moment (layoutDtrColumns,
        // AdjustColumnWidths): they follow a change in proportion.
        if (factor != m_columnFactor && m_columnFactor > 0) {
            QHeaderView& columns = *table->horizontalHeader();
            for (int c = 0; c < columns.count(); ++c)
                columns.resizeSection(
                    c, static_cast<int>(std::lround(columns.sectionSize(c) * factor / m_columnFactor)));
        }
    }
}

QRect DesignLayout::screenRect(const Item& item, QSize extra) const {
    const QSize scaledHost = m_scale.px(m_designSize);
    const QRect r = m_scale.px(item.design);
    int x = r.x(), width = r.width(), y = r.y(), height = r.height();
    anchor(x, width, extra.width(), scaledHost.width(), item.anchors & Qt::LeftEdge,
           item.anchors & Qt::RightEdge);
    anchor(y, height, extra.height(), scaledHost.height(), item.anchors & Qt::TopEdge,
           item.anchors & Qt::BottomEdge);
    return {x, y, width, height};
}

void DesignLayout::applyGeometry() {
    const QSize scaledHost = m_scale.px(m_designSize);
    // The same extra as placeWidget computes, taken from the host's size at this moment.
    const QSize extra(std::max(0, m_host.width() - scaledHost.width()),
                      std::max(0, m_host.height() - scaledHost.height()));
    for (const Item& item : m_items)
        if (item.widget)
            item.widget->setGeometry(screenRect(item, extra));
}

} // namespace orv
