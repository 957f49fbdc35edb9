#pragma once

#include "TestCertificate.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

// A real nginx (Debian's nginx-light) serving one folder over HTTP and HTTPS
// on loopback, on free ports, in the foreground with a generated
// configuration; everything it writes stays in its own temporary folder.
// Stopped by Stop() or the destructor.
class NginxServer
{
public:
    NginxServer() = default;
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Serves `rootFolder`; the HTTPS side presents `certificate`. Paths may
    // hold blanks and other characters nginx's configuration gives meaning
    // to, except '$' (nginx would read a variable there).
    bool Start(const QString& rootFolder, const TestCertificate& certificate, QString& error);
    void Stop();
    // Slows every answer down to `bytesPerSecond` after its first
    // `unlimitedBytes` (nginx's limit_rate, per request), so that a download
    // lasts long enough to be interrupted. Takes effect at the next Start.
    void SetRateLimit(qint64 bytesPerSecond, qint64 unlimitedBytes = 0)
    {
        m_iRateLimit = bytesPerSecond;
        m_iUnlimitedBytes = unlimitedBytes;
    }
    bool IsRunning() const { return m_process.state() == QProcess::Running; }

    quint16 HttpPort() const { return m_iHttpPort; }
    quint16 HttpsPort() const { return m_iHttpsPort; }
    // URLs of a path below the served folder ("a/b.bin" or "/a/b.bin").
    QUrl HttpUrl(const QString& path) const;
    QUrl HttpsUrl(const QString& path) const;
    QString ErrorLog() const;

    // A port on 127.0.0.1 that nobody listened on a moment ago.
    static quint16 FindFreePort();
    // Waits until something accepts connections on 127.0.0.1:port.
    static bool WaitForPort(quint16 port, int timeoutMs);

private:
    bool StartOnce(const QString& rootFolder, const TestCertificate& certificate, QString& error);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_iHttpPort = 0;
    quint16 m_iHttpsPort = 0;
    qint64 m_iRateLimit = 0; // 0: no limit
    qint64 m_iUnlimitedBytes = 0;
};
