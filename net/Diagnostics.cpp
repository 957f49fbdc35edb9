/*
 * Runs the diagnostics as a small state machine on the owner's thread. Start queues the lookups
 * and asks NetworkManager for CDN information; StartNextLookup hands one lookup at a time to the
 * thread pool through m_watcher; EndLookup records its output and queues the next; and
 * FinishIfDone emits finished() only once no lookup remains or runs and the CDN answer has
 * arrived. The shared cancel flag lets the destructor stop a running child.
 */
#include "Diagnostics.h"

#include "NetworkManager.h"
#include "log/QsLog.h"

#include "platform/ChildProcess.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtConcurrent>

Diagnostics::Diagnostics(NetworkManager* pNetworkManager, QObject* parent)
    : QObject(parent)
    , m_pNetworkManager(pNetworkManager)
    , m_sProgram(QStringLiteral("nslookup"))
{
    connect(&m_watcher, &QFutureWatcher<Outcome>::finished, this, [this]() {
        if (m_bLookupRunning)
            EndLookup(m_watcher.result());
    });
    // The CDN answer may come before or after the last lookup; both paths end in FinishIfDone.
    connect(m_pNetworkManager, &NetworkManager::onCDNInfoFinished, this, &Diagnostics::OnCDNInfoFinished);
}

Diagnostics::~Diagnostics()
{
    // A lookup still running is killed; its job ends within a moment.
    m_pCancel->store(true);
    // Waiting keeps the pool job from outliving this object; the job holds its own copy of the
    // cancel flag's pointer.
    m_watcher.waitForFinished();
}

Diagnostics::Outcome Diagnostics::RunLookup(const QString& program, const QStringList& arguments,
                                            int timeoutMs, std::shared_ptr<std::atomic_bool> cancel)
{
    // ChildProcess, not QProcess: a launcher killed while QProcess starts a
    // child leaves a copy of itself behind that blocks every later start.
    Outcome outcome;
    ChildProcess process;
    // If the program cannot start, the outcome stays unflagged and empty; EndLookup logs that and
    // still records the title.
    if (!process.Start(program, arguments))
        return outcome;
    outcome.bStarted = true;
    QElapsedTimer clock;
    clock.start();
    // Polls in 50 ms steps, so a cancel or time-out is noticed within about 50 ms; the default
    // 30000 ms allows about 600 polls.
    while (!process.WaitForFinished(50)) {
        if (cancel->load() || clock.elapsed() >= timeoutMs) {
            // A cancel is not reported as a time-out, even when the time has also run out.
            outcome.bTimedOut = !cancel->load();
            process.Kill();
            // Gives the killed child up to a second to exit before its output is read.
            process.WaitForFinished(1000);
            break;
        }
    }
    outcome.output = process.ReadAll();
    return outcome;
}

QString Diagnostics::CleanLookupOutput(const QByteArray& output)
{
    const int end = output.indexOf('\0');
    QString text = QString::fromLatin1(end < 0 ? output : output.left(end));
    // For example "x\r\n\r\ny\r\n" becomes "x\ny\n".
    text.replace(QLatin1String("\r\n\r\n"), QLatin1String("\n"));
    text.remove(QLatin1Char('\r'));
    return text;
}

bool Diagnostics::Start()
{
    // A second Start during a run is refused and leaves the running report untouched.
    if (m_bRunning)
        return false;
    m_bRunning = true;
    m_bCDNInfoDone = false;
    m_lines.clear();
    m_pending.clear();

    QStringList server;
    if (!m_sNameServer.isEmpty())
        server << m_sNameServer;
    // The name server, when set, is appended after the query and host arguments.
    m_pending.append(
        {QStringLiteral("NSLOOKUP:\n"),
         QStringList{QStringLiteral("-q=TXT"), NetworkManager::CdnDiagnosticsHostName()} + server});
    for (const QString& host : qAsConst(m_hosts)) {
        if (!host.isEmpty())
            m_pending.append({QStringLiteral("NSLOOKUP %1:\n").arg(host), QStringList{host} + server});
    }

    // The CDN request goes out before the first lookup, so both run at the same time.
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
    m_bLookupRunning = true;
    // The program, arguments and cancel flag are copied into the job, which touches no member of
    // this object.
    m_watcher.setFuture(QtConcurrent::run(&Diagnostics::RunLookup, m_sProgram, m_current.arguments,
                                          m_iLookupTimeout, m_pCancel));
}

void Diagnostics::EndLookup(const Outcome& outcome)
{
    m_bLookupRunning = false;
    if (!outcome.bStarted) {
        QLOG_WARN() << QStringLiteral("Could not run %1").arg(m_sProgram);
    } else if (outcome.bTimedOut) {
        QLOG_WARN() << QStringLiteral("Name lookup cut off after %1 ms").arg(m_iLookupTimeout);
    }
    const QString line = m_current.title + CleanLookupOutput(outcome.output);
    // Each lookup's output is logged at error level.
    QLOG_ERROR() << line;
    m_lines.append(line);
    // Leave the watcher's signal before the next job replaces its future.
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
    if (!m_bRunning || !m_bCDNInfoDone || m_bLookupRunning || !m_pending.isEmpty())
        return;
    // Here StartNextLookup found nothing left; a lookup still being ended
    // (its next start queued) would have left m_pending non-empty.
    m_bRunning = false;
    // Reset(true) comes before finished(), so receivers see the connections already reset.
    m_pNetworkManager->Reset(true);
    emit finished(m_lines);
}
