#pragma once

#include "devices/AttendanceDownloader.h"
#include "shell/CustomInfoFrame.h"

#include <memory>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace orv {

class ZkTerminal;

// "Download Attendance": picks an office, connects to its terminal and
// copies the terminal's punches into attendance_read, one log line a punch.
class TDownloadAtt_Frames : public TCustomInfoFrame {
    Q_OBJECT
public:
    TDownloadAtt_Frames(FrameContext& context, QWidget* parent);
    ~TDownloadAtt_Frames() override;

    void AfterCreation() override;

    // Connected while the device list is disabled.
    bool connected() const;

public Q_SLOTS:
    void sButton1Click(); // connect
    void sButton2Click(); // Download attendance

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows what the watch service says about the chosen terminal.
    void showWatch();

    QLabel* sLabel1;
    QComboBox* sComboBox1;
    QPushButton* sButton1;
    QPushButton* sButton2;
    QLabel* sLabel2;
    QProgressBar* sProgressBar1;
    QPlainTextEdit* sMemo1;
    QLabel* m_watchLabel; // whether the watch service keeps the chosen terminal current

    // The terminal outlives the frame while a background body still uses it.
    std::shared_ptr<ZkTerminal> m_terminal;
    std::vector<TerminalAddress> m_terminals; // the device list's rows
    TerminalAddress m_address;                // kept by "connect" for the downloads
    bool m_connectResult = false;
    bool m_connecting = false; // a connect body runs; the busy cursor is ours
    int m_processed = 0;
};

} // namespace orv
