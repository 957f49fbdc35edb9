// The server status line: one probe cycle at a time, the next one planned
// when the last has answered.

#include "MainDialog.h"

#include "log/QsLog.h"
#include "update/ServerStatus.h"
#include "update/TempFolder.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

// Keeps the server status line current by running one ServerStatusProber cycle at a time.
// CheckServerStatus creates the prober and its own plain network manager on first use, fills it
// with the current server's URLs, temporary folder, certificate pins and session ticket, and
// starts it. onServerStatusFinished shows the result and re-arms the poll timer, so later cycles
// depend on that timer firing. ShowServerStatus draws the translated status key followed by its
// message.
void MainDialog::CheckServerStatus()
{
    // Nothing is probed after quit, or before the temporary folder the prober writes into has been
    // set up.
    if (m_bQuitCalled || !m_pNetworkManager || !m_pServerStatusTimer || !m_pTempFolder ||
        !m_pTempFolder->IsSet())
        return;
    if (!m_pStatusProber) {
        m_pPlainManager = new QNetworkAccessManager(this);
        m_pStatusProber = new ServerStatusProber(m_pNetworkManager, m_pPlainManager, this);
        connect(m_pStatusProber, &ServerStatusProber::finished, this, &MainDialog::onServerStatusFinished);
    }
    // A cycle in flight answers for this request too.
    if (m_pStatusProber->IsRunning())
        return;
    m_pServerStatusTimer->stop();
    m_pStatusProber->SetServerKey(m_sServerKey);
    m_pStatusProber->SetUrls(QUrl(m_sServerStatusUrl), QUrl(m_sStatusFileUrl));
    m_pStatusProber->SetTempFolder(m_pTempFolder->Path());
    m_pStatusProber->SetCertificatePins(m_sOrganisation, m_lsDigests);
    m_pStatusProber->SetSessionTicket(m_sessionTicket);
    // A cycle that cannot start still leaves the next poll planned.
    if (!m_pStatusProber->Start())
        m_pServerStatusTimer->start(ServerStatus::NextPollInterval());
}

void MainDialog::onServerStatusFinished(ServerStatus::State state)
{
    // Checking means nothing could be learned: the line keeps what it shows.
    if (state != ServerStatus::State::Checking) {
        const ServerStatus::Display display = ServerStatus::DisplayFor(state);
        m_sServerStatusKey = display.statusKey;
        // The message is added after " - " only when its key is non-empty; otherwise the line
        // shows the status text alone.
        m_sServerStatusMessage =
            display.messageKey.isEmpty() ? QString() : QStringLiteral(" - ") + Tr(display.messageKey);
        if (m_pServerStatusIcon)
            m_pServerStatusIcon->setPixmap(QPixmap(display.icon));
        ShowServerStatus();
    }
    if (m_pServerStatusTimer && !m_bQuitCalled)
        m_pServerStatusTimer->start(ServerStatus::NextPollInterval());
}

void MainDialog::ShowServerStatus()
{
    if (!m_pServerStatusText || !m_pServerStatusIcon)
        return;
    m_pServerStatusText->setText(Tr(m_sServerStatusKey) + m_sServerStatusMessage);
    m_pServerStatusText->show();
    m_pServerStatusIcon->show();
}
