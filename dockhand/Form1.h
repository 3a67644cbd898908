#pragma once

#include <QWidget>

class QLabel;

namespace orv {

class IniFile;

// Dockhand's window: a small borderless "please wait" while the build is put
// in place. The work starts once the window is on screen; afterwards Orvanta
// is started and the program ends. When nothing could be installed the window
// says why for a few seconds first, and the program ends with status 1.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int NoticeMs = 6000;

    TForm1(IniFile& ini, QString installFolder, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FormActivate();

    IniFile& m_ini;
    QString m_folder;
    bool m_started = false;
};

} // namespace orv
