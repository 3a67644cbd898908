#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <vector>

class QLabel;

class QWidget;

namespace orv {

class ScreenScale;

// Places a host widget's controls where the form was drawn, at the program's
// screen scale, and keeps them there as the host grows.
//
// The host (a frame, a dialog, or a group box inside either) has a design
// size in design pixels (96 per inch). Each control is placed at a design
// rectangle relative to the host's top-left corner, with anchors saying which
// host edges it keeps its distance to when the host is larger than its design
// size:
//   Qt::LeftEdge | Qt::TopEdge (the default)  stays where it was drawn
//   Qt::LeftEdge | Qt::RightEdge              grows in width with the host
//   Qt::RightEdge alone                       moves with the host's right edge
//   Qt::TopEdge | Qt::BottomEdge, BottomEdge  the same, vertically
//   neither LeftEdge nor RightEdge            keeps its relative position
//                                             (likewise for Top and Bottom)
//
// Everything in design pixels follows the scale (ScreenScale): the controls'
// rectangles; fonts that code gave an explicit point or pixel size (the
// others follow the application font); the icon size of buttons; a table
// view's row height and, when the scale changes, its column widths. It is
// applied when the host is first shown, when it resizes and when the scale
// changes. The host's minimum size is its design size times the factor
// (its fixed size, for a Fixed host).
//
// A host can be placed inside another host (a group box in a frame): the
// outer one sizes it by its anchors, the inner one places the box's own
// controls from the box's design size.
//
// The layout is a child object of its host and dies with it.
//
//   auto* design = new DesignLayout(*this, {411, 406}, context.scale, DesignLayout::Fixed);
//   design->place(sButton1, {277, 70, 75, 21});
//   design->place(sDBGrid1, {22, 152, 355, 233}, DesignLayout::AllSides);
//
// Sizes in design pixels outside a DesignLayout (a fixed width in a Qt
// layout) follow through ScreenScale::px and ScreenScale::track.
class DesignLayout : public QObject {
    Q_OBJECT
public:
    enum HostSizing {
        Resizable, // the host may grow beyond its design size; this is its minimum
        Fixed      // the host keeps its design size (fixed dialogs, popups)
    };
    static constexpr Qt::Edges TopLeft = Qt::LeftEdge | Qt::TopEdge;
    static constexpr Qt::Edges TopRight = Qt::RightEdge | Qt::TopEdge;
    static constexpr Qt::Edges AllSides = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;

    DesignLayout(QWidget& host, QSize designSize, const ScreenScale& scale, HostSizing sizing = Resizable);

    // Places child (made a child of the host if it is not) at a design
    // rectangle; returns child.
    template <class W> W* place(W* child, const QRect& designRect, Qt::Edges anchors = TopLeft) {
        placeWidget(child, designRect, anchors);
        return child;
    }
    // A right-aligned caption `width` design pixels wide that ends just left
    // of a control's design rectangle (4 pixels apart), bold unless Plain;
    // returns it.
    enum CaptionWeight { Bold, Plain };
    QLabel* captionLeftOf(const QString& text, const QRect& control, int width, CaptionWeight weight = Bold,
                          Qt::Edges anchors = TopLeft);
    // Places every control again now (the layout does this by itself on show,
    // resize and scale changes).
    void apply();

    QWidget& host() const { return m_host; }
    QSize designSize() const { return m_designSize; }
    const ScreenScale& scale() const { return m_scale; }
    // The scale of the nearest design host at or above widget: a dialog a
    // frame opens takes the frame's scale this way. The standard scale when
    // there is none.
    static const ScreenScale& scaleOf(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QPointer<QWidget> widget;
        QRect design;
        Qt::Edges anchors;
        bool captured = false;
        double fontSize = 0; // design point size, or pixel size when fontInPixels
        bool fontInPixels = false;
        QSize iconSize;
        int rowHeight = 0, minimumRowHeight = 0;
    };

    void placeWidget(QWidget* child, const QRect& designRect, Qt::Edges anchors);
    void applyGeometry();
    void applyMetrics(Item& item);
    QRect screenRect(const Item& item, QSize extra) const;

    QWidget& m_host;
    QSize m_designSize;
    const ScreenScale& m_scale;
    HostSizing m_sizing;
    std::vector<Item> m_items;
    double m_columnFactor; // the factor the table columns were last sized for
};

} // namespace orv
