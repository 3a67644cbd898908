#pragma once

#include "ClockTask.h"
#include "CustomInfoFrame.h"
#include "FrameContext.h"
#include "SkinManager.h"
#include "devices/DriverInstaller.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>

class QAction;
class QLabel;
class QScrollArea;
class QMenu;
class QTabWidget;
class QToolButton;
class QComboBox;

namespace orv {

class TPopupScalings;

// The main window: the ribbon with every entry point, the container that
// shows one work frame at a time, the status bar with the clock and the
// user's name, and the look settings kept in [Control] of the settings file.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    using FrameFactory = std::function<TCustomInfoFrame*(FrameContext&, QWidget* parent)>;

    explicit TMainForm(FrameContext& context, const QStringList& arguments = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Replaces the current work frame by a new frame of class F.
    template <class F> F* CreateNewFrame(QObject* sender = nullptr) {
        return static_cast<F*>(CreateNewFrame(
            &F::staticMetaObject, [](FrameContext& c, QWidget* p) { return new F(c, p); }, sender));
    }
    TCustomInfoFrame* CreateNewFrame(const QMetaObject* frameClass, const FrameFactory& make,
                                     QObject* sender);
    TCustomInfoFrame* currentFrame() const { return CurrentFrame; }

    // Shown and enabled by a granted login.
    QTabWidget* sPageControl1 = nullptr;
    void revealRibbon();

    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;

    SkinManager& skins() { return m_skins; }
    FrameContext& context() { return m_context; }
    TPopupScalings* scalingPopup();
    QMenu* externalSkinsMenu() const { return m_externalSkins; }

    // The client size that shows the largest work frame (the DTR frame) whole
    // with the ribbon and the status bar, at the current scale.
    QSize openingClientSize() const;

    // Where the window opens: the needed client size (grown to a stored
    // size, never shrunk by one), centred in the screen's available area or
    // at the stored position (moved back inside the area when it would
    // overhang); maximised when it does not fit the area at all.
    struct Placement {
        QRect geometry; // client geometry; the normal geometry when maximised
        bool maximised = false;
    };
    static Placement openingPlacement(QSize needed, const QRect& available, const QRect& stored,
                                      QSize decoration);

public Q_SLOTS:
    // Activation: start picture, and the entry points that need the terminal software.
    void FormActivate();
    void MSGNewData(const QString& date);

    void sSpeedButton1Click();  // Change DPI
    void sSpeedButton3Click();  // Office
    void sSpeedButton4Click();  // Personnel
    void sSpeedButton5Click();  // Download Attendance
    void sSpeedButton6Click();  // Data to DTR
    void sSpeedButton7Click();  // Download for Permanent
    void sSpeedButton8Click();  // Holidays
    void sSpeedButton9Click();  // Import Personnel
    void sSpeedButton11Click(); // Report: Batch DTR
    void C1Click();             // Settings > Change Password
    void InstallDriverClick();  // Settings > Install zkteco driver
    void E1Click();             // Exit
    // Fills the two skin submenus when they are empty (when the menu opens).
    void GenerateSkinsList();

    void sSpeedButton10Click(); // Devices

Q_SIGNALS:
    void frameCreated(TCustomInfoFrame* frame);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate(const QStringList& arguments);
    void FormClose();
    void buildRibbon();
    void buildMenu();
    void buildStatusBar();
    void placeLogo();
    void applyScale();
    void growToOpeningSize();
    void UpdateFrame(QObject* sender);
    void UpdateFrameControls();
    QToolButton* ribbonButton(QWidget* page, const QString& name, const QString& caption, int iconKind);

    FrameContext& m_context;
    SkinManager m_skins;
    ClockTask FTimedTask;
    QPointer<TCustomInfoFrame> CurrentFrame;
    QPointer<TCustomInfoFrame> OldFrame;
    QWidget* PanelContainer = nullptr;
    QScrollArea* m_frameScroll = nullptr; // scroll bars only when the window is smaller than the frame
    QLabel* m_logo = nullptr;
    std::array<QLabel*, 4> m_panels{};
    QList<QToolButton*> m_ribbonButtons;
    QWidget* m_externalSkinColumns = nullptr;
    QMenu* m_mainMenu = nullptr;
    QMenu* m_embeddedSkins = nullptr;
    QMenu* m_externalSkins = nullptr;
    QComboBox* m_skinPicker = nullptr;
    TPopupScalings* m_scaling = nullptr;

public:
    // Ribbon buttons and menu entries, by the names the program gives them.
    QToolButton* sSpeedButton1 = nullptr;  // "Change DPI"
    QToolButton* sSpeedButton3 = nullptr;  // "Office"
    QToolButton* sSpeedButton4 = nullptr;  // "Personnel"
    QToolButton* sSpeedButton5 = nullptr;  // "Download Attendance"
    QToolButton* sSpeedButton6 = nullptr;  // "Data to DTR"
    QToolButton* sSpeedButton7 = nullptr;  // "Download for Permanent"
    QToolButton* sSpeedButton8 = nullptr;  // "Holidays"
    QToolButton* sSpeedButton9 = nullptr;  // "Import Personnel"
    QToolButton* sSpeedButton10 = nullptr; // "Devices" (shown with the terminal software's mark)
    QToolButton* sSpeedButton11 = nullptr; // "Batch DTR" (Report)
    QAction* C1 = nullptr;                 // "Change Password"
    QAction* I1 = nullptr;                 // "Install zkteco driver"
    QAction* U1 = nullptr;                 // "Upload driver"
    QAction* E1 = nullptr;                 // "Exit"

    // Where "Install zkteco driver" writes its folder (the program's folder)
    // and how it starts the installer with administrator rights (the
    // platform's elevated start); tests put stand-ins here.
    QString driverFolder;
    DriverInstaller::ElevatedStarter elevatedStart;
};

} // namespace orv
