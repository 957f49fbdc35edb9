// The window's decoration and small interactions: fonts, bar buttons and
// links, the clock and title line, dragging, fitting to the screen, the
// developer key sequence, the action button's text and the message boxes.

#include "MainDialog.h"

#include "Settings.h"
#include "game/UnityPlayerPrefs.h"
#include "log/QsLog.h"
#include "widgets/StyledMessageBox.h"
#include "widgets/TessaryButton.h"
#include "widgets/TessaryComboBox.h"
#include "widgets/TessaryComboBoxProxyStyle.h"
#include "widgets/TessaryWebView.h"

#include <QDesktopServices>
#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWebEnginePage>

namespace {

// Style of the action button: sandy text on red, white on a brighter red while hovered, darker red
// while pressed and faded while disabled. The border image keeps fixed 6-pixel edges and stretches
// the middle, so the frame survives any width that text fitting gives the button.
const QString kPlayButtonStyle = QStringLiteral(
    "QPushButton { color: rgba(251, 216, 159, 255); background-color: rgba(174, 14, 14, 255);"
    " border-image: url(:button.png) 6 6 6 6 stretch stretch; border-width: 6px; padding: 0px 4px; }"
    "QPushButton:hover { color: rgb(255, 255, 255); background-color: rgba(221, 15, 15, 255); }"
    "QPushButton:pressed { color: rgba(251, 216, 159, 255); background-color: rgba(138, 11, 11, 255); }"
    "QPushButton:disabled { color: rgb(19, 19, 19); background-color: rgba(164, 4, 4, 100); }");

// A function-local static, so the replaceable source exists on first use whatever order statics
// start in. It stays empty until a test stores a function.
std::function<int()>& availableHeightSource()
{
    static std::function<int()> source;
    return source;
}

void addShadow(QWidget* widget)
{
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(0);
    shadow->setOffset(1, 1);
    shadow->setColor(QColor(0, 0, 0, 255));
    widget->setGraphicsEffect(shadow);
}

} // namespace

// Storing an empty function restores the real screen query, because AvailableScreenHeight calls
// the source only when it is non-empty.
void MainDialog::SetAvailableHeightSource(std::function<int()> source)
{
    availableHeightSource() = std::move(source);
}

// The test source wins when set. Otherwise this is the primary screen's available height (without
// taskbars or docks), or 608 when there is no screen at all.
int MainDialog::AvailableScreenHeight()
{
    if (availableHeightSource())
        return availableHeightSource()();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() : 608;
}

