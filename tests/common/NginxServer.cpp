/*
 * Starts nginx as a foreground child with a configuration generated in its own temporary folder.
 * Start retries StartOnce up to five times. Each try probes two free ports, quotes every path,
 * writes nginx.conf, launches nginx and waits until both ports accept connections. Stop sends a
 * terminate request, then kills if nginx lingers.
 */
#include "NginxServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

namespace {

// A path as one token of nginx's configuration: in double quotes, where
// blanks, ';', '#' and braces are plain characters and only '\' and '"'
// need a backslash. A '$' would still start a variable in some directives
// (root, ssl_certificate) and nginx has no escape for it.
bool QuotedPath(const QString& path, QString& quoted, QString& error)
{
    if (path.contains(QLatin1Char('$'))) {
        error = QStringLiteral("nginx cannot take a path with '$': ") + path;
        return false;
    }
    QString escaped = path;
    // Backslashes are doubled first so that the backslashes added for quotes are not doubled
    // again: a"b becomes "a\"b".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    quoted = QLatin1Char('"') + escaped + QLatin1Char('"');
    return true;
}

} // namespace

NginxServer::~NginxServer()
{
    Stop();
}

quint16 NginxServer::FindFreePort()
{
    // The port is probed by listening on port 0 and closing; 0 means no listener could be opened.
    // The port may be taken before nginx binds it, which is why Start retries.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

bool NginxServer::WaitForPort(quint16 port, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Each try uses a fresh socket, waits up to 200 ms and then pauses 20 ms. The deadline is
    // checked only between tries, so the wait can pass timeoutMs by about 220 ms.
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(20);
    }
    return false;
}

QUrl NginxServer::HttpUrl(const QString& path) const
{
    QString relative = path;
    // Leading slashes are stripped, so "a/b.bin" and "/a/b.bin" give the same URL.
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_iHttpPort) + relative);
}

QUrl NginxServer::HttpsUrl(const QString& path) const
{
    QString relative = path;
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(m_iHttpsPort) + relative);
}

QString NginxServer::ErrorLog() const
{
    QFile log(m_dir.filePath(QStringLiteral("error.log")));
    // Empty until nginx has created the log.
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(log.readAll());
}

bool NginxServer::Start(const QString& rootFolder, const TestCertificate& certificate, QString& error)
{
    // The temporary folder is made once per object, so every retry writes into the same folder.
    if (!m_dir.isValid()) {
        error = QStringLiteral("no temporary folder for nginx");
        return false;
    }
    // Another process may take a probed port before nginx binds it; try again
    // with fresh ports then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (StartOnce(rootFolder, certificate, error))
            return true;
        // Stopping ends a half-started nginx before the next try. After five failures, error holds
        // the last try's message.
        Stop();
    }
    return false;
}

