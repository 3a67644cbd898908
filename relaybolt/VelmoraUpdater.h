#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>

class QLabel;
class QProgressBar;
class QToolButton;

namespace orv {

class BusyIndicator;
class DataCon;
class IniFile;

// Relaybolt's window and its two passes. Shown once per run; the pass starts
// when it first shows, and restoring the minimised window does not repeat it.
//  - download pass ([upControl] downloadver "0"): closes Orvanta, fetches the
//    build of [upControl] versionup into Newapps, records downloadver, ends;
//  - install pass (downloadver holds a version and its build waits in
//    Newapps): closes Orvanta, sends its main window the quit request, waits
//    until no Orvanta process runs, starts Dockhand and ends.
// A pass that cannot do its work shows why in the window for a few seconds,
// then the program ends with status 1; the settings stay as they were.
class TVelmora_Updater : public QWidget {
    Q_OBJECT
public:
    static QString windowClass() { return QStringLiteral("TVelmora_Updater"); }
    static QString caption() { return QStringLiteral("Update System"); }
    static constexpr int NoticeMs = 6000;
    // How long the install pass waits for Orvanta to end before it gives up.
    static constexpr qint64 InstallWaitLimitMs = 10 * 60 * 1000;

    TVelmora_Updater(DataCon& db, IniFile& ini, QString installFolder, QWidget* parent = nullptr);

    // Ends the pass: shows the reason in the window (restored if minimised),
    // writes it to standard error, and ends the program after NoticeMs.
    void fail(const QString& reason);
    bool installPass() const { return m_installPass; }

    QProgressBar* sProgressBar1 = nullptr;
    QToolButton* sSysButton1 = nullptr;
    QLabel* sLabel1 = nullptr; // "Updating"
    QLabel* sLabel2 = nullptr; // "Application"
    QLabel* sLabel3 = nullptr; // "Software"
    QLabel* sLabel4 = nullptr; // "Please wait . . ."
    QLabel* sLabelStatus = nullptr;
    BusyIndicator* sGauge1 = nullptr;

public Q_SLOTS:
    void sSysButton1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormActivate();
    void Timer1Timer();
    void Timer2Timer();
    void setStatus(const QString& text);
    void startDockhand();

    DataCon& m_db;
    IniFile& m_ini;
    QString m_folder;
    QTimer Timer1;
    QTimer Timer2;
    QElapsedTimer m_waiting;

    QString apps;         // [upControl] Appname
    QString downloadver;  // read when the pass starts
    QString curr_app;     // [upControl] Appname again
    QString name_without; // Appname without its extension
    std::atomic<int> gstatus = 0;
    bool m_started = false;
    bool m_installPass = false;
    bool m_failed = false;
};

} // namespace orv