// Every widget pointer here is dereferenced without a check, so this must run after the form's
// widgets exist.
void MainDialog::CreateMenus()
{
    connect(m_pCloseButton, &QPushButton::clicked, this, &MainDialog::onExitButton);
    connect(m_pMinimizeButton, &QPushButton::clicked, this, &MainDialog::onMinimizeButton);
    connect(m_pForumButton, &QPushButton::clicked, this, &MainDialog::onMenuItemForum);
    connect(m_pNewsButton, &QPushButton::clicked, this, &MainDialog::onMenuItemWebsite);
    connect(m_pShopButton, &QPushButton::clicked, this, &MainDialog::onMenuItemShop);
    connect(m_pPlayButton, &QPushButton::clicked, this, &MainDialog::on_playButton_clicked);

    // The list is filled before currentIndexChanged is connected, so adding these items does not
    // reach onServerSelected.
    FillServerOptions();
    connect(m_pComboBoxServer, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainDialog::onServerSelected);
    m_pComboBoxServer->setItemDelegate(new QStyledItemDelegate(m_pComboBoxServer));
    // The proxy style is parented to the combo box so it is deleted with it, because
    // QWidget::setStyle does not take ownership of the style.
    auto* comboStyle = new TessaryComboBoxProxyStyle();
    comboStyle->setParent(m_pComboBoxServer);
    m_pComboBoxServer->setStyle(comboStyle);

    for (QWidget* widget : std::initializer_list<QWidget*>{
             m_pTimeLabel, m_pAccountButton, m_pSupportButton, m_pSettingsButton, m_pMainLabel,
             m_pVersionTitle, m_pComboBoxServer, m_pServerStatusText, m_pProgressBar, m_pProgressText})
        widget->setFont(m_fonts.normalText);
    for (QWidget* widget : {m_pForumButton, m_pNewsButton, m_pShopButton})
        widget->setFont(m_fonts.headline);
    m_pPlayButton->setFont(m_fonts.bigHeadline);

    // These buttons rest at 40% opacity and go to full opacity while hovered or pressed. The
    // handlers find the button through sender().
    for (TessaryButton* button :
         {m_pAccountButton, m_pSupportButton, m_pSettingsButton, m_pCloseButton, m_pMinimizeButton}) {
        auto* effect = new QGraphicsOpacityEffect(button);
        effect->setOpacity(0.4);
        button->setGraphicsEffect(effect);
        connect(button, &TessaryButton::hovered, this, &MainDialog::onButtonPressed);
        connect(button, &QPushButton::pressed, this, &MainDialog::onButtonPressed);
        connect(button, &QPushButton::released, this, &MainDialog::onButtonReleased);
    }
    connect(m_pAccountButton, &QPushButton::clicked, this, &MainDialog::onAccountButton);
    connect(m_pSupportButton, &QPushButton::clicked, this, &MainDialog::onSupportButton);
    connect(m_pSettingsButton, &QPushButton::clicked, this, &MainDialog::onSettingsButton);

    m_pProgressText->hide();
    // Each of these labels gets a hard black shadow, one pixel down and right, with no blur.
    for (QWidget* widget : {m_pProgressText, m_pServerStatusText, m_pMainLabel, m_pVersionTitle})
        addShadow(widget);

    // A single-shot timer that onClockTimeout re-arms, so the clock ticks once a second. The
    // direct call right after fills the label now instead of a second later.
    m_pClockTimer = new QTimer(this);
    m_pClockTimer->setObjectName(QStringLiteral("clockTimer"));
    m_pClockTimer->setSingleShot(true);
    connect(m_pClockTimer, &QTimer::timeout, this, &MainDialog::onClockTimeout);
    onClockTimeout();
    // Clicks pass through the logo to the window, so pressing on it still starts a drag in
    // mousePressEvent.
    m_pLogo->setAttribute(Qt::WA_TransparentForMouseEvents);

    FillServerOptions();
    // The stored "server" choice, or "live" when none is stored.
    SetServer(QSettings().value(QStringLiteral("server"), QStringLiteral("live")).toString());

    m_pSettings = new Settings(this);
    m_pSettings->Setup(this);

    // Starts with an empty status line. The stored key is empty, so a language switch keeps the
    // line empty.
    SetMainText(QString());

    // Under Steam only the forum, settings, minimise and close buttons stay on the bars.
    if (m_bSteam) {
        for (QWidget* widget : {m_pShopButton, m_pNewsButton, m_pSupportButton, m_pAccountButton})
            widget->hide();
    }
}

// Senders that are no widget or carry no opacity effect are ignored, so the slot does nothing
// harmful for other widgets.
void MainDialog::onButtonPressed()
{
    auto* widget = qobject_cast<QWidget*>(sender());
    if (auto* effect = widget ? qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect()) : nullptr)
        effect->setOpacity(1.0);
}

void MainDialog::onButtonReleased()
{
    auto* widget = qobject_cast<QWidget*>(sender());
    if (auto* effect = widget ? qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect()) : nullptr)
        effect->setOpacity(0.4);
}

// The guard allows calls before the form exists. Missing entries in m_applications yield a default
// TApplication.
void MainDialog::UpdateTitleBar()
{
    if (!m_pVersionTitle)
        return;
    const TApplication launcher = m_applications.value(LauncherKey);
    const TApplication game = m_applications.value(GameKey);
    m_pVersionTitle->setText(LauncherLogic::TitleLine(launcher.m_currentVersion, launcher.m_latestVersion,
                                                      game.m_currentVersion, m_manifestTime));
}

void MainDialog::onClockTimeout()
{
    // Hours carry no leading zero, so 9:05 shows as "9:05 UTC".
    m_pTimeLabel->setText(QDateTime::currentDateTimeUtc().toString(QStringLiteral("H:mm")) +
                          QStringLiteral(" UTC"));
    // Re-armed on every tick, so a new minute appears at most about a second late.
    m_pClockTimer->start(1000);
}

