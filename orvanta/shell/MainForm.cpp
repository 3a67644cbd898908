/*
 * The program's main window holds a ribbon of tabs whose buttons either swap the work frame shown
 * in a scrolling container or open a form modally through Dialogs. It also has a menu for skins,
 * password and driver setup, a four-panel status bar, and a translucent corner logo. FormCreate
 * builds these, restores placement, skin and scale from the settings file, and installs the
 * after-modal hook. FormActivate, run on first show and after the window's own modal forms, brings
 * back the centre frame and enables the device buttons according to the settings. CreateNewFrame
 * and UpdateFrame replace CurrentFrame, keeping the previous frame in OldFrame until
 * UpdateFrameControls deletes it.
 */
#include "MainForm.h"
#include "Artwork.h"
#include "CenterFrame.h"
#include "Dialogs.h"
#include "PopupScaling.h"
#include "ScreenScale.h"
#include "devices/DownloadAttFrame.h"
#include "devices/ImportBioForm.h"
#include "devices/PersonnelFrame.h"

#include "accounts/ChangepassForm.h"

#include "dtr/DataTodtrFrame.h"
#include "dtr/HolidayForm.h"
#include "dtr/PermanentDownForm.h"
#include "dtr/report/BatchDtrForm.h"

#include "devices/DevicesFrame.h"
#include "devices/OfficeFrame.h"

#include "HandlerTools.h"
#include "IniFile.h"
#include "data/Session.h"
#include "platform/Platform.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

#include <QScopeGuard>

namespace orv {

namespace {

// This settings section holds window placement, skin and scale; UpdateSection is read only for its
// zkteco entry.
const QString ControlSection = QStringLiteral("Control");
const QString UpdateSection = QStringLiteral("upControl");
// 0 or absent: "Auto scaling"; 72 to 288: the custom pixels per inch.
const QString PixelsPerInchKey = QStringLiteral("PixelsPerInch");
// Design widths of the four status panels, in order, scaled in applyScale. Panel 0 shows the date
// from the clock task and panel 3 the program name.
constexpr int PanelWidths[4] = {190, 280, 150, 150};
// The smallest client area (design pixels); the window opens larger, at the
// size of the largest work frame.
constexpr int ClientWidth = 873, ClientHeight = 506;
// Design pixels, scaled through ScreenScale::px like the other sizes here.
constexpr int RibbonHeight = 107;
constexpr int RibbonIcon = 32, RibbonButtonWidth = 84, SkinPickerWidth = 170;
// Pixels between the logo and the window's right and bottom edges; placeLogo uses this value
// unscaled.
constexpr int LogoInset = 50;
// What a window manager adds around the client area (in screen pixels: the
// system scales it, not "Change DPI"), for deciding before the first show
// whether the window fits the screen.
constexpr QSize Decoration(16, 40);
// The external skins submenu starts a new column after this many entries.
constexpr int SkinsPerColumn = 20;

} // namespace

TMainForm::TMainForm(FrameContext& context, const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), m_context(context) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Orvanta"));
    FormCreate(arguments);
}

TMainForm::~TMainForm() {
    // The clock task is stopped first. The after-modal hook captures this, so it is cleared to
    // keep a later modal form from calling into a destroyed window.
    FTimedTask.stop();
    Dialogs::setAfterModal({});
}

