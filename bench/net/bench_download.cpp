// Throughput of FileDownloader against curl, both fetching the same 1 GiB
// file from a local nginx over HTTP and over HTTPS in the same run, and the
// downloader's peak memory. The launcher's log is written to a file as in
// production (the plain download logs one status line per chunk). A bare Qt
// request that drops the body is timed too: it is the ceiling of anything
// built on QNetworkAccessManager, and over HTTPS on two cores it sits well
// below curl.
//
//   bench_download [size in MiB, default 1024] [runs per tool, default 3]
//
// Environment: BENCH_SCHEME=http|https runs one scheme only; BENCH_NOLOG=1
// switches the log off; BENCH_VERBOSE=1 prints the downloader's log lines
// (without the per-chunk status lines) and its chunk counts; BENCH_PARALLEL=N
// also times N downloaders fetching the file at once, as the file updater
// runs them (their read buffers then share one budget), with the peak memory.

#include "NginxServer.h"
#include "ProcessStatus.h"
#include "TestCertificate.h"
#include "log/QsLog.h"
#include "net/FileDownloader.h"
#include "net/NetworkManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

#include <unistd.h>

namespace {

// Lets the peak resident size start again from the current one.
void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

bool MakeSource(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(16 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (qint64 written = 0; written < size;) {
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        const qint64 count = qMin<qint64>(block.size(), size - written);
        if (file.write(block.constData(), count) != count)
            return false;
        written += count;
    }
    return true;
}

struct Result
{
    double seconds = -1;
    qint64 peakKb = -1;
    qint64 baseKb = -1;
};

// Each run starts without the previous run's output and with nothing left to
// write back, so neither tool pays for the other's dirty pages.
void Settle(const QString& out)
{
    QFile::remove(out);
    ::sync();
}

Result RunCurl(const QUrl& url, const QString& out, const QString& caFile)
{
    Settle(out);
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("--http1.1"),
                QStringLiteral("--cacert"), caFile, QStringLiteral("-o"), out, url.toString()});
    curl.waitForFinished(-1);
    Result result;
    if (curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0)
        result.seconds = clock.nsecsElapsed() / 1e9;
    else
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
    return result;
}

Result RunDownloader(NetworkManager& manager, const QUrl& url, const QString& out, const QString& digest)
{
    Settle(out);
    ResetPeak();
    Result result;
    result.baseKb = ProcessStatus::Kb("VmRSS:");
    QByteArray ticket;
    FileDownloader downloader(&manager, ticket, url, out);
    downloader.SetSSLPeerCertificateValidation(QStringLiteral("Quillmark GmbH"), {digest});
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&downloader, &FileDownloader::downloaded, &loop, [&] {
        ok = true;
        loop.quit();
    });
    QObject::connect(&downloader, &FileDownloader::error, &loop, &QEventLoop::quit);
    QObject::connect(&downloader, &FileDownloader::sslError, &loop, &QEventLoop::quit);
    qint64 chunks = 0;
    QObject::connect(&downloader, &FileDownloader::bytesWritten, [&chunks](qint64, qint64) { ++chunks; });
    QElapsedTimer clock;
    clock.start();
    downloader.Start();
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    result.peakKb = ProcessStatus::Kb("VmHWM:");
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        std::fprintf(stderr, "%s: %lld chunks, %.2f s\n", qPrintable(url.scheme()), chunks, seconds);
    downloader.Cleanup();
    if (ok && downloader.GetRetriesDone() == 0)
        result.seconds = seconds;
    else
        std::fprintf(stderr, "FileDownloader failed (retries %d)\n", downloader.GetRetriesDone());
    return result;
}

