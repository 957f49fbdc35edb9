#pragma once

#include <QByteArray>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class NetworkManager;

// The network diagnostics written to the log when an update fails for
// network reasons: name lookups made with the system's nslookup (the CDN's
// diagnostics TXT record, then each host of the selected server), and the
// CDN information request, which NetworkManager logs itself. Nothing blocks:
// the lookups run one after the other as child processes (waited for on the
// thread pool, never on the caller's thread), each cut off after a time-out,
// while the CDN request runs beside them. finished() comes once,
// when both are done; the encrypted connections are then reset so the next
// attempt opens fresh ones.
class Diagnostics : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultLookupTimeout = 30000;

    explicit Diagnostics(NetworkManager* pNetworkManager, QObject* parent = nullptr);
    ~Diagnostics() override;

    // Host names (or addresses) of the selected server's catalogue row.
    void SetHosts(const QStringList& hosts) { m_hosts = hosts; }
    // Seams: milliseconds a lookup may take, the program run in place of
    // nslookup, and the name server it asks (empty: the system's).
    void SetLookupTimeout(int milliseconds) { m_iLookupTimeout = milliseconds; }
    void SetLookupProgram(const QString& program) { m_sProgram = program; }
    void SetNameServer(const QString& server) { m_sNameServer = server; }

    // False while a report is being gathered.
    bool Start();
    bool IsRunning() const { return m_bRunning; }

    // The lookup's output as it goes into the log: Latin-1 up to the first
    // NUL, blank-line pairs "\r\n\r\n" made one "\n", other "\r" removed.
    static QString CleanLookupOutput(const QByteArray& output);

signals:
    void finished(const QStringList& lines);

private:
    struct Lookup
    {
        QString title;
        QStringList arguments;
    };
    struct Outcome
    {
        bool bStarted = false;
        bool bTimedOut = false;
        QByteArray output;
    };
    // Runs one lookup to its end, its time-out or `cancel`; on a pool thread.
    static Outcome RunLookup(const QString& program, const QStringList& arguments, int timeoutMs,
                             std::shared_ptr<std::atomic_bool> cancel);

    void StartNextLookup();
    void EndLookup(const Outcome& outcome);
    void OnCDNInfoFinished();
    void FinishIfDone();

    NetworkManager* m_pNetworkManager;
    QStringList m_hosts;
    int m_iLookupTimeout = DefaultLookupTimeout;
    QString m_sProgram;
    QString m_sNameServer;
    bool m_bRunning = false;
    bool m_bCDNInfoDone = false;
    QList<Lookup> m_pending;
    Lookup m_current;
    bool m_bLookupRunning = false;
    QFutureWatcher<Outcome> m_watcher;
    std::shared_ptr<std::atomic_bool> m_pCancel = std::make_shared<std::atomic_bool>(false);
    QStringList m_lines;
};