void TMainForm::FormCreate(const QStringList& arguments) {
    // Every date shown follows the program-wide short date format MM/dd/yyyy (data/Dates.h).
    connect(&FTimedTask, &ClockTask::MSGNewData, this, &TMainForm::MSGNewData);
    // Its MSGNewData signal trims memory and puts the date in status panel 0.
    FTimedTask.start();

    QWidget* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);
    // The ribbon is added before the scroll area so it sits above the work frame in the vertical
    // layout.
    buildRibbon();
    layout->addWidget(sPageControl1);
    // The work frame fills the container and grows with the window; a
    // window smaller than the frame's minimum (a small screen at a large
    // scale) scrolls instead of cutting the frame off.
    m_frameScroll = new QScrollArea(central);
    m_frameScroll->setObjectName(QStringLiteral("PanelScroll"));
    m_frameScroll->setFrameShape(QFrame::NoFrame);
    // Being resizable, the container follows the viewport, so frames stretch with the window;
    // scroll bars appear only when the window is below the frame's minimum size.
    m_frameScroll->setWidgetResizable(true);
    PanelContainer = new QWidget(m_frameScroll);
    PanelContainer->setObjectName(QStringLiteral("PanelContainer"));
    auto* containerLayout = new QVBoxLayout(PanelContainer);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    m_frameScroll->setWidget(PanelContainer);
    layout->addWidget(m_frameScroll, 1);
    // Menu and status bar must exist before applyScale below, which sets the Embedded skins font
    // and sizes the panels.
    buildMenu();
    buildStatusBar();

    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("sImage1"));
    m_logo->setPixmap(cornerLogo());
    m_logo->setScaledContents(true);
    // Clicks pass through the watermark to whatever lies under it.
    m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* translucent = new QGraphicsOpacityEffect(m_logo);
    translucent->setOpacity(0.25);
    m_logo->setGraphicsEffect(translucent);

    // A custom pixels-per-inch value chosen before applies from the start.
    const int pixelsPerInch = m_context.ini.readInteger(ControlSection, PixelsPerInchKey, 0);
    // A value of 0 or a missing key leaves auto scaling, and the button caption stays Change DPI.
    if (pixelsPerInch > 0) {
        m_context.scale.setCustom(pixelsPerInch);
        // scalingPopup() creates the popup on its first call and connects its caption to this
        // button, so later scale changes update the text.
        sSpeedButton1->setText(scalingPopup()->caption());
    }
    // This runs even with auto scaling, sizing the ribbon, panels, logo and minimum window size
    // once.
    applyScale();
    // Each scale change resizes controls at once but queues growToOpeningSize. The status bar
    // height it reads only settles after the new font has taken effect.
    connect(&m_context.scale, &ScreenScale::changed, this, [this] {
        applyScale();
        // Once the new font has reached the status bar, whose height counts.
        QMetaObject::invokeMethod(this, &TMainForm::growToOpeningSize, Qt::QueuedConnection);
    });

    // Skin folder beside the executable.
    m_skins.setSkinDirectory(QCoreApplication::applicationDirPath() + QStringLiteral("/Skins"));
    // A first argument of /acpreview switches the skin manager to discoloured glyphs.
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("/acpreview"))
        m_skins.setDiscolouredGlyphs(true);

    IniFile& ini = m_context.ini;
    const int top = ini.readInteger(ControlSection, QStringLiteral("Top"), -1);
    const int left = ini.readInteger(ControlSection, QStringLiteral("Left"), -1);
    QRect stored;
    // A placement counts as stored only when both Top and Left exist. A missing Width or Height of
    // -1 makes the QRect invalid, so openingPlacement ignores the stored position and size
    // entirely and centres the window.
    if (top != -1 && left != -1)
        stored = QRect(left, top, ini.readInteger(ControlSection, QStringLiteral("Width"), -1),
                       ini.readInteger(ControlSection, QStringLiteral("Height"), -1));
    // With no primary screen, the rectangle is empty, which openingPlacement treats as having no
    // screen.
    const QScreen* screen = QApplication::primaryScreen();
    const Placement placement = openingPlacement(
        openingClientSize(), screen ? screen->availableGeometry() : QRect(), stored, Decoration);
    resize(placement.geometry.size());
    move(placement.geometry.topLeft());
    if (placement.maximised)
        setWindowState(windowState() | Qt::WindowMaximized);
    // A stored skin folder replaces the one beside the executable.
    const QString skinDirectory = ini.readString(ControlSection, QStringLiteral("SkinDirectory"));
    if (!skinDirectory.isEmpty())
        m_skins.setSkinDirectory(skinDirectory);
    // The current frame is told before and after a skin change so it can adjust its own drawing.
    connect(&m_skins, &SkinManager::beforeChange, this, [this] {
        if (CurrentFrame)
            CurrentFrame->BeforeSkinChange();
    });
    connect(&m_skins, &SkinManager::afterChange, this, [this] {
        if (CurrentFrame)
            CurrentFrame->AfterSkinChange();
        if (m_skinPicker) {
            QSignalBlocker block(m_skinPicker);
            m_skinPicker->setCurrentText(m_skins.skinName());
        }
        // Both submenus are emptied so GenerateSkinsList rebuilds them, with the check on the new
        // skin, the next time the Menu tab is clicked.
        m_embeddedSkins->clear(); // rebuilt, with the new tick, when the menu opens
        m_externalSkins->clear();
        platform::trimMemory();
    });
    const QString skinName = ini.readString(ControlSection, QStringLiteral("SkinName"));
    // A missing key means active; any stored value other than 1 turns skins off.
    const bool skinActive = ini.readInteger(ControlSection, QStringLiteral("SkinActive"), 1) == 1;
    m_skins.setActive(skinActive);
    // An empty stored name keeps the skin manager's current skin.
    m_skins.setSkinName(skinName.isEmpty() ? m_skins.skinName() : skinName);

    // Embedded names come first, then the external ones found in the skin folder.
    m_skinPicker->addItems(SkinManager::embeddedSkins() + m_skins.externalSkins());
    m_skinPicker->setCurrentText(m_skins.skinName());
    // Closing a dialog of the main window (opened from the ribbon or the menu,
    // with no owner or the window as owner) brings the window back: activation.
    // A dialog that a work frame or another dialog opened returns to its
    // opener, which is still running and keeps its screen.
    Dialogs::setAfterModal([this](const QDialog& closed) {
        // The closed dialog's parent shows who opened it. The window reactivates only for dialogs
        // it owns or that have no owner, and only when no other modal is still open. Otherwise
        // FormActivate would replace the frame under a still-running opener.
        const QWidget* opener = closed.parentWidget();
        if ((!opener || opener == this) && !QApplication::activeModalWidget())
            FormActivate();
    });
}

