#pragma once

#include <QFont>
#include <QObject>
#include <QRect>

#include <optional>

namespace orv {

// How large the program draws itself: the factor by which every design pixel
// (forms are drawn at 96 pixels per inch) and every font is multiplied.
//
// "Auto scaling" leaves the scaling to the system: factor 1 (Qt applies the
// system's own scaling underneath). A custom pixels-per-inch value p gives
// p / the screen's logical pixels per inch, so 144 on a 96 screen is 1.5.
//
// A change rescales the application font at once (screens built with Qt
// layouts follow through it) and emits changed(): design hosts (DesignLayout)
// re-place their controls, and anything else with sizes in design pixels
// follows through track().
//
// One instance lives for the whole program and reaches frames and dialogs
// through FrameContext::scale.
class ScreenScale : public QObject {
    Q_OBJECT
public:
    static constexpr int DesignPixelsPerInch = 96;
    static constexpr int MinimumPixelsPerInch = 72;
    static constexpr int MaximumPixelsPerInch = 288;

    explicit ScreenScale(QObject* parent = nullptr);

    // The scale of a context built without one (tests, tools): auto scaling.
    // Nothing should switch it to a custom value.
    static ScreenScale& standard();

    double factor() const { return m_factor; }
    bool custom() const { return m_custom; }
    // The screen's logical pixels per inch (96 when there is no screen).
    static int systemPixelsPerInch();
    // The custom value, or the system's in auto mode.
    int pixelsPerInch() const { return m_custom ? m_customPpi : systemPixelsPerInch(); }

    void setAuto();
    // ppi is kept within 72 to 288.
    void setCustom(int ppi);

    // Design pixels to screen pixels. A rectangle's edges are scaled, so
    // controls that touched at design still touch.
    int px(int designPixels) const;
    QSize px(QSize design) const;
    QRect px(const QRect& design) const;

    // Runs apply(scale) now and again after every change, for as long as
    // context lives: for sizes given in design pixels outside a DesignLayout
    // (a fixed width in a Qt layout, an icon size, a window's minimum).
    template <class F> void track(const QObject* context, F apply) const {
        apply(*this);
        connect(this, &ScreenScale::changed, context, [this, apply] { apply(*this); });
    }

Q_SIGNALS:
    void changed();

private:
    void update(bool custom, int ppi);

    bool m_custom = false;
    int m_customPpi = DesignPixelsPerInch;
    double m_factor = 1.0;
    std::optional<QFont> m_designFont; // the application font at factor 1
};

} // namespace orv
