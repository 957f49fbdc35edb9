// The window's widgets: the news page filling the window, and the top, left
// and bottom bars laid over it.

#include "MainDialog.h"

#include "widgets/TessaryButton.h"
#include "widgets/TessaryComboBox.h"
#include "widgets/TessaryWebView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// These are pixel sizes that both BuildForm and LayoutBars use, so the bars and their contents
// line up.
constexpr int kTopBarHeight = 44;
constexpr int kLeftBarWidth = 64;
constexpr int kBottomBarHeight = 96;
constexpr int kBarButtonHeight = 47;

// The bars are opaque: the news page lies under them, and a page not laid out
// for the frame must not show its text through them.
const QString kWindowStyle = QStringLiteral(
    "QDialog#MainDialog { background-color: rgb(19, 19, 19); }"
    "QFrame#TopBar { background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
    " stop:0 rgb(8, 8, 8), stop:1 rgb(19, 19, 19));"
    " border-bottom: 1px solid rgba(65, 65, 65, 160); }"
    "QFrame#LeftBar { background-color: rgb(13, 13, 13);"
    " border-right: 1px solid rgba(65, 65, 65, 160); }"
    "QFrame#BottomBar { background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
    " stop:0 rgb(19, 19, 19), stop:1 rgb(6, 6, 6));"
    " border-top: 1px solid rgba(65, 65, 65, 200); }"
    "QLabel { color: rgba(255, 255, 255, 190); background: transparent; }"
    "QLabel#timeLabel { color: rgba(255, 255, 255, 150); padding: 0px 10px; }"
    "QLabel#labelMainLabel { color: rgb(251, 216, 159); }"
    "QLabel#versionTitle { color: rgba(255, 255, 255, 110); }"
    "QLabel#server_status_text { color: rgb(251, 216, 159); }"
    "QLabel#webError { color: rgba(255, 255, 255, 120); }"
    "QLabel#darkGlow { background-color: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,"
    " stop:0 rgba(0, 0, 0, 200), stop:1 rgba(0, 0, 0, 0)); }"
    "QPushButton#forumButton, QPushButton#newsButton, QPushButton#shopButton {"
    " color: rgba(251, 216, 159, 220); background: transparent; border: none; padding: 0px 14px; }"
    "QPushButton#forumButton:hover, QPushButton#newsButton:hover, QPushButton#shopButton:hover {"
    " color: white; }"
    "QPushButton#minimizeButton, QPushButton#closeButton { background: transparent; border: none; }"
    "QPushButton#accountButton, QPushButton#supportButton, QPushButton#settingsButton {"
    " color: white; background-color: transparent; border: none;"
    " background-repeat: no-repeat; background-position: top center; padding-top: 22px;"
    " margin-top: 4px; }"
    "QPushButton#accountButton { background-image: url(:icon_account.png); }"
    "QPushButton#supportButton { background-image: url(:icon_support.png); }"
    "QPushButton#settingsButton { background-image: url(:icon_settings.png); }"
    "QProgressBar { background-color: rgba(255, 255, 255, 18); border: 1px solid rgb(65, 65, 65);"
    " border-radius: 0px; }"
    "QProgressBar::chunk { background-color: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
    " stop:0 rgb(120, 10, 10), stop:1 rgb(221, 15, 15)); }"
    "QComboBox#comboBoxServer { color: rgba(255, 255, 255, 200); background-color: rgb(28, 28, 28);"
    " border: 1px solid rgb(65, 65, 65); padding: 2px 8px; }"
    "QComboBox#comboBoxServer:disabled { color: rgba(255, 255, 255, 80); }"
    "QComboBox#comboBoxServer::drop-down { border: none; width: 22px; }"
    "QComboBox#comboBoxServer::down-arrow { image: url(:icon_dropdown.png); }"
    "QComboBox#comboBoxServer::down-arrow:disabled { image: url(:icon_dropdown_gray.png); }"
    "QComboBox#comboBoxServer QAbstractItemView { color: white; background-color: rgb(28, 28, 28);"
    " selection-background-color: rgb(174, 14, 14); border: 1px solid rgb(65, 65, 65); }");