// iconKind is a QStyle::StandardPixmap value passed as an int. The button joins the page layout in
// call order and m_ribbonButtons so applyScale can size it.
QToolButton* TMainForm::ribbonButton(QWidget* page, const QString& name, const QString& caption,
                                     int iconKind) {
    auto* button = new QToolButton(page);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(iconKind)));
    page->layout()->addWidget(button);
    m_ribbonButtons << button; // sized by applyScale
    return button;
}

void TMainForm::buildRibbon() {
    sPageControl1 = new QTabWidget(this);
    sPageControl1->setObjectName(QStringLiteral("sPageControl1"));
    const auto page = [this](const QString& name, const QString& caption) {
        auto* w = new QWidget(sPageControl1);
        w->setObjectName(name);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(4, 2, 4, 2);
        sPageControl1->addTab(w, caption);
        return w;
    };
    // The Menu tab keeps an empty page; clicking it pops up the main menu, and selecting it is
    // undone below.
    QWidget* menuPage = page(QStringLiteral("sTabSheet1"), QStringLiteral("Menu    "));
    QWidget* library = page(QStringLiteral("sTabSheet2"), QStringLiteral("Library"));
    QWidget* transactions = page(QStringLiteral("sTabSheet3"), QStringLiteral("Transactions"));
    QWidget* report = page(QStringLiteral("sTabSheet4"), QStringLiteral("Report"));
    static_cast<QHBoxLayout*>(menuPage->layout())->addStretch();

    sSpeedButton3 = ribbonButton(library, QStringLiteral("sSpeedButton3"), QStringLiteral("Office"),
                                 QStyle::SP_DirHomeIcon);
    sSpeedButton8 = ribbonButton(library, QStringLiteral("sSpeedButton8"), QStringLiteral("Holidays"),
                                 QStyle::SP_FileDialogDetailedView);
    sSpeedButton10 = ribbonButton(library, QStringLiteral("sSpeedButton10"), QStringLiteral("Devices"),
                                  QStyle::SP_DriveNetIcon);
    sSpeedButton10->setIcon(terminalIcon());
    // Hidden here; FormActivate shows it when the zkteco key exists, and InstallDriverClick shows
    // it after an install.
    sSpeedButton10->setVisible(false); // shown with the terminal software's mark
    sSpeedButton4 = ribbonButton(library, QStringLiteral("sSpeedButton4"), QStringLiteral("Personnel"),
                                 QStyle::SP_FileDialogContentsView);
    sSpeedButton9 = ribbonButton(library, QStringLiteral("sSpeedButton9"), QStringLiteral("Import Personnel"),
                                 QStyle::SP_ArrowUp);
    static_cast<QHBoxLayout*>(library->layout())->addStretch();

    sSpeedButton5 = ribbonButton(transactions, QStringLiteral("sSpeedButton5"),
                                 QStringLiteral("Download Attendance"), QStyle::SP_ArrowDown);
    sSpeedButton6 = ribbonButton(transactions, QStringLiteral("sSpeedButton6"), QStringLiteral("Data to DTR"),
                                 QStyle::SP_FileIcon);
    sSpeedButton7 = ribbonButton(transactions, QStringLiteral("sSpeedButton7"),
                                 QStringLiteral("Download for Permanent"), QStyle::SP_DialogSaveButton);
    static_cast<QHBoxLayout*>(transactions->layout())->addStretch();

    sSpeedButton11 = ribbonButton(report, QStringLiteral("sSpeedButton11"), QStringLiteral("Batch DTR"),
                                  QStyle::SP_FileDialogListView);
    sSpeedButton11->setToolTip(QStringLiteral("Generate, preview or print the DTRs of a whole office"));
    static_cast<QHBoxLayout*>(report->layout())->addStretch();
    connect(sSpeedButton11, &QToolButton::clicked, this, &TMainForm::sSpeedButton11Click);

    connect(sSpeedButton3, &QToolButton::clicked, this, &TMainForm::sSpeedButton3Click);
    connect(sSpeedButton4, &QToolButton::clicked, this, &TMainForm::sSpeedButton4Click);
    connect(sSpeedButton5, &QToolButton::clicked, this, &TMainForm::sSpeedButton5Click);
    connect(sSpeedButton6, &QToolButton::clicked, this, &TMainForm::sSpeedButton6Click);
    connect(sSpeedButton7, &QToolButton::clicked, this, &TMainForm::sSpeedButton7Click);
    connect(sSpeedButton8, &QToolButton::clicked, this, &TMainForm::sSpeedButton8Click);
    connect(sSpeedButton9, &QToolButton::clicked, this, &TMainForm::sSpeedButton9Click);
    connect(sSpeedButton10, &QToolButton::clicked, this, &TMainForm::sSpeedButton10Click);

    // Top right: "Change DPI" and the skin picker.
    auto* corner = new QWidget(sPageControl1);
    auto* cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 4, 0);
    sSpeedButton1 = new QToolButton(corner);
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    sSpeedButton1->setText(QStringLiteral("Change DPI"));
    sSpeedButton1->setPopupMode(QToolButton::InstantPopup);
    connect(sSpeedButton1, &QToolButton::clicked, this, &TMainForm::sSpeedButton1Click);
    auto* skinLabel = new QLabel(QStringLiteral("Skin name :"), corner);
    m_skinPicker = new QComboBox(corner);
    m_skinPicker->setObjectName(QStringLiteral("sSkinSelector1"));
    cornerLayout->addWidget(sSpeedButton1);
    cornerLayout->addWidget(skinLabel);
    cornerLayout->addWidget(m_skinPicker);
    sPageControl1->setCornerWidget(corner, Qt::TopRightCorner);
    // textActivated fires only when the user picks, so setting the current text in code does not
    // switch skins.
    connect(m_skinPicker, &QComboBox::textActivated, &m_skins, &SkinManager::setSkinName);

    // The "Menu" tab opens the main menu instead of a page.
    connect(sPageControl1, &QTabWidget::tabBarClicked, this, [this](int index) {
        // Only tab 0 opens the menu, which pops up under the tab's bottom-left corner; the skin
        // lists are filled first if they are empty.
        if (index != 0)
            return;
        GenerateSkinsList();
        m_mainMenu->popup(sPageControl1->mapToGlobal(sPageControl1->tabBar()->tabRect(0).bottomLeft()));
    });
    sPageControl1->setCurrentIndex(1); // opens on "Library"
    connect(sPageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        // Selecting the Menu tab, by keyboard or click, switches back to Library, so a page is
        // always shown.
        if (index == 0)
            sPageControl1->setCurrentIndex(1);
    });
    // The ribbon stays hidden and disabled until revealRibbon is called.
    sPageControl1->setVisible(false);
    sPageControl1->setEnabled(false);
}

