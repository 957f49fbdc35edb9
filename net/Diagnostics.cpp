#include "Diagnostics.h"

#include "NetworkManager.h"
#include "log/QsLog.h"

#include <QProcess>
#include <QTimer>

Diagnostics::Diagnostics(NetworkManager* pNetworkManager, QObject* parent)
    : QObject(parent)
    , m_pNetworkManager(pNetworkManager)
    , m_sProgram(QStringLiteral("nslookup"))
    , m_pTimer(new QTimer(this))
{
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, [this]() {
        QLOG_WARN() << QStringLiteral("Name lookup cut off after %1 ms").arg(m_iLookupTimeout);
        EndLookup();
    });
    connect(m_pNetworkManager, &NetworkManager::onCDNInfoFinished, this, &Diagnostics::OnCDNInfoFinished);
}

Diagnostics::~Diagnostics()
{
    if (m_pProcess) {
        disconnect(m_pProcess, nullptr, this, nullptr);
        m_pProcess->kill();
        m_pProcess->waitForFinished(1000);
    }
}

QString Diagnostics::CleanLookupOutput(const QByteArray& output)
{
    const int end = output.indexOf('\0');
    QString text = QString::fromLatin1(end < 0 ? output : output.left(end));
    text.replace(QLatin1String("\r\n\r\n"), QLatin1String("\n"));
    text.remove(QLatin1Char('\r'));
    return text;
}

bool Diagnostics::Start()
{
    if (m_bRunning)
        return false;
    m_bRunning = true;
    m_bCDNInfoDone = false;
    m_lines.clear();
    m_pending.clear();

    QStringList server;
    if (!m_sNameServer.isEmpty())
        server << m_sNameServer;
    m_pending.append(
        {QStringLiteral("NSLOOKUP:\n"),
         QStringList{QStringLiteral("-q=TXT"), NetworkManager::CdnDiagnosticsHostName()} + server});
    for (const QString& host : qAsConst(m_hosts)) {
        if (!host.isEmpty())
            m_pending.append({QStringLiteral("NSLOOKUP %1:\n").arg(host), QStringList{host} + server});
    }

    m_pNetworkManager->RequestCDNInfo();
    StartNextLookup();
    return true;
}

void Diagnostics::StartNextLookup()
{
    if (m_pending.isEmpty()) {
        FinishIfDone();
        return;
    }
    m_current = m_pending.takeFirst();
    QProcess* process = new QProcess(this);
    m_pProcess = process;
    process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this, process]() {
        if (process == m_pProcess)
            EndLookup();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Only a process that never ran ends here; the others end in finished().
        if (error == QProcess::FailedToStart && process == m_pProcess) {
            QLOG_WARN() << QStringLiteral("Could not run %1").arg(m_sProgram);
            EndLookup();
        }
    });
    m_pTimer->start(m_iLookupTimeout);
    process->start(m_sProgram, m_current.arguments, QIODevice::ReadWrite);
}

void Diagnostics::EndLookup()
{
    m_pTimer->stop();
    QProcess* process = m_pProcess;
    m_pProcess = nullptr;
    QByteArray output;
    if (process) {
        disconnect(process, nullptr, this, nullptr);
        output = process->readAllStandardOutput();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
            output += process->readAllStandardOutput();
        }
        process->deleteLater();
    }
    const QString line = m_current.title + CleanLookupOutput(output);
    QLOG_ERROR() << line;
    m_lines.append(line);
    // Leave the process's own signal handler before starting the next one.
    QTimer::singleShot(0, this, &Diagnostics::StartNextLookup);
}

void Diagnostics::OnCDNInfoFinished()
{
    if (!m_bRunning)
        return;
    m_bCDNInfoDone = true;
    FinishIfDone();
}

void Diagnostics::FinishIfDone()
{
    if (!m_bRunning || !m_bCDNInfoDone || m_pProcess || !m_pending.isEmpty())
        return;
    // Here StartNextLookup found nothing left; a lookup still being ended
    // (its next start queued) would have left m_pending non-empty.
    m_bRunning = false;
    m_pNetworkManager->Reset(true);
    emit finished(m_lines);
}