bool NginxServer::StartOnce(const QString& rootFolder, const TestCertificate& certificate, QString& error)
{
    m_iHttpPort = FindFreePort();
    m_iHttpsPort = FindFreePort();
    // Each probe closes before the next one, so the same port can come back twice.
    while (m_iHttpsPort == m_iHttpPort)
        m_iHttpsPort = FindFreePort();
    if (m_iHttpPort == 0 || m_iHttpsPort == 0) {
        error = QStringLiteral("no free port");
        return false;
    }

    const QString dir = m_dir.path();
    // nginx's temporary file paths point into these subfolders, so everything it writes stays in
    // the test's folder.
    for (const char* sub : {"body", "proxy", "fastcgi", "uwsgi", "scgi"})
        QDir(dir).mkpath(QLatin1String(sub));

    // Every path goes into the configuration quoted.
    QString quotedDir, root, certificatePath, keyPath;
    if (!QuotedPath(dir, quotedDir, error) || !QuotedPath(QDir(rootFolder).absolutePath(), root, error) ||
        !QuotedPath(QFileInfo(certificate.certificatePath).absoluteFilePath(), certificatePath, error) ||
        !QuotedPath(QFileInfo(certificate.keyPath).absoluteFilePath(), keyPath, error))
        return false;
    const auto inDir = [&dir](const char* name) {
        QString quoted, ignored;
        // Errors are ignored here because dir has already passed the '$' check and the names are
        // fixed.
        QuotedPath(dir + QLatin1Char('/') + QLatin1String(name), quoted, ignored);
        return quoted;
    };
    QString rate;
    // A negative unlimited count is written as 0.
    if (m_iRateLimit > 0)
        rate = QStringLiteral("  limit_rate %1;\n  limit_rate_after %2;\n")
                   .arg(m_iRateLimit)
                   .arg(qMax<qint64>(0, m_iUnlimitedBytes));

    QString config;
    // As root the workers would otherwise run as nobody and could not read
    // the test's private temporary folders.
    if (geteuid() == 0)
        config += QStringLiteral("user root;\n");
    // Taking all seven strings in one arg() call fills %1 to %7 in a single pass, so a '%'
    // followed by a digit inside a path is not replaced again.
    config += QStringLiteral("worker_processes 1;\n"
                             "pid %1;\n"
                             "error_log %2 warn;\n"
                             "events { worker_connections 256; }\n"
                             "http {\n"
                             "  access_log off;\n"
                             "  client_body_temp_path %3;\n"
                             "  proxy_temp_path %4;\n"
                             "  fastcgi_temp_path %5;\n"
                             "  uwsgi_temp_path %6;\n"
                             "  scgi_temp_path %7;\n")
                  .arg(inDir("nginx.pid"), inDir("error.log"), inDir("body"), inDir("proxy"),
                       inDir("fastcgi"), inDir("uwsgi"), inDir("scgi"));
    // An empty types block makes every file application/octet-stream. Both servers share the same
    // root, %3.
    config += QStringLiteral("  types { }\n"
                             "  default_type application/octet-stream;\n"
                             "  sendfile on;\n"
                             "  tcp_nopush on;\n"
                             "  keepalive_timeout 65;\n") +
              rate +
              QStringLiteral("  server {\n"
                             "    listen 127.0.0.1:%1;\n"
                             "    root %3;\n"
                             "  }\n"
                             "  server {\n"
                             "    listen 127.0.0.1:%2 ssl;\n"
                             "    ssl_certificate %4;\n"
                             "    ssl_certificate_key %5;\n"
                             "    ssl_session_tickets on;\n"
                             "    root %3;\n"
                             "  }\n"
                             "}\n")
                  .arg(m_iHttpPort)
                  .arg(m_iHttpsPort)
                  .arg(root, certificatePath, keyPath);

    const QString configPath = m_dir.filePath(QStringLiteral("nginx.conf"));
    QFile configFile(configPath);
    // Truncating lets a retry overwrite the previous try's configuration.
    if (!configFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        configFile.write(config.toUtf8()) < 0) {
        error = QStringLiteral("cannot write ") + configPath;
        return false;
    }
    configFile.close();

    // Merged channels let readAll below report both stdout and stderr when nginx stops early.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // nginx runs directly, no shell: -p prefix, -e early error log, -c<file>
    // its configuration file (nginx takes the value joined to the option),
    // -g a global directive.
    m_process.start(QStringLiteral("nginx"),
                    {QStringLiteral("-p"), dir, QStringLiteral("-e"),
                     m_dir.filePath(QStringLiteral("error.log")), QStringLiteral("-c%1").arg(configPath),
                     QStringLiteral("-g"), QStringLiteral("daemon off;")});
    if (!m_process.waitForStarted(10000)) {
        error = QStringLiteral("nginx did not start: ") + m_process.errorString();
        return false;
    }

    // One 15-second deadline covers both ports together.
    QDeadlineTimer deadline(15000);
    for (quint16 port : {m_iHttpPort, m_iHttpsPort}) {
        while (!deadline.hasExpired()) {
            if (m_process.state() != QProcess::Running) {
                error = QStringLiteral("nginx stopped: ") + QString::fromLocal8Bit(m_process.readAll()) +
                        ErrorLog();
                return false;
            }
            if (WaitForPort(port, 200))
                break;
        }
    }
    // An expired deadline after both loops is taken as a port that never answered.
    if (deadline.hasExpired()) {
        error = QStringLiteral("nginx does not accept connections: ") + ErrorLog();
        return false;
    }
    return true;
}

void NginxServer::Stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // On Unix terminate() sends SIGTERM; after 10 s without exit, kill() sends SIGKILL and the
    // wait is another 5 s.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