void TMainForm::buildMenu() {
    m_mainMenu = new QMenu(this);
    m_mainMenu->setObjectName(QStringLiteral("sSkinableMenus1"));
    m_embeddedSkins = m_mainMenu->addMenu(QStringLiteral("Embedded skins"));
    QFont bold = m_embeddedSkins->menuAction()->font();
    bold.setBold(true);
    // The entry is set bold and 2 points larger here; applyScale sets it again from the
    // application font, scaled by the factor.
    bold.setPointSizeF(bold.pointSizeF() + 2);
    m_embeddedSkins->menuAction()->setFont(bold);
    m_externalSkins = m_mainMenu->addMenu(QStringLiteral("External skins"));
    QMenu* settings = m_mainMenu->addMenu(QStringLiteral("Settings"));
    C1 = settings->addAction(QStringLiteral("Change Password"), this, &TMainForm::C1Click);
    C1->setObjectName(QStringLiteral("C1"));
    // Disabled until FormActivate finds no zkteco key in the settings.
    I1 = settings->addAction(QStringLiteral("Install zkteco driver"), this, &TMainForm::InstallDriverClick);
    I1->setObjectName(QStringLiteral("I1"));
    I1->setEnabled(false);
    U1 = settings->addAction(QStringLiteral("Upload driver"));
    U1->setObjectName(QStringLiteral("U1"));
    U1->setEnabled(false);
    E1 = m_mainMenu->addAction(QStringLiteral("Exit"), this, &TMainForm::E1Click);
    E1->setObjectName(QStringLiteral("E1"));
}