// ---- Links ---------------------------------------------------------------

bool MainDialog::OpenUrlinExternalBrowser(const QUrl& url)
{
    // A page may link to any scheme; only web pages leave the launcher.
    if (!LauncherLogic::MayOpenExternally(url)) {
        // User info is stripped before logging, so credentials in a link do not reach the log.
        QLOG_WARN() << QStringLiteral("Not opening a link that is no web page: %1")
                           .arg(url.toDisplayString(QUrl::RemoveUserInfo));
        return false;
    }
    // Within 2 s of the previous open, another request reports success but opens nothing, so
    // repeated clicks open one browser page.
    if (IsInExternalBrowserOpenCooldown())
        return true;
    // Each open gets a new timer. An expired one is deleted by IsInExternalBrowserOpenCooldown,
    // and the QPointer then reads null.
    m_pBrowserCooldown = new QTimer(this);
    m_pBrowserCooldown->setObjectName(QStringLiteral("browserCooldown"));
    m_pBrowserCooldown->setSingleShot(true);
    m_pBrowserCooldown->start(2000);
    return QDesktopServices::openUrl(url);
}

// True while the timer runs. Once it has run out it is deleted, and later calls return false at
// the first check.
bool MainDialog::IsInExternalBrowserOpenCooldown()
{
    if (!m_pBrowserCooldown)
        return false;
    if (m_pBrowserCooldown->isActive())
        return true;
    delete m_pBrowserCooldown.data();
    return false;
}

void MainDialog::OpenLink(LauncherLogic::Link link)
{
    // The URL depends on the current language. Whether the open succeeded is not used here.
    OpenUrlinExternalBrowser(LauncherLogic::LinkUrl(link, m_sLanguage));
}

void MainDialog::onMenuItemWebsite()
{
    OpenLink(LauncherLogic::Link::Website);
}

void MainDialog::onMenuItemShop()
{
    OpenLink(LauncherLogic::Link::Shop);
}

void MainDialog::onAccountButton()
{
    OpenLink(LauncherLogic::Link::Account);
}

void MainDialog::onSupportButton()
{
    OpenLink(LauncherLogic::Link::Support);
}

void MainDialog::onMenuItemForum()
{
    // Only the forum link logs a failure: when the URL is refused or the system could not open it.
    // A cooldown counts as success and logs nothing.
    if (!OpenUrlinExternalBrowser(LauncherLogic::LinkUrl(LauncherLogic::Link::Forum, m_sLanguage))) {
        QLOG_ERROR() << QStringLiteral("could not open url %1").arg(LauncherLogic::ForumUrl());
    }
}

void MainDialog::onMenuItemOpenGameFolder()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_applications.value(GameKey).m_folder.absolutePath()));
}

void MainDialog::onMenuItemGameLogsFolder()
{
    // A fixed folder under the home folder's Library/Logs, the log location on macOS.
    QDesktopServices::openUrl(QUrl::fromLocalFile(
        QDir::homePath() + QStringLiteral("/Library/Logs/Quillmark GmbH/Tessary Online Client/")));
}

void MainDialog::onMenuItemLauncherLogsFolder()
{
    // The application's writable data folder.
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DataLocation)));
}

void MainDialog::onSettingsButton()
{
    // The automatic update check is stopped before the settings window shows.
    StopAutoCheckForUpdates();
    QLOG_INFO() << QStringLiteral("Settings requested");
    m_pSettings->show();
    QSettings settings;
    // Filled from the stored settings, the game's preference store and the latest game version;
    // m_pPlayerPrefs must already be loaded.
    m_pSettings->InitSettings(settings, *m_pPlayerPrefs, m_applications.value(GameKey).m_latestVersion);
    // Centred over the window once filled: a language changes its size.
    m_pSettings->adjustSize();
    // For example, a 1000x600 window at (100,50) and a 400x300 dialog give (100+500-200,
    // 50+300-150) = (400,200).
    m_pSettings->move(x() + width() / 2 - m_pSettings->width() / 2,
                      y() + height() / 2 - m_pSettings->height() / 2);
    m_pSettings->raise();
    m_pSettings->activateWindow();
}

