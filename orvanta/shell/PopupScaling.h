#pragma once

#include <QFrame>

class QSlider;
class QToolButton;

namespace orv {

class ScreenScale;

// The "Change DPI" drop-down: follow the system's scaling, or a custom
// pixels-per-inch value chosen on a track bar (72 to 288) that snaps to the
// marks 96, 120, 144 and 192 when dragged within 2 of them. The choice goes
// to the program's ScreenScale, which rescales every screen at once.
class TPopupScalings : public QFrame {
    Q_OBJECT
public:
    TPopupScalings(ScreenScale& scale, QWidget* parent);

    static int snapToMark(int position);
    void popupBelow(QWidget* anchor);

    void chooseAuto();
    void chooseCustom(int ppi);
    // Caption of the "Change DPI" button for the current choice.
    QString caption() const;

    QToolButton* autoEntry() const { return m_auto; }
    QToolButton* customEntry() const { return m_customEntry; }
    QSlider* trackBar() const { return m_track; }

Q_SIGNALS:
    // Caption for the "Change DPI" button.
    void captionChanged(const QString& caption);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void MakeSelected(QToolButton* entry, bool selected);
    void showChoice();

    ScreenScale& m_scale;
    QToolButton* m_auto;
    QToolButton* m_customEntry;
    QSlider* m_track;
};

} // namespace orv