// Each submenu is filled only when empty, so after a skin change clears them, the next call
// rebuilds them with the right check.
void TMainForm::GenerateSkinsList() {
    const auto entry = [this](QMenu* menu, QActionGroup* group, const QString& name) {
        auto* a = new QAction(name, menu);
        a->setCheckable(true);
        // An entry is checked only for the current skin, and only while skins are active; the
        // action group keeps the checks exclusive.
        a->setChecked(m_skins.active() && name == m_skins.skinName());
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { m_skins.setSkinName(a->text()); });
        return a;
    };
    if (m_embeddedSkins->isEmpty()) {
        auto* group = new QActionGroup(m_embeddedSkins);
        for (const QString& name : SkinManager::embeddedSkins())
            m_embeddedSkins->addAction(entry(m_embeddedSkins, group, name));
    }
    // External entries are built once per clear. An empty skin folder leaves the submenu empty, so
    // it is tried again on the next opening.
    if (!m_externalSkins->isEmpty())
        return;
    // Entries 20, 40, ... start a new column: the entries are buttons in
    // columns of one widget in the submenu (a menu lays its entries out in
    // columns only when the screen is too short for them).
    const QStringList names = m_skins.externalSkins();
    if (names.isEmpty())
        return;
    auto* group = new QActionGroup(m_externalSkins);
    m_externalSkinColumns = new QWidget(m_externalSkins);
    m_externalSkinColumns->setObjectName(QStringLiteral("ExternalSkinColumns"));
    const QIcon tick = style()->standardIcon(QStyle::SP_DialogApplyButton);
    // A transparent icon keeps unchecked names indented like the ticked one.
    QPixmap empty(16, 16);
    empty.fill(Qt::transparent);
    const QIcon blank(empty);
    auto* grid = new QGridLayout(m_externalSkinColumns);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(0);
    for (int i = 0; i < names.size(); ++i) {
        QAction* a = entry(m_externalSkins, group, names.at(i));
        a->setObjectName(QStringLiteral("ExternalSkin%1").arg(i));
        auto* button = new QToolButton(m_externalSkinColumns);
        button->setObjectName(QStringLiteral("ExternalSkinButton%1").arg(i));
        button->setDefaultAction(a);
        button->setAutoRaise(true);
        // Left-aligned beside a mark, as menu entries are: a tick on the current skin.
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The icon follows the check state; toggled fires for both the newly checked action and
        // the one the group unchecks.
        const auto mark = [a, tick, blank] { a->setIcon(a->isChecked() ? tick : blank); };
        mark();
        connect(a, &QAction::toggled, a, mark);
        // Choosing a skin also closes the main menu.
        connect(a, &QAction::triggered, m_mainMenu, &QMenu::close);
        // Row is i mod 20 and column is i div 20, so entry 45 goes to row 5 of column 2.
        grid->addWidget(button, i % SkinsPerColumn, i / SkinsPerColumn);
    }
    // A stretch row after the last possible entry keeps a short column packed at the top.
    grid->setRowStretch(SkinsPerColumn, 1);
    auto* columns = new QWidgetAction(m_externalSkins);
    columns->setDefaultWidget(m_externalSkinColumns);
    m_externalSkins->addAction(columns);
}

void TMainForm::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("sStatusBar1"));
    bar->setSizeGripEnabled(true);
    for (int i = 0; i < 4; ++i) {
        m_panels[static_cast<size_t>(i)] = new QLabel(bar);
        m_panels[static_cast<size_t>(i)]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        bar->addWidget(m_panels[static_cast<size_t>(i)]);
    }
    m_panels[3]->setText(QStringLiteral("Orvanta DTR system"));
}

void TMainForm::applyScale() {
    const ScreenScale& scale = m_context.scale;
    sPageControl1->setFixedHeight(scale.px(RibbonHeight));
    for (QToolButton* button : std::as_const(m_ribbonButtons)) {
        button->setIconSize(scale.px(QSize(RibbonIcon, RibbonIcon)));
        button->setMinimumWidth(scale.px(RibbonButtonWidth));
    }
    m_skinPicker->setMinimumWidth(scale.px(SkinPickerWidth));
    for (size_t i = 0; i < m_panels.size(); ++i)
        m_panels[i]->setFixedWidth(scale.px(PanelWidths[i]));
    // The logo's size comes from its pixmap taken as design pixels, scaled, and it is then moved
    // to its corner.
    m_logo->resize(scale.px(m_logo->pixmap().size()));
    placeLogo();
    // Never smaller than the smallest client area, nor than the screen allows.
    QSize minimum = scale.px(QSize(ClientWidth, ClientHeight));
    // The minimum is capped at the screen's available size less the decoration, so a large scale
    // never demands more than fits.
    if (const QScreen* screen = QApplication::primaryScreen())
        minimum = minimum.boundedTo(screen->availableGeometry().size() - Decoration);
    setMinimumSize(minimum);
    // The "Embedded skins" entry: bold and 2 points larger than the menu.
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The 2 extra points grow with the scale; for example, factor 1.5 gives 3 points.
    bold.setPointSizeF(bold.pointSizeF() + 2 * scale.factor());
    m_embeddedSkins->menuAction()->setFont(bold);
}