// ---- Keys, mouse and size --------------------------------------------------

void MainDialog::keyPressEvent(QKeyEvent* event)
{
    // No default handling: Escape must not close the launcher behind the
    // player's back, and no other key has a meaning here.
    if (!m_typedKeys.Type(event->text()))
        return;
    // Reached only when the key sequence has just been completed. The server list is refilled so
    // it reflects developer mode.
    OnInformation(this, QStringLiteral("Tessary Online"),
                  Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_DEVELOPER_MODE_ENABLED")));
    bDeveloperMode = true;
    FillServerOptions();
}

void MainDialog::mousePressEvent(QMouseEvent* event)
{
    // Where the press lies inside the window. A press at (30,10) with the cursor later at global
    // (530,210) moves the window to (500,200).
    m_dragOffset = event->localPos().toPoint();
    m_bDragging = true;
    QDialog::mousePressEvent(event);
}

void MainDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}

void MainDialog::mouseMoveEvent(QMouseEvent* event)
{
    // Over any visible bar button the move is swallowed whole: no drag and no base handling.
    for (QWidget* button : std::initializer_list<QWidget*>{
             m_pForumButton, m_pShopButton, m_pNewsButton, m_pAccountButton, m_pSupportButton,
             m_pSettingsButton, m_pMinimizeButton, m_pCloseButton}) {
        if (button && button->isVisible() &&
            button->rect().contains(button->mapFromGlobal(event->globalPos())))
            return;
    }
    if (m_bDragging)
        move(event->globalPos() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

void MainDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Before the form is built there is no web view to fit.
    if (!m_pWebView)
        return;
    const LauncherLogic::WindowFit fit = LauncherLogic::FitWindow(AvailableScreenHeight());
    // Only a different size is applied, since setFixedSize resizes the window and would enter this
    // handler again.
    if (size() != fit.m_window)
        setFixedSize(fit.m_window);
    m_pWebView->setFixedSize(fit.m_webView);
    // The view is moved 5 pixels past the top-left corner, so its outer 5 pixels on those sides
    // lie outside the window.
    m_pWebView->move(-5, -5);
    if (m_pPage) {
        m_pPage->setZoomFactor(fit.m_dZoom);
        // Zoom and the hidden page scrolling are applied again on every resize.
        m_pPage->runJavaScript(QStringLiteral("document.body.style.overflow = 'hidden';"));
    }
    // The bars are placed after the web view is sized.
    LayoutBars();
}

// ---- Action button text ------------------------------------------------------

void MainDialog::UpdatePlayButtonFontSize()
{
    if (!m_pPlayButton)
        return;
    // The key is translated into the current language and fitted with the headline font. The
    // server and developer mode also go into the result's text and width.
    const LauncherLogic::ButtonText fitted =
        LauncherFonts::FitButtonText(Tr(m_sButtonTextKey), m_fonts.headline, m_sGameServer, bDeveloperMode);
    // Font and style are reset each time, so every fit starts from the same point.
    m_pPlayButton->setFont(m_fonts.headline);
    m_pPlayButton->setStyleSheet(kPlayButtonStyle);
    m_pPlayButton->setText(fitted.m_sText);
    m_pPlayButton->setFixedWidth(fitted.m_iWidth);
    LayoutBars();
}

void MainDialog::MatchFontToButtonSize(QPushButton* button, const QFont& font, const QFont& smallerFont)
{
    // The choice uses the button's current text and width, so both must be set before this call.
    button->setFont(LauncherFonts::MatchFontToWidth(button->text(), button->width(), font, smallerFont));
}

// ---- Message boxes -----------------------------------------------------------

void MainDialog::OnInformation(QWidget* parent, const QString& title, const QString& text)
{
    StyledMessageBox::Information(parent, title, text);
}

bool MainDialog::OnQuestion(QWidget* parent, const QString& title, const QString& text)
{
    // Returns StyledMessageBox's answer unchanged.
    return StyledMessageBox::Question(parent, title, text);
}

void MainDialog::OnCritical(QWidget* parent, const QString& title, const QString& text)
{
    StyledMessageBox::Critical(parent, title, text);
}