// `count` downloaders of the same file at once, each into its own file;
// the time until the last one is done.
Result RunParallel(NetworkManager& manager, const QUrl& url, const QString& outFolder, const QString& digest,
                   int count)
{
    QList<QString> outs;
    for (int i = 0; i < count; ++i) {
        outs.append(QDir(outFolder).filePath(QStringLiteral("parallel%1.bin").arg(i)));
        QFile::remove(outs.last());
    }
    ::sync();
    ResetPeak();
    Result result;
    result.baseKb = ProcessStatus::Kb("VmRSS:");
    QByteArray ticket;
    QList<FileDownloader*> downloaders;
    QEventLoop loop;
    int done = 0;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        auto* downloader = new FileDownloader(&manager, ticket, url, outs.at(i));
        downloader->SetSSLPeerCertificateValidation(QStringLiteral("Quillmark GmbH"), {digest});
        const auto end = [&, downloader](bool ok) {
            failed += ok && downloader->GetRetriesDone() == 0 ? 0 : 1;
            if (++done == count)
                loop.quit();
        };
        QObject::connect(downloader, &FileDownloader::downloaded, &loop, [end] { end(true); });
        QObject::connect(downloader, &FileDownloader::error, &loop, [end] { end(false); });
        QObject::connect(downloader, &FileDownloader::sslError, &loop, [end] { end(false); });
        downloaders.append(downloader);
    }
    QElapsedTimer clock;
    clock.start();
    for (FileDownloader* downloader : qAsConst(downloaders))
        downloader->Start();
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    result.peakKb = ProcessStatus::Kb("VmHWM:");
    for (FileDownloader* downloader : qAsConst(downloaders)) {
        downloader->Cleanup();
        delete downloader;
    }
    for (const QString& out : qAsConst(outs))
        QFile::remove(out);
    if (failed == 0)
        result.seconds = seconds;
    else
        std::fprintf(stderr, "%d of %d parallel downloads failed or retried\n", failed, count);
    return result;
}

// Qt's own ceiling: a bare QNetworkAccessManager request whose body is read
// and dropped, with the downloader's read-buffer cap and nothing written.
// The downloader cannot be faster than this; it shows what is Qt's share.
Result RunBareQt(NetworkManager& manager, const QUrl& url)
{
    Result result;
    QNetworkAccessManager* access = url.scheme() == QLatin1String("https")
                                        ? manager.GetSslNetworkManager()
                                        : manager.GetNonSslNetworkManager();
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = access->get(QNetworkRequest(url));
    reply->setReadBufferSize(10485760);
    qint64 received = 0;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { received += reply->readAll().size(); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
        received += reply->readAll().size();
        loop.quit();
    });
    loop.exec();
    if (reply->error() == QNetworkReply::NoError && received > 0)
        result.seconds = clock.nsecsElapsed() / 1e9;
    else
        std::fprintf(stderr, "bare Qt request failed: %s\n", qPrintable(reply->errorString()));
    reply->deleteLater();
    return result;
}