QSize TMainForm::openingClientSize() const {
    const ScreenScale& scale = m_context.scale;
    // The Data to DTR frame's design size sets the opening size; the height adds the ribbon and
    // the status bar to the frame.
    const QSize frame = scale.px(TDataTodtr_Frames::designSize());
    const QSize smallest = scale.px(QSize(ClientWidth, ClientHeight));
    const int height = scale.px(RibbonHeight) + frame.height() + statusBar()->sizeHint().height();
    return {std::max(frame.width(), smallest.width()), std::max(height, smallest.height())};
}

// Computes the window rectangle without touching the window. The needed size grows to a valid
// stored size, and if the result plus decoration does not fit, the window is marked maximised and
// its size capped to the room.
TMainForm::Placement TMainForm::openingPlacement(QSize needed, const QRect& available, const QRect& stored,
                                                 QSize decoration) {
    Placement p;
    QSize size = needed;
    if (stored.isValid())
        size = size.expandedTo(stored.size());
    // With no screen, the window keeps the stored position, or (0,0), at the full size asked for.
    if (available.isEmpty()) { // no screen: as asked
        p.geometry = QRect(stored.isValid() ? stored.topLeft() : QPoint(0, 0), size);
        return p;
    }
    const QSize room = available.size() - decoration;
    // For example, needed 1200x800 with available 1280x720 and decoration 16x40 gives room
    // 1264x680. The height is too large, so the window is maximised with size 1200x680.
    if (size.width() > room.width() || size.height() > room.height()) {
        p.maximised = true;
        size = size.boundedTo(room);
    }
    const QSize outer = size + decoration;
    // With no stored position, the outer frame is centred. For example, available (0,0) 1280x720
    // and outer 1216x720 give x 32 and y 0.
    QPoint at = stored.isValid() ? stored.topLeft()
                                 : available.topLeft() + QPoint((available.width() - outer.width()) / 2,
                                                                (available.height() - outer.height()) / 2);
    // A stored position keeps the window where it was, inside the screen.
    at.setX(std::clamp(at.x(), available.left(), available.left() + available.width() - outer.width()));
    // std::clamp needs the lower bound not above the upper, which holds because outer never
    // exceeds the available size after the capping above.
    at.setY(std::clamp(at.y(), available.top(), available.top() + available.height() - outer.height()));
    p.geometry = QRect(at, size);
    return p;
}

void TMainForm::growToOpeningSize() {
    // A larger scale grows the window so the frame stays whole, as far as the screen allows.
    if (isMaximized() || isFullScreen())
        return;
    // Uses the window's own screen once it has one, and the primary screen otherwise.
    const QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
    // The window only grows; the current size is kept where it is larger.
    const QSize wanted = openingClientSize().expandedTo(size());
    if (wanted == size())
        return;
    const Placement placement = openingPlacement(wanted, screen ? screen->availableGeometry() : QRect(),
                                                 QRect(pos(), size()), Decoration);
    // If the window is too big for the screen, it is maximised rather than cutting the frame off.
    if (placement.maximised) {
        showMaximized();
        return;
    }
    resize(placement.geometry.size());
    move(placement.geometry.topLeft());
}

TPopupScalings* TMainForm::scalingPopup() {
    // The popup is created on first use and owned by the window.
    if (!m_scaling) {
        m_scaling = new TPopupScalings(m_context.scale, this);
        connect(m_scaling, &TPopupScalings::captionChanged, sSpeedButton1, &QToolButton::setText);
    }
    return m_scaling;
}

void TMainForm::setPanelText(int panel, const QString& text) {
    // Out-of-range panels are ignored, and panelText returns an empty string for them.
    if (panel >= 0 && panel < 4)
        m_panels[static_cast<size_t>(panel)]->setText(text);
}

QString TMainForm::panelText(int panel) const {
    return panel >= 0 && panel < 4 ? m_panels[static_cast<size_t>(panel)]->text() : QString();
}

void TMainForm::revealRibbon() {
    sPageControl1->setVisible(true);
    sPageControl1->setEnabled(true);
}

void TMainForm::MSGNewData(const QString& date) {
    platform::trimMemory();
    setPanelText(0, date);
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    platform::trimMemory();
    // CurrentFrame is null only before the first FormActivate, so showing the window again later
    // keeps the current frame.
    if (!CurrentFrame)
        FormActivate(); // the first activation
    placeLogo();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    placeLogo();
}

