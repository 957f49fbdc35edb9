// The news page behind the window: which page to show, reloading it, and the
// links and password requests that come from it.

#include "MainDialog.h"

#include "log/QsLog.h"
#include "widgets/TessaryWebView.h"

#include <QAuthenticator>
#include <QLabel>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

void MainDialog::CreateNewsPage()
{
    // The shared default profile keeps no cookies on disc between runs, only in memory.
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // The page is parented to the web view, and Qt deletes it together with the view.
    m_pPage = new QWebEnginePage(profile, m_pWebView);
    m_pPage->setBackgroundColor(QColor(19, 19, 19));
    m_pWebView->setPage(m_pPage);
    m_pWebView->setStyleSheet(QStringLiteral("background:transparent"));
    m_pWebView->setFocusPolicy(Qt::NoFocus);
    m_pWebView->lower();

    // loadFinished drives showing the window and the reload timer. The hovered link and the mouse
    // release together open links in the external browser.
    connect(m_pPage, &QWebEnginePage::loadFinished, this, &MainDialog::onWebpageLoaded);
    connect(m_pPage, &QWebEnginePage::linkHovered, this, &MainDialog::onLinkHovered);
    connect(m_pWebView, &TessaryWebView::mouseReleased, this, &MainDialog::onLinkClicked);
    connect(m_pPage, &QWebEnginePage::authenticationRequired, this, &MainDialog::onAuthenticationRequired);
}

// When the server key is not in the catalogue the URL is empty and invalid, and UpdateWebView then
// loads nothing.
QUrl MainDialog::NewsPageUrl() const
{
    const int index = ServerCatalogue::IndexOfKey(m_sServerKey);
    if (index < 0)
        return QUrl();
    return LauncherLogic::NewsPageUrl(ServerCatalogue::Rows().at(index), m_sLanguage);
}

void MainDialog::UpdateWebView()
{
    if (!m_pPage)
        return;
    const QUrl url = NewsPageUrl();
    if (url.isValid())
        m_pPage->load(url);
}

void MainDialog::onWebpageLoaded(bool success)
{
    // Only the first finished load shows the centred window, stops the startup timer and runs the
    // start action. Disconnecting the timer first keeps its slot from running afterwards.
    if (m_bFirstPageLoad) {
        m_bFirstPageLoad = false;
        CentreOnScreen();
        show();
        if (m_pStartupTimer) {
            disconnect(m_pStartupTimer, nullptr, this, nullptr);
            m_pStartupTimer->stop();
        }
        // The URL is taken before the start action so the check below can tell whether that action
        // started another load.
        const QUrl finished = m_pPage ? m_pPage->requestedUrl() : QUrl();
        DoStartAction();
        if (m_bQuitCalled)
            return;
        // The start action may select another server and load its page: that
        // load reports for itself, and this one's failure is not its error.
        if (m_pPage && m_pPage->requestedUrl() != finished)
            return;
    }

    // On failure the error label takes the view's place. The address is kept so RetranslateUi can
    // rebuild the text in a new language.
    m_pWebView->setVisible(success);
    m_pWebError->setVisible(!success);
    if (!success) {
        m_sWebErrorUrl = m_pPage->requestedUrl().toDisplayString(QUrl::RemoveUserInfo);
        m_pWebError->setText(Tr(QStringLiteral("Error loading ")) + m_sWebErrorUrl);
    }

    if (!m_pReloadTimer) {
        m_pReloadTimer = new QTimer(this);
        m_pReloadTimer->setObjectName(QStringLiteral("reloadTimer"));
        m_pReloadTimer->setSingleShot(true);
        connect(m_pReloadTimer, &QTimer::timeout, this, &MainDialog::onReloadWebsite);
    }
    // The single-shot timer is restarted after every finished load: 300000 ms (5 minutes) after a
    // success and 5000 ms after a failure. Each reload finishes and restarts it, which keeps the
    // cycle going.
    m_pReloadTimer->start(success ? 300000 : 5000);
}

void MainDialog::onReloadWebsite()
{
    m_pWebView->reload();
}

void MainDialog::onLinkHovered(const QString& link)
{
    // When the pointer leaves a link, linkHovered reports an empty string, so a later click opens
    // nothing.
    m_sHoveredLink = link;
}

void MainDialog::onLinkClicked()
{
    // Any mouse release while a link is hovered opens that link outside the launcher.
    if (!m_sHoveredLink.isEmpty())
        OpenUrlinExternalBrowser(QUrl(m_sHoveredLink));
}

void MainDialog::onAuthenticationRequired(const QUrl& requestUrl, QAuthenticator* authenticator)
{
    // The address without any user part: a log never carries a login.
    QLOG_DEBUG() << QStringLiteral("Authentication required for %1")
                        .arg(requestUrl.toDisplayString(QUrl::RemoveUserInfo));
    const int index = ServerCatalogue::IndexOfKey(m_sServerKey);
    // Credentials are given only when MayAnswerAuthentication accepts the address for the selected
    // server; otherwise the authenticator is left untouched.
    if (index < 0 || !LauncherLogic::MayAnswerAuthentication(requestUrl, ServerCatalogue::Rows().at(index)))
        return;
    const LauncherLogic::Credentials credentials = LauncherLogic::NewsViewCredentials();
    authenticator->setUser(credentials.m_sUser);
    authenticator->setPassword(credentials.m_sPassword);
}
