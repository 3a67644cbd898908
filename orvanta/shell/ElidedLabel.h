#pragma once

#include <QLabel>

namespace orv {

// A one-line label that shows as much of its text as fits, ending in "..."
// when it does not, with the whole text as its tool tip. It follows its width
// and font (a larger screen scale, a narrower window).
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    // The whole text; text() is what is shown.
    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }
    bool elided() const { return text() != m_fullText; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_fullText;
};

} // namespace orv