void TMainForm::placeLogo() {
    if (!m_logo)
        return;
    m_logo->move(width() - LogoInset - m_logo->width(), height() - LogoInset - m_logo->height());
    m_logo->raise();
    // The logo is a watermark of the window's background: it is not drawn
    // over a control of the work frame (the download log, the payroll
    // group's fields reach the corner); there it stays away.
    const auto control = [](const QWidget* w) {
        // Exactly QWidget or QFrame, or any QGroupBox, counts as background. Every other class
        // counts as a control, including other QWidget subclasses.
        const QMetaObject* kind = w->metaObject();
        return kind != &QWidget::staticMetaObject && kind != &QFrame::staticMetaObject &&
               !qobject_cast<const QGroupBox*>(w);
    };
    bool covers = false;
    if (CurrentFrame && CurrentFrame->isVisible()) {
        const QRect area = m_logo->geometry();
        // Samples a 7 by 7 grid of points over the logo, edges included. For each point, the
        // widget there and its parents up to the frame are checked, and the first control found
        // hides the logo.
        constexpr int Steps = 6;
        for (int i = 0; i <= Steps && !covers; ++i)
            for (int j = 0; j <= Steps && !covers; ++j) {
                const QPoint at(area.left() + area.width() * i / Steps,
                                area.top() + area.height() * j / Steps);
                for (const QWidget* w = CurrentFrame->childAt(CurrentFrame->mapFrom(this, at));
                     w && w != CurrentFrame && !covers; w = w->parentWidget())
                    covers = control(w);
            }
    }
    m_logo->setVisible(!covers);
}

void TMainForm::FormActivate() {
    // Every activation shows a fresh centre frame, replacing whatever frame was current.
    CreateNewFrame<TCenter_frames>();
    // The presence of the zkteco entry under upControl, whatever its value, enables the device
    // buttons and disables driver installation.
    const bool sdkInstalled = m_context.ini.valueExists(UpdateSection, QStringLiteral("zkteco"));
    sSpeedButton10->setVisible(sdkInstalled);
    sSpeedButton10->setEnabled(sdkInstalled);
    sSpeedButton5->setEnabled(sdkInstalled);
    sSpeedButton4->setEnabled(sdkInstalled);
    sSpeedButton9->setEnabled(sdkInstalled);
    I1->setEnabled(!sdkInstalled);
}

TCustomInfoFrame* TMainForm::CreateNewFrame(const QMetaObject* frameClass, const FrameFactory& make,
                                            QObject* sender) {
    // The current frame becomes OldFrame, deleted later in UpdateFrameControls, or right away when
    // the new frame has the same class.
    if (CurrentFrame)
        OldFrame = CurrentFrame;
    // Comparing metaObject pointers matches the exact class only.
    if (OldFrame && OldFrame->metaObject() == frameClass) {
        delete OldFrame.data(); // the same screen again: the old one goes first
        OldFrame = nullptr;
    }
    // make builds the frame with no parent. It is parented to the window here and then moved into
    // the container by UpdateFrame.
    CurrentFrame = make(m_context, nullptr);
    CurrentFrame->setParent(this);
    UpdateFrame(sender);
    Q_EMIT frameCreated(CurrentFrame);
    return CurrentFrame;
}

void TMainForm::UpdateFrame(QObject* sender) {
    const auto* button = qobject_cast<QToolButton*>(sender);
    // A frame opened from a ribbon button with an icon starts hidden; UpdateFrameControls shows
    // it.
    if (button && !button->icon().isNull())
        CurrentFrame->setVisible(false);
    CurrentFrame->setParent(PanelContainer);
    PanelContainer->layout()->addWidget(CurrentFrame);
    // AfterCreation runs only once the frame is in the container's layout.
    CurrentFrame->AfterCreation();
    UpdateFrameControls();
    // Once the new frame has its size.
    QMetaObject::invokeMethod(this, &TMainForm::placeLogo, Qt::QueuedConnection);
}

void TMainForm::UpdateFrameControls() {
    // With skins active, the new frame is shown and the old one hidden. If the window is visible,
    // the new frame fades in over 150 ms; the effect is removed when the fade ends, and the
    // QPointer covers the frame being deleted first.
    if (m_skins.active()) {
        CurrentFrame->lower();
        CurrentFrame->setLayoutDirection(layoutDirection());
        CurrentFrame->setVisible(true);
        if (OldFrame)
            OldFrame->setVisible(false);
        if (isVisible()) {
            auto* fade = new QGraphicsOpacityEffect(CurrentFrame);
            CurrentFrame->setGraphicsEffect(fade);
            auto* animation = new QPropertyAnimation(fade, "opacity", CurrentFrame);
            animation->setDuration(150);
            animation->setStartValue(0.0);
            animation->setEndValue(1.0);
            QPointer<TCustomInfoFrame> frame = CurrentFrame;
            connect(animation, &QPropertyAnimation::finished, this, [frame] {
                if (frame)
                    frame->setGraphicsEffect(nullptr);
            });
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        }
    } else {
        CurrentFrame->setVisible(true);
    }
    // The old frame gets BeforeDestruct before it is deleted. OldFrame is already null when
    // CreateNewFrame deleted a frame of the same class.
    if (OldFrame) {
        OldFrame->BeforeDestruct();
        delete OldFrame.data();
        OldFrame = nullptr;
    }
}