double Best(const QList<Result>& results)
{
    double best = -1;
    for (const Result& result : results) {
        if (result.seconds > 0 && (best < 0 || result.seconds < best))
            best = result.seconds;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 sizeMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    const qint64 size = sizeMiB * 1024 * 1024;

    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("bench_download-XXXXXX")));
    if (!dir.isValid())
        return 1;
    QsLogging::Logger& logger = QsLogging::Logger::instance();
    logger.setLoggingLevel(qEnvironmentVariableIsSet("BENCH_NOLOG") ? QsLogging::OffLevel
                                                                    : QsLogging::InfoLevel);
    logger.addDestination(
        QsLogging::DestinationFactory::MakeFileDestination(dir.filePath(QStringLiteral("launcher.log"))));

    if (qEnvironmentVariableIsSet("BENCH_VERBOSE")) {
        logger.setLoggingLevel(QsLogging::DebugLevel);
        logger.addDestination(
            QsLogging::DestinationFactory::MakeFunctorDestination([](const QString& line, QsLogging::Level) {
                if (!line.contains(QLatin1String("onReply: ")))
                    std::fprintf(stderr, "%s\n", qPrintable(line));
            }));
    }

    QString error;
    TestCertificate certificate;
    if (!TestCertificate::Make(dir.path(), QStringLiteral("server"),
                               QStringLiteral("/O=Quillmark GmbH/CN=127.0.0.1"), certificate, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    TestCertificate::TrustInThisProcess({certificate.certificate});

    const QString www = dir.filePath(QStringLiteral("www"));
    QDir().mkpath(www);
    if (!MakeSource(www + QStringLiteral("/big.bin"), size)) {
        std::fprintf(stderr, "cannot write the source file\n");
        return 1;
    }
    NginxServer nginx;
    if (!nginx.Start(www, certificate, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    NetworkManager manager;
    manager.Setup(40, 1);
    const QString out = dir.filePath(QStringLiteral("out.bin"));

    std::printf("file: %lld MiB, %d run(s) per tool, best run counts\n", sizeMiB, runs);
    bool allOk = true;
    // BENCH_SCHEME=http or https runs only that one.
    const QString only = qEnvironmentVariable("BENCH_SCHEME");
    for (bool https : {false, true}) {
        if (!only.isEmpty() && only != (https ? QLatin1String("https") : QLatin1String("http")))
            continue;
        const QUrl url =
            https ? nginx.HttpsUrl(QStringLiteral("big.bin")) : nginx.HttpUrl(QStringLiteral("big.bin"));
        QList<Result> curlRuns;
        QList<Result> ourRuns;
        QList<Result> bareRuns;
        for (int run = 0; run < runs; ++run) {
            bareRuns.append(RunBareQt(manager, url));
            // Alternate the order so neither tool always finds a warmer machine.
            if (run % 2 == 0) {
                curlRuns.append(RunCurl(url, out, certificate.certificatePath));
                ourRuns.append(RunDownloader(manager, url, out, certificate.Sha256()));
            } else {
                ourRuns.append(RunDownloader(manager, url, out, certificate.Sha256()));
                curlRuns.append(RunCurl(url, out, certificate.certificatePath));
            }
        }
        QFile::remove(out);
        const double curlSeconds = Best(curlRuns);
        const double ourSeconds = Best(ourRuns);
        if (curlSeconds <= 0 || ourSeconds <= 0) {
            allOk = false;
            continue;
        }
        const double mb = size / 1e6;
        qint64 peak = 0;
        qint64 base = 0;
        for (const Result& result : ourRuns) {
            peak = qMax(peak, result.peakKb);
            base = qMax(base, result.baseKb);
        }
        std::printf(
            "%-5s curl %7.1f MB/s  FileDownloader %7.1f MB/s  ratio %.2f  peak RSS %lld MiB (%lld MiB "
            "before)\n",
            https ? "https" : "http", mb / curlSeconds, mb / ourSeconds, curlSeconds / ourSeconds,
            peak / 1024, base / 1024);
        const double bareSeconds = Best(bareRuns);
        if (bareSeconds > 0)
            std::printf("      bare Qt request (no file) %7.1f MB/s  ratio to curl %.2f\n", mb / bareSeconds,
                        curlSeconds / bareSeconds);
        for (int run = 0; run < runs; ++run)
            std::printf("        run %d: curl %.2f s, FileDownloader %.2f s, bare Qt %.2f s\n", run + 1,
                        curlRuns[run].seconds, ourRuns[run].seconds, bareRuns[run].seconds);

        const int parallel = qEnvironmentVariableIntValue("BENCH_PARALLEL");
        if (parallel > 1) {
            QList<Result> parallelRuns;
            for (int run = 0; run < runs; ++run)
                parallelRuns.append(RunParallel(manager, url, dir.path(), certificate.Sha256(), parallel));
            const double parallelSeconds = Best(parallelRuns);
            qint64 parallelPeak = 0;
            qint64 parallelBase = 0;
            for (const Result& result : parallelRuns) {
                parallelPeak = qMax(parallelPeak, result.peakKb);
                parallelBase = qMax(parallelBase, result.baseKb);
            }
            if (parallelSeconds > 0)
                std::printf("      %d at once: FileDownloader %7.1f MB/s in all  peak RSS %lld MiB (%lld MiB "
                            "before)\n",
                            parallel, parallel * mb / parallelSeconds, parallelPeak / 1024,
                            parallelBase / 1024);
            else
                allOk = false;
        }
    }
    std::fflush(stdout);
    nginx.Stop();
    return allOk ? 0 : 1;
}