// The parent owns the button, and Qt deletes it with its parent. The object name is what the
// window style's #name selectors match. With NoFocus, a click never moves keyboard focus to the
// button.
TessaryButton* makeButton(QWidget* parent, const QString& name)
{
    auto* button = new TessaryButton(parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The object name ties the label to its rule in the window style, for example QLabel#timeLabel.
QLabel* makeLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

} // namespace

// The web view, the error label and the three bars are direct children of the dialog and have no
// layout, so LayoutBars places them. The top and left bars arrange their own contents with
// layouts, while LayoutBars also positions the bottom bar's children by hand.
void MainDialog::BuildForm()
{
    // This name must match the QDialog#MainDialog selector, which gives the window its background.
    setObjectName(QStringLiteral("MainDialog"));
    setStyleSheet(kWindowStyle);
    // LayoutBars derives every position from the current width and height, so this size is only
    // the starting point.
    resize(1024, 608);

    // Background: the news page, or the error line when it cannot be loaded.
    m_pWebView = new TessaryWebView(this);
    m_pWebView->setObjectName(QStringLiteral("webView"));
    m_pWebError = makeLabel(this, QStringLiteral("webError"));
    m_pWebError->setAlignment(Qt::AlignCenter);
    // The error label stays hidden until onWebpageLoaded reports a failed load.
    m_pWebError->hide();

    // Top bar: clock, the three web links and the window buttons.
    m_pTopBar = new QFrame(this);
    m_pTopBar->setObjectName(QStringLiteral("TopBar"));
    auto* top = new QHBoxLayout(m_pTopBar);
    top->setContentsMargins(16, 0, 6, 0);
    top->setSpacing(0);
    auto* brand = makeLabel(m_pTopBar, QStringLiteral("brandLogo"));
    // Scaling to 28 px keeps the logo inside the 44 px bar.
    brand->setPixmap(
        QPixmap(QStringLiteral(":logo_quillmark.png")).scaledToHeight(28, Qt::SmoothTransformation));
    top->addWidget(brand);
    // The stretch pushes the clock, the links and the window buttons against the right edge.
    top->addStretch(1);
    m_pTimeLabel = makeLabel(m_pTopBar, QStringLiteral("timeLabel"));
    m_pTimeLabel->setText(QStringLiteral("00:00 UTC"));
    top->addWidget(m_pTimeLabel);
    m_pForumButton = makeButton(m_pTopBar, QStringLiteral("forumButton"));
    m_pNewsButton = makeButton(m_pTopBar, QStringLiteral("newsButton"));
    m_pShopButton = makeButton(m_pTopBar, QStringLiteral("shopButton"));
    for (TessaryButton* button : {m_pForumButton, m_pNewsButton, m_pShopButton}) {
        // Giving the link buttons the full bar height makes their clickable area fill the bar.
        button->setFixedHeight(kTopBarHeight);
        top->addWidget(button);
    }
    top->addSpacing(12);
    m_pMinimizeButton = makeButton(m_pTopBar, QStringLiteral("minimizeButton"));
    m_pMinimizeButton->setIcon(QIcon(QStringLiteral(":icon_minimize.png")));
    m_pCloseButton = makeButton(m_pTopBar, QStringLiteral("closeButton"));
    m_pCloseButton->setIcon(QIcon(QStringLiteral(":icon_x.png")));
    // The window buttons are 38 by 44 px with 16 px icons.
    for (TessaryButton* button : {m_pMinimizeButton, m_pCloseButton}) {
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(38, kTopBarHeight);
        top->addWidget(button);
    }

    // Left bar: account, support and settings.
    m_pLeftBar = new QFrame(this);
    m_pLeftBar->setObjectName(QStringLiteral("LeftBar"));
    auto* left = new QVBoxLayout(m_pLeftBar);
    left->setContentsMargins(0, 8, 0, 8);
    left->setSpacing(4);
    m_pAccountButton = makeButton(m_pLeftBar, QStringLiteral("accountButton"));
    m_pSupportButton = makeButton(m_pLeftBar, QStringLiteral("supportButton"));
    m_pSettingsButton = makeButton(m_pLeftBar, QStringLiteral("settingsButton"));
    for (TessaryButton* button : {m_pAccountButton, m_pSupportButton, m_pSettingsButton}) {
        // The style draws each icon at the top centre, and its 22 px top padding puts the text
        // below the icon.
        button->setFixedSize(kLeftBarWidth, kBarButtonHeight);
        left->addWidget(button);
    }
    // The stretch keeps the three buttons packed at the top of the bar.
    left->addStretch(1);

    // Bottom bar: logo, status and version lines, main line or progress,
    // server choice and the action button.
    m_pBottomBar = new QFrame(this);
    m_pBottomBar->setObjectName(QStringLiteral("BottomBar"));
    // The bottom bar has no layout; every child gets its geometry in LayoutBars.
    m_pLogo = makeLabel(m_pBottomBar, QStringLiteral("logo"));
    m_pLogo->setPixmap(QPixmap(QStringLiteral(":logo_tessary.png")));
    m_pServerStatusIcon = makeLabel(m_pBottomBar, QStringLiteral("server_status_icon"));
    m_pServerStatusIcon->setPixmap(QPixmap(QStringLiteral(":icon_circle.png")));
    m_pServerStatusText = makeLabel(m_pBottomBar, QStringLiteral("server_status_text"));
    // The status icon and status text start hidden.
    m_pServerStatusIcon->hide();
    m_pServerStatusText->hide();
    m_pVersionTitle = makeLabel(m_pBottomBar, QStringLiteral("versionTitle"));

    // The text page is added first and the progress page second. That order fixes the indexes
    // ShowPage uses and the page that RetranslateUi tests with currentIndex() == 1.
    m_pStackedWidget = new QStackedWidget(m_pBottomBar);
    m_pStackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    auto* textPage = new QWidget(m_pStackedWidget);
    auto* textLayout = new QVBoxLayout(textPage);
    textLayout->setContentsMargins(0, 0, 0, 0);
    m_pMainLabel = makeLabel(textPage, QStringLiteral("labelMainLabel"));
    m_pMainLabel->setWordWrap(true);
    textLayout->addWidget(m_pMainLabel);
    auto* progressPage = new QWidget(m_pStackedWidget);
    auto* progressLayout = new QVBoxLayout(progressPage);
    progressLayout->setContentsMargins(0, 2, 0, 0);
    progressLayout->setSpacing(5);
    m_pProgressBar = new QProgressBar(progressPage);
    m_pProgressBar->setObjectName(QStringLiteral("progressBar"));
    // The bar draws no text of its own; the label below it carries the wording.
    m_pProgressBar->setTextVisible(false);
    m_pProgressBar->setFixedHeight(10);
    m_pProgressText = makeLabel(progressPage, QStringLiteral("progressText"));
    progressLayout->addWidget(m_pProgressBar);
    progressLayout->addWidget(m_pProgressText);
    progressLayout->addStretch(1);
    m_pStackedWidget->addWidget(textPage);
    m_pStackedWidget->addWidget(progressPage);

    m_pDarkGlow = makeLabel(m_pBottomBar, QStringLiteral("darkGlow"));
    // The glow's rectangle reaches 40 px left of the play button, past the 20 px gap to the server
    // box. Letting mouse events through means clicks in that area still reach the widgets beneath.
    m_pDarkGlow->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pComboBoxServer = new TessaryComboBox(m_pBottomBar);
    m_pComboBoxServer->setObjectName(QStringLiteral("comboBoxServer"));
    m_pComboBoxServer->setFocusPolicy(Qt::NoFocus);
    m_pPlayButton = makeButton(m_pBottomBar, QStringLiteral("playButton"));
    // Only the height is fixed here. LayoutBars reads whatever width the button has.
    m_pPlayButton->setFixedHeight(58);

    // The news page lies under every bar.
    m_pWebView->lower();
    // The web view goes to the bottom of the dialog's children, and the error label sits under the
    // left bar, so both lie beneath the bars.
    m_pWebError->stackUnder(m_pLeftBar);
    LayoutBars();
}

// The check returns early until BuildForm has created the bars. At 1024 by 608, the top bar is
// (0,0,1024,44), the bottom bar (0,512,1024,96), the left bar (0,44,64,468) and the error label
// (64,44,960,468).
void MainDialog::LayoutBars()
{
    if (!m_pTopBar)
        return;
    const int w = width();
    const int h = height();
    m_pTopBar->setGeometry(0, 0, w, kTopBarHeight);
    m_pBottomBar->setGeometry(0, h - kBottomBarHeight, w, kBottomBarHeight);
    m_pLeftBar->setGeometry(0, kTopBarHeight, kLeftBarWidth, h - kTopBarHeight - kBottomBarHeight);
    m_pWebError->setGeometry(kLeftBarWidth, kTopBarHeight, w - kLeftBarWidth,
                             h - kTopBarHeight - kBottomBarHeight);

    const int buttonRight = w - 22;
    const int buttonWidth = m_pPlayButton->width();
    // The button's right edge sits 22 px from the window's edge. It is centred vertically in the
    // bottom bar, for example (96 - 58) / 2 = 19.
    m_pPlayButton->move(buttonRight - buttonWidth, (kBottomBarHeight - m_pPlayButton->height()) / 2);
    // The glow is the button's rectangle grown by 40 px on each side and 20 px above and below.
    m_pDarkGlow->setGeometry(m_pPlayButton->geometry().adjusted(-40, -20, 40, 20));
    const int comboWidth = 180;
    // The server box is 180 px wide and sits 20 px left of the button, centred at (96 - 28) / 2 =
    // 34.
    const int comboX = m_pPlayButton->x() - 20 - comboWidth;
    m_pComboBoxServer->setGeometry(comboX, (kBottomBarHeight - 28) / 2, comboWidth, 28);

    m_pLogo->setGeometry(18, (kBottomBarHeight - 60) / 2, 180, 60);
    const int textX = 214;
    // The text column starts at 214, just right of the logo's 18 + 180 px, and ends 24 px before
    // the server box, with a minimum width of 100 px. With a 200 px button at width 1024: button x
    // = 802, box x = 602, and text width = 602 - 24 - 214 = 364.
    const int textWidth = qMax(100, comboX - 24 - textX);
    m_pVersionTitle->setGeometry(textX, 10, textWidth, 18);
    m_pServerStatusIcon->setGeometry(textX, 35, 12, 12);
    m_pServerStatusText->setGeometry(textX + 18, 30, textWidth - 18, 22);
    // Starting at y 52 with height 38, the main line or progress block ends at 90, inside the 96
    // px bar.
    m_pStackedWidget->setGeometry(textX, 52, textWidth, 38);
    // Lowering the glow makes it draw behind the button and the server box, which it overlaps.
    m_pDarkGlow->lower();
}