void TMainForm::sSpeedButton1Click() {
    scalingPopup()->popupBelow(sSpeedButton1);
}

// Entry points whose screens come with their own work.
void TMainForm::sSpeedButton3Click() {
    CreateNewFrame<TOffice_Frames>(sender());
}
void TMainForm::sSpeedButton4Click() {
    CreateNewFrame<TPersonnel_Frames>(sender());
}
void TMainForm::sSpeedButton5Click() {
    CreateNewFrame<TDownloadAtt_Frames>(sender());
}
void TMainForm::sSpeedButton6Click() {
    CreateNewFrame<TDataTodtr_Frames>(sender());
}
void TMainForm::sSpeedButton7Click() {
    // A new window each time, owned by nobody, centred on the main window.
    TPermanentDown_forms form(m_context, nullptr);
    // Moves the form's centre onto the window's centre before it is shown.
    form.move(geometry().center() - form.rect().center());
    // The form has no parent, so when it closes the after-modal hook runs FormActivate and the
    // centre frame returns.
    Dialogs::current().showModal(form);
}
void TMainForm::sSpeedButton8Click() {
    // A new window each time, owned by nobody, centred on the main window.
    THoliday_forms form(m_context, nullptr);
    form.move(geometry().center() - form.rect().center());
    Dialogs::current().showModal(form);
}
void TMainForm::sSpeedButton9Click() {
    // A new dialog each time, centred on the main window.
    TImportBio_forms form(m_context, nullptr);
    form.move(geometry().center() - form.rect().center());
    Dialogs::current().showModal(form);
}
void TMainForm::sSpeedButton10Click() {
    CreateNewFrame<TDevices_Frames>(sender());
}
void TMainForm::sSpeedButton11Click() {
    // A new window each time, owned by nobody, centred on the main window.
    TBatchDtr_forms form(m_context, nullptr);
    form.move(geometry().center() - form.rect().center());
    Dialogs::current().showModal(form);
}
void TMainForm::C1Click() {
    // The window is the parent, which the after-modal hook also treats as its own, so closing this
    // dialog reactivates the window.
    Tchangepass_forms dialog(m_context, this);
    Dialogs::current().showModal(dialog);
}
void TMainForm::InstallDriverClick() {
    // Any exception goes to the error box through guarded instead of reaching the event loop.
    guarded([&] {
        DriverInstall done;
        {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            // The scope guard restores the cursor when the inner block ends, including when run()
            // throws.
            const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
            DriverInstaller installer(m_context.db, m_context.ini,
                                      driverFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                             : driverFolder,
                                      elevatedStart);
            done = installer.run();
        }
        if (!done.warning().isEmpty())
            showWarning(this, done.warning());
        if (!done.information().isEmpty())
            showInformation(this, done.information());
        // Reached only when run() has returned. The Devices button is then shown and installing
        // again is disabled; the other device buttons are left as they were.
        sSpeedButton10->setVisible(true);
        sSpeedButton10->setEnabled(true);
        I1->setEnabled(false);
    });
}

void TMainForm::E1Click() {
    // Closing the window runs the close steps (placement, skin, scale saved),
    // which end the program.
    close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Settings are saved before the close is accepted, so closing by any route writes them.
    FormClose();
    event->accept();
}

void TMainForm::FormClose() {
    FTimedTask.stop();
    IniFile& ini = m_context.ini;
    try {
        // Placement is stored only for a normal window, so closing while maximised keeps the last
        // normal placement.
        if (!isMaximized()) {
            ini.writeInteger(ControlSection, QStringLiteral("Top"), y());
            ini.writeInteger(ControlSection, QStringLiteral("Left"), x());
            ini.writeInteger(ControlSection, QStringLiteral("Width"), width());
            ini.writeInteger(ControlSection, QStringLiteral("Height"), height());
        }
        ini.writeString(ControlSection, QStringLiteral("SkinDirectory"), m_skins.skinDirectory());
        ini.writeString(ControlSection, QStringLiteral("SkinName"), m_skins.skinName());
        // Written as the strings 1 and 0; FormCreate reads the value back as an integer and
        // compares it to 1.
        ini.writeString(ControlSection, QStringLiteral("SkinActive"),
                        m_skins.active() ? QStringLiteral("1") : QStringLiteral("0"));
        // 0 stands for auto scaling, matching what FormCreate reads back.
        ini.writeInteger(ControlSection, PixelsPerInchKey,
                         m_context.scale.custom() ? m_context.scale.pixelsPerInch() : 0);
    } catch (const std::exception& e) {
        // A failed write is reported, and the program still quits.
        showError(this, QStringLiteral("The window settings could not be saved: %1").arg(e.what()));
    }
    QCoreApplication::quit();
    platform::trimMemory();
    // Standby and hibernation settings are left to the system on this platform.
}

} // namespace orv
