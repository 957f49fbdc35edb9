/*
 * Exercises FileDownloader end to end against two kinds of server. One is a real nginx serving a
 * temporary web root over HTTP and HTTPS with a pinned certificate; the other is a scripted
 * FaultServer that queues faulty answers such as cut bodies, ignored ranges, stalls and error
 * statuses. Each test builds a downloader on the suite's NetworkManager, hooks an Outcome to its
 * signals with Observe, and drives it with RunToEnd, which also drains late events so that a
 * second end report would be counted. Partial files are placed beside their resume-validator file
 * with PlacePartial, and the checks use MD5 digests, bytesWritten sums, recorded request headers
 * and lines gathered by LogCollector.
 */
#include "FaultServer.h"
#include "LogCollector.h"
#include "MessageBoxRecorder.h"
#include "NginxServer.h"
#include "TestCertificate.h"
#include "TestUtils.h"
#include "net/FileDownloader.h"
#include "net/NetworkManager.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Registers Answer with the meta-type system so it can be a QTest data column and a QFETCH target.
Q_DECLARE_METATYPE(FaultServer::Answer)

namespace {

// Fills {url}, {local}, {error}, {presented} and {digests} into a log text.
QString Expand(QString text, const QMap<QString, QString>& values)
{
    // Replaces every {key} with its value. Placeholders with no entry in the map stay as written.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    return text;
}

QByteArray RandomBytes(int size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    // The generator is seeded explicitly, so the same seed yields the same bytes on every run.
    // serverFaults relies on this to rebuild m_medium's first 1000 bytes from seed 2.
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

QByteArray Md5(const QByteArray& data)
{
    // Returns a hex string, so it compares directly with the result of FileMd5.
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QByteArray FileMd5(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, which never equals a real digest, so a
    // missing download fails the comparison.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return hash.result().toHex();
}

// Everything one download reported, from Start() to its end.
struct Outcome
{
    // One counter per end signal; the tests expect a finished download to produce exactly one end
    // across all three.
    int downloaded = 0;
    int errors = 0;
    int sslErrors = 0;
    QString sslErrorText;
    QNetworkReply::NetworkError replyError = QNetworkReply::NoError;
    QString replyErrorString;
    // Set when error() arrives with a null reply, as when the local file cannot be opened before
    // any request is made.
    bool errorReplyNull = false;
    QList<qint64> written;  // bytesWritten values in order
    QList<qint64> received; // progress bytesReceived values in order
    QDateTime lastModified;

    // Any end signal counts, so RunToEnd stops at the first success, error or SSL error.
    int Ends() const { return downloaded + errors + sslErrors; }
    // Cleanup and failures report negative deltas to take back earlier progress, so the net
    // written count is the sum of all deltas, not the last value.
    qint64 WrittenSum() const
    {
        qint64 sum = 0;
        for (qint64 value : written)
            sum += value;
        return sum;
    }
    // Summed like the written deltas, so progress that is taken back cancels out to zero.
    qint64 ReceivedSum() const
    {
        qint64 sum = 0;
        for (qint64 value : received)
            sum += value;
        return sum;
    }
};

void Observe(FileDownloader& downloader, Outcome& outcome)
{
    // The connections are never removed. A second Observe on the same downloader, as in
    // serverFaults and refusalsEndAtOnce, makes both Outcomes count the later run.
    QObject::connect(&downloader, &FileDownloader::downloaded, [&outcome](FileDownloader* d) {
        ++outcome.downloaded;
        // The modification time is read when success is reported, so it can be compared with the
        // time set on the server's file.
        outcome.lastModified = d->GetRemoteFileLastModificationTime();
    });
    QObject::connect(&downloader, &FileDownloader::error, [&outcome](QNetworkReply* reply) {
        ++outcome.errors;
        outcome.errorReplyNull = !reply;
        if (reply) {
            outcome.replyError = reply->error();
            outcome.replyErrorString = reply->errorString();
        }
    });
    QObject::connect(&downloader, &FileDownloader::sslError, [&outcome](const QString& text) {
        ++outcome.sslErrors;
        outcome.sslErrorText = text;
    });
    QObject::connect(&downloader, &FileDownloader::bytesWritten,
                     [&outcome](qint64 bytes, qint64) { outcome.written.append(bytes); });
    QObject::connect(&downloader, &FileDownloader::progress,
                     [&outcome](qint64 bytes, qint64, qint64) { outcome.received.append(bytes); });
}

// Runs the event loop until the download has ended, then lets whatever is
// still queued arrive, so that a second report would be seen.
bool RunToEnd(FileDownloader& downloader, Outcome& outcome, int timeoutMs = 60000)
{
    // A local loop with two timers: guard quits after timeoutMs, and poll checks every 5 ms
    // whether any end signal has arrived.
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (outcome.Ends() > 0)
            loop.quit();
    });
    guard.start(timeoutMs);
    poll.start(5);
    // Start() runs after both timers are armed. Some failures, such as an unopenable local file,
    // are reported inside Start() itself, and the check below then skips the loop.
    downloader.Start();
    if (outcome.Ends() == 0)
        loop.exec();
    // Twenty rounds of posted and pending events let queued duplicates or late retries arrive, so
    // that Ends() would exceed one if the downloader reported twice.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // False only when the guard fired before any end signal arrived.
    return outcome.Ends() > 0;
}

// A partial file as an earlier attempt leaves it: its bytes, and beside them
// the URL and the validator of the answer they came from.
bool PlacePartial(const QString& local, const QByteArray& content, const QUrl& url,
                  const QByteArray& validator)
{
    // The validator file holds the encoded URL and the validator, one per line. The tests show
    // that a later download resumes from the partial bytes only when these match the server's
    // answer.
    return TestUtils::WriteFile(local, content) &&
           TestUtils::WriteFile(FileDownloader::ResumeValidatorPath(local),
                                url.toEncoded() + '\n' + validator + '\n');
}

// One entry per request, in arrival order. A request without a Range header gives an empty string,
// which matches QString() in the expected lists.
QStringList RangesOf(const FaultServer& server)
{
    QStringList ranges;
    for (const FaultServer::Request& request : server.Requests())
        ranges.append(QString::fromLatin1(request.Header("Range")));
    return ranges;
}

} // namespace

class TestFileDownloader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Web root served by nginx; tests add files under it.
    QString m_www;
    TestCertificate m_good;      // what nginx presents; pinned
    TestCertificate m_other;     // trusted, same organisation, another key
    TestCertificate m_twoOrgs;   // trusted, two organisation entries
    TestCertificate m_untrusted; // not trusted at all
    // Started once in initTestCase with m_good's certificate and shared by every nginx-based test.
    NginxServer m_nginx;
    NetworkManager m_networkManager;
    // Records message boxes instead of showing them; certificates compares the number shown before
    // and after a run.
    MessageBoxRecorder m_boxes;
    QByteArray m_small;
    QByteArray m_medium;
    // UTC time set on small.bin. nginx sends it as Last-Modified, and PlacePartial stores it as
    // the validator.
    const QDateTime m_mtime = QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8), Qt::UTC);
    // Incremented on each call to NewLocalPath, so every download gets a folder of its own.
    int m_iCounter = 0;

    // The numbered out/ folder does not exist yet, so the downloader has to create it before
    // writing.
    QString NewLocalPath() { return m_dir.filePath(QStringLiteral("out/%1/file.bin").arg(++m_iCounter)); }

    // Maps a data-row name to one of the four certificates; any other name, including "good",
    // gives m_good.
    TestCertificate& Certificate(const QString& name)
    {
        if (name == QLatin1String("other"))
            return m_other;
        if (name == QLatin1String("twoOrgs"))
            return m_twoOrgs;
        if (name == QLatin1String("untrusted"))
            return m_untrusted;
        return m_good;
    }

private slots:
    void initTestCase()
    {
        LogCollector::Install(QsLogging::DebugLevel);
        // No test may wait out the real 15 s; the stall tests shorten it further.
        FileDownloader::SetInactivityTimeout(5000);
        QVERIFY(m_dir.isValid());

        QString error;
        const QString subject = QStringLiteral("/O=Quillmark GmbH/CN=127.0.0.1");
        QVERIFY2(TestCertificate::Make(m_dir.path(), QStringLiteral("good"), subject, m_good, error),
                 qPrintable(error));
        QVERIFY2(TestCertificate::Make(m_dir.path(), QStringLiteral("other"), subject, m_other, error),
                 qPrintable(error));
        QVERIFY2(TestCertificate::Make(m_dir.path(), QStringLiteral("twoOrgs"),
                                       QStringLiteral("/O=Quillmark GmbH/O=Other Org/CN=127.0.0.1"),
                                       m_twoOrgs, error),
                 qPrintable(error));
        QVERIFY2(
            TestCertificate::Make(m_dir.path(), QStringLiteral("untrusted"), subject, m_untrusted, error),
            qPrintable(error));
        // m_untrusted is left out on purpose, so it is the only certificate that fails ordinary
        // chain validation.
        TestCertificate::TrustInThisProcess({m_good.certificate, m_other.certificate, m_twoOrgs.certificate});

        // 300 KiB and 3 MiB of fixed random data; at 3 MiB, cuts at thirds and at the half land in
        // the middle of the body.
        m_small = RandomBytes(300 * 1024, 1);
        m_medium = RandomBytes(3 * 1024 * 1024, 2);
        m_www = m_dir.filePath(QStringLiteral("www"));
        QVERIFY(TestUtils::WriteFile(m_www + QStringLiteral("/data/small.bin"), m_small));
        QFile small(m_www + QStringLiteral("/data/small.bin"));
        QVERIFY(small.open(QIODevice::ReadWrite));
        // nginx derives Last-Modified from this time, which downloadFromNginx compares with the
        // time the downloader reports.
        QVERIFY(small.setFileTime(m_mtime, QFileDevice::FileModificationTime));
        small.close();

        QVERIFY2(m_nginx.Start(m_www, m_good, error), qPrintable(error));
        m_networkManager.Setup(4, 1);
    }

    void init()
    {
        LogCollector::Clear();
        FileDownloader::SetInactivityTimeout(5000);
    }

    // Real answers of nginx: a fresh download, a resume with Range, and a
    // complete local file whose resume nginx refuses with 416.
    void downloadFromNginx_data()
    {
        // localSize -1 means no partial file, 1000 means a resume from byte 1000, and the full
        // size means the local file is already complete.
        QTest::addColumn<bool>("https");
        QTest::addColumn<int>("localSize");
        for (bool https : {false, true}) {
            const char* scheme = https ? "https" : "http";
            QTest::addRow("%s fresh", scheme) << https << -1;
            QTest::addRow("%s resume", scheme) << https << 1000;
            QTest::addRow("%s complete local file", scheme) << https << 300 * 1024;
        }
    }
    void downloadFromNginx()
    {
        QFETCH(bool, https);
        QFETCH(int, localSize);
        const QString local = NewLocalPath();
        const QUrl url = https ? m_nginx.HttpsUrl(QStringLiteral("data/small.bin"))
                               : m_nginx.HttpUrl(QStringLiteral("data/small.bin"));
        if (localSize >= 0)
            QVERIFY(PlacePartial(local, m_small.left(localSize), url, FaultServer::HttpDate(m_mtime)));

        QByteArray ticket;
        FileDownloader downloader(&m_networkManager, ticket, url, local);
        // Pinned as the launcher does; the digest's case does not matter.
        downloader.SetSSLPeerCertificateValidation(QStringLiteral("Quillmark GmbH"),
                                                   {m_good.Sha256().toUpper()});
        // The expected size equals small.bin's 307200 bytes, so no "Wrong downloaded size" line
        // may appear.
        downloader.SetSizeToDownload(m_small.size());
        Outcome outcome;
        Observe(downloader, outcome);
        QVERIFY(RunToEnd(downloader, outcome));

        QCOMPARE(outcome.downloaded, 1);
        QCOMPARE(outcome.errors + outcome.sslErrors, 0);
        QVERIFY(downloader.IsSslPeerCertificateOk());
        QCOMPARE(FileMd5(local), Md5(m_small));
        QCOMPARE(outcome.WrittenSum(), qint64(m_small.size()));
        QCOMPARE(outcome.lastModified, m_mtime);
        QCOMPARE(LogCollector::Count(QStringLiteral("Wrong downloaded size")), 0);
        QCOMPARE(LogCollector::Count(QStringLiteral(" finished download")), 1);

        if (localSize > 0 && localSize < m_small.size()) {
            // The resumed part is reported first, as one step.
            QCOMPARE(outcome.written.first(), qint64(localSize));
            QCOMPARE(outcome.received.first(), qint64(localSize));
            QCOMPARE(LogCollector::Count(QStringLiteral("Partial download supported for ") + url.toString()),
                     1);
        }
        // The local file is already complete, so nginx answers the range with 416. That costs
        // exactly one retry, which fetches the file whole.
        if (localSize == m_small.size()) {
            QCOMPARE(downloader.GetRetriesDone(), 1);
            QCOMPARE(LogCollector::Count(QStringLiteral(" retrying download!")), 1);
        } else {
            QCOMPARE(downloader.GetRetriesDone(), 0);
        }

        // Counts every log line containing ERROR; an HTTPS download must produce none.
        const int statusLines = LogCollector::Count(QStringLiteral("ERROR"));
        if (https) {
            QCOMPARE(statusLines, 0);
            // After an HTTPS download the downloader holds a non-empty TLS session ticket.
            QVERIFY(!downloader.GetSessionTicket().isEmpty());
        } else {
            // A plain download logs the status of its answer once, in the
            // log's one shape: the message quoted, then a blank.
            QCOMPARE(statusLines, 1);
            const QStringList status = LogCollector::Matching(QStringLiteral("onReply: "));
            QCOMPARE(status.size(), 1);
            // A resume gets 206 Partial Content. The fresh case and the complete-local case (after
            // its 416 retry) both end with 200.
            const int code = localSize > 0 && localSize < m_small.size() ? 206 : 200;
            QVERIFY2(status.first().endsWith(
                         QStringLiteral("\"onReply: %1 StatusCode: %2\" ").arg(url.toString()).arg(code)),
                     qPrintable(status.first()));
        }
        // Complete: nothing is left to resume.
        QVERIFY(!QFile::exists(FileDownloader::ResumeValidatorPath(local)));
        downloader.Cleanup();
    }

    // Faults nginx will not produce on demand. Every row must still end in
    // one `downloaded` with the source's bytes, and the bytesWritten deltas
    // must add up to the file's size.
    void serverFaults_data()
    {
        QTest::addColumn<bool>("https");
        QTest::addColumn<QByteArray>("localContent");
        QTest::addColumn<QList<FaultServer::Answer>>("answers");
        QTest::addColumn<QStringList>("ranges");
        QTest::addColumn<QString>("logText");

        // 3 MiB, the same size as m_medium, which the server serves in these rows.
        const qint64 size = 3 * 1024 * 1024;
        const QByteArray garbage(1000, 'x');
        // Same seed as m_medium, so head is its true first 1000 bytes and a resume from it is
        // valid.
        const QByteArray head = RandomBytes(3 * 1024 * 1024, 2).left(1000);
        using A = FaultServer::Answer;
        for (bool https : {false, true}) {
            const char* scheme = https ? "https" : "http";
            // The body is cut at one third, then at two thirds. Each retry asks from where the
            // file stopped: no range, then bytes=1048576-, then bytes=2097152-.
            QTest::addRow("%s cut twice", scheme)
                << https << QByteArray()
                << QList<A>{{FaultServer::CutBody, size / 3, false},
                            {FaultServer::CutBody, 2 * size / 3, false}}
                << QStringList{QString(), QStringLiteral("bytes=%1-").arg(size / 3),
                               QStringLiteral("bytes=%1-").arg(2 * size / 3)}
                << QStringLiteral("Partial download supported for ");
            // garbage is 1000 x's, and the server sends the whole file with 200 despite the range.
            // The downloader drops the local bytes and keeps the full answer from that same
            // request.
            QTest::addRow("%s ignores range", scheme)
                << https << garbage << QList<A>{{FaultServer::IgnoreRange, 0, false}}
                << QStringList{QStringLiteral("bytes=1000-")}
                << QStringLiteral(
                       "No Partial download supported, deleting old file and downloading full file, ");
        }
        // A 206 that starts at byte 0 is used as a full answer within the same request, so one
        // request is enough.
        QTest::newRow("206 from the first byte")
            << false << head << QList<A>{{FaultServer::WrongRangeStart, 0, false}}
            << QStringList{QStringLiteral("bytes=1000-")}
            << QStringLiteral("No Partial download supported, deleting old file and downloading full file, ");
        // A 206 starting at 500 when 1000 was asked for cannot be spliced in, so the next request
        // drops Range and starts over.
        QTest::newRow("206 from elsewhere")
            << false << head << QList<A>{{FaultServer::WrongRangeStart, 500, false}}
            << QStringList{QStringLiteral("bytes=1000-"), QString()}
            << QStringLiteral("Content-Range starts at 500 instead of 1000");
        // A 416 causes one retry without Range, whether the answer carries a body or not.
        QTest::newRow("416 with body")
            << false << head << QList<A>{{FaultServer::RangeNotSatisfiable, 0, false}}
            << QStringList{QStringLiteral("bytes=1000-"), QString()} << QStringLiteral(" retrying download!");
        QTest::newRow("416 without body")
            << false << head << QList<A>{{FaultServer::RangeNotSatisfiable, 0, true}}
            << QStringList{QStringLiteral("bytes=1000-"), QString()} << QStringLiteral(" retrying download!");
        // A 503 on the first try, then a normal full answer on the retry.
        QTest::newRow("server error first")
            << false << QByteArray() << QList<A>{{FaultServer::Status, 503, false}}
            << QStringList{QString(), QString()} << QStringLiteral(" retrying download!");
        // The body stops at the half. After the shortened inactivity time-out, the retry resumes
        // at bytes=1572864-.
        QTest::newRow("stall in the body")
            << false << QByteArray() << QList<A>{{FaultServer::Stall, size / 2, false}}
            << QStringList{QString(), QStringLiteral("bytes=%1-").arg(size / 2)}
            << QStringLiteral(" run into timeout");
        // Over HTTPS the stall comes before any headers. Nothing has been written, so the retry
        // carries no Range.
        QTest::newRow("https stall before the headers")
            << true << QByteArray() << QList<A>{{FaultServer::Stall, -1, false}}
            << QStringList{QString(), QString()} << QStringLiteral(" run into timeout");
    }
    void serverFaults()
    {
        QFETCH(bool, https);
        QFETCH(QByteArray, localContent);
        QFETCH(QList<FaultServer::Answer>, answers);
        QFETCH(QStringList, ranges);
        QFETCH(QString, logText);

        FaultServer server;
        const QByteArray etag = "\"medium-1\"";
        server.SetFile("/f.bin", m_medium, QDateTime(), etag);
        for (const FaultServer::Answer& answer : answers)
            server.QueueAnswer(answer);
        QVERIFY(https ? server.StartEncrypted(m_good) : server.Start());
        // Only stall rows shorten the inactivity time-out to 300 ms, and only they may raise the
        // global time-out count checked at the end.
        const bool stalls = answers.first().fault == FaultServer::Stall;
        if (stalls)
            FileDownloader::SetInactivityTimeout(300);

        const QString local = NewLocalPath();
        // A null array means no local file at all. Placed bytes are stored with the ETag as their
        // validator, so the server's If-Range check passes.
        if (!localContent.isNull())
            QVERIFY(PlacePartial(local, localContent, server.Url("/f.bin"), etag));
        // The time-out count is static and grows across the whole suite, so the check at the end
        // compares against this snapshot.
        const int timeoutsBefore = NetworkManager::GetNumTimeouts();

        QByteArray ticket;
        FileDownloader downloader(&m_networkManager, ticket, server.Url("/f.bin"), local);
        downloader.SetSSLPeerCertificateValidation(QStringLiteral("Quillmark GmbH"), {m_good.Sha256()});
        Outcome outcome;
        Outcome again; // of a second start
        Observe(downloader, outcome);
        QVERIFY(RunToEnd(downloader, outcome));

        QCOMPARE(outcome.downloaded, 1);
        QCOMPARE(outcome.errors + outcome.sslErrors, 0);
        const QStringList recorded = RangesOf(server);
        if (answers.first().fault == FaultServer::CutBody) {
            // Qt itself sometimes sends a request again when the connection
            // breaks, so only the kinds of requests are certain.
            QVERIFY(recorded.size() >= ranges.size());
            for (const QString& range : recorded)
                QVERIFY2(ranges.contains(range), qPrintable(range));
            QVERIFY(downloader.GetRetriesDone() >= 1);
        } else {
            QCOMPARE(recorded, ranges);
        }
        // Every resume is conditional on the file being the one the bytes came from.
        for (const FaultServer::Request& request : server.Requests()) {
            if (!request.Header("Range").isEmpty())
                QCOMPARE(request.Header("If-Range"), etag);
        }
        QCOMPARE(FileMd5(local), Md5(m_medium));
        QCOMPARE(outcome.WrittenSum(), qint64(m_medium.size()));
        QVERIFY(outcome.ReceivedSum() >= 0);
        QVERIFY2(LogCollector::Count(logText) >= 1, qPrintable(logText));
        // However many answers it took, a plain download says once that it
        // was not encrypted.
        QCOMPARE(LogCollector::Count(QStringLiteral("onReply: ")), https ? 0 : 1);
        if (!https) {
            // A start from outside is a new download, which says it again.
            Observe(downloader, again);
            QVERIFY(RunToEnd(downloader, again));
            QCOMPARE(again.downloaded, 1);
            QCOMPARE(LogCollector::Count(QStringLiteral("onReply: ")), 2);
        }
        // True only for stall rows: they must add at least one time-out, and the other rows must
        // add none.
        QCOMPARE(NetworkManager::GetNumTimeouts() > timeoutsBefore, stalls);
        downloader.Cleanup();
    }

    // The 32-bit Content-Range start could not resume past 2 GiB. Both files
    // are sparse: only the last 1000 bytes travel.
    void resumePastTwoGiB()
    {
        // 2^31 = 2147483648, one past the largest signed 32-bit value, so the Range start cannot
        // fit a signed 32-bit field.
        const qint64 offset = qint64(1) << 31;
        const QByteArray tail = RandomBytes(1000, 3);
        QFile source(m_www + QStringLiteral("/huge.bin"));
        QVERIFY(source.open(QIODevice::WriteOnly));
        // resize leaves a sparse run of zeros, and writing the tail at the offset makes a source
        // of offset + 1000 bytes.
        QVERIFY(source.resize(offset));
        QVERIFY(source.seek(offset));
        QCOMPARE(source.write(tail), qint64(tail.size()));
        QVERIFY(source.flush());
        QVERIFY(source.setFileTime(m_mtime, QFileDevice::FileModificationTime));
        source.close();
        const QString local = NewLocalPath();
        const QUrl url = m_nginx.HttpUrl(QStringLiteral("huge.bin"));
        // The partial file starts empty; the resize below grows it to 2 GiB of zeros, which equals
        // the source's prefix.
        QVERIFY(PlacePartial(local, QByteArray(), url, FaultServer::HttpDate(m_mtime)));
        QFile localFile(local);
        // The QFile is not open, so resize works on the file by its name.
        QVERIFY(localFile.resize(offset));

        QByteArray ticket;
        FileDownloader downloader(&m_networkManager, ticket, url, local);
        // The expected size is the full 2147484648 bytes, so any size mismatch would be logged and
        // fail the check below.
        downloader.SetSizeToDownload(offset + tail.size());
        Outcome outcome;
        Observe(downloader, outcome);
        QVERIFY(RunToEnd(downloader, outcome));
        // The source is removed before the checks, so a failing QCOMPARE, which returns early,
        // does not leave a 2 GiB file in the web root.
        QFile::remove(m_www + QStringLiteral("/huge.bin"));

        QCOMPARE(outcome.downloaded, 1);
        QCOMPARE(LogCollector::Count(QStringLiteral("Partial download supported for ") + url.toString()), 1);
        QCOMPARE(LogCollector::Count(QStringLiteral("No Partial download supported")), 0);
        // The resumed 2 GiB is reported as the first bytesWritten step, as one delta.
        QCOMPARE(outcome.written.first(), offset);
        QCOMPARE(outcome.WrittenSum(), offset + tail.size());
        QCOMPARE(QFileInfo(local).size(), offset + tail.size());
        QVERIFY(localFile.open(QIODevice::ReadOnly));
        QVERIFY(localFile.seek(offset));
        QCOMPARE(localFile.readAll(), tail);
        QCOMPARE(LogCollector::Count(QStringLiteral("Wrong downloaded size")), 0);
        downloader.Cleanup();
    }

    // With an expected size, an answer with more bytes fails at once (no
    // retry would bring other bytes) and leaves nothing to resume; a known
    // length fails it before any byte is written. Without a size, or once a
    // too long partial file is dropped, downloads go on as before.
    void sizeBound_data()
    {
        QTest::addColumn<QByteArray>("localContent"); // null: no local file
        QTest::addColumn<int>("fault");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("writesNothing");

        const QByteArray head = RandomBytes(64 * 1024, 4).left(1000);
        // The file is 64 KiB. An expected size of 1 KiB is exceeded by the Content-Length alone,
        // before any byte arrives.
        QTest::newRow("Content-Length above the size")
            << QByteArray() << int(FaultServer::Serve) << qint64(1024) << true << true;
        // With 1000 local bytes the answer is a 206 whose Content-Range states a 64 KiB total,
        // which is above 2048.
        QTest::newRow("Content-Range above the size")
            << head << int(FaultServer::Serve) << qint64(2048) << true << true;
        // A body without a length is counted as it comes.
        QTest::newRow("endless body")
            << QByteArray() << int(FaultServer::EndlessBody) << qint64(1024 * 1024) << true << false;
        // An expected size of 0 sets no bound, so the 64 KiB download succeeds.
        QTest::newRow("no size set") << QByteArray() << int(FaultServer::Serve) << qint64(0) << false
                                     << false;
        // The local file is the full 64 KiB plus four bytes. Being longer than expected, it is
        // dropped, and the only request carries no Range.
        QTest::newRow("local file longer than the size")
            << RandomBytes(64 * 1024, 5) + "more" << int(FaultServer::Serve) << qint64(64 * 1024) << false
            << false;
    }
    void sizeBound()
    {
        QFETCH(QByteArray, localContent);
        QFETCH(int, fault);
        QFETCH(qint64, expected);
        QFETCH(bool, fails);
        QFETCH(bool, writesNothing);

        const QByteArray content = RandomBytes(64 * 1024, 4);
        FaultServer server;
        server.SetFile("/f.bin", content, m_mtime);
        // An endless body is cut off after 64 MiB, so a downloader that does
        // not stop fails the test instead of filling the disk.
        server.SetDefaultAnswer({FaultServer::Fault(fault), 64 * 1024 * 1024, false});
        // Each request gets the row's fault as its default answer.
        QVERIFY(server.Start());
        const QString local = NewLocalPath();
        if (!localContent.isNull())
            QVERIFY(PlacePartial(local, localContent, server.Url("/f.bin"), FaultServer::HttpDate(m_mtime)));

        QByteArray ticket;
        FileDownloader downloader(&m_networkManager, ticket, server.Url("/f.bin"), local);
        downloader.SetSizeToDownload(expected);
        Outcome outcome;
        Observe(downloader, outcome);
        QVERIFY(RunToEnd(downloader, outcome));

        // Exactly one end and one request in every row, since an oversize answer is not retried.
        QCOMPARE(outcome.Ends(), 1);
        QCOMPARE(server.Requests().size(), 1);
        if (writesNothing)
            QCOMPARE(outcome.written, QList<qint64>());
        if (fails) {
            QCOMPARE(outcome.sslErrors, 1);
            const QString text =
                QStringLiteral("%1 download failed due to more data than the expected %2 bytes")
                    .arg(local)
                    .arg(expected);
            QCOMPARE(outcome.sslErrorText, text);
            QCOMPARE(LogCollector::Count(text), 1);
            // Whatever was reported is taken back, and nothing is left to resume.
            QCOMPARE(outcome.WrittenSum(), qint64(0));
            QVERIFY(!QFile::exists(local));
            QVERIFY(!QFile::exists(FileDownloader::ResumeValidatorPath(local)));
        } else {
            QCOMPARE(outcome.downloaded, 1);
            QCOMPARE(TestUtils::ReadFile(local), content);
            QCOMPARE(outcome.WrittenSum(), qint64(content.size()));
            // No row resumes: either there was no local file, or the over-long one was discarded.
            QCOMPARE(server.Requests().first().Header("Range"), QByteArray());
        }
        downloader.Cleanup();
    }

    // A retry after a stall resumes only if the file on the server is still
    // the one the partial bytes came from: If-Range carries the first
    // answer's strong ETag, else its Last-Modified; without either the
    // retry starts from the first byte.
    void resumeOnlyTheSameFile_data()
    {
        QTest::addColumn<QByteArray>("etag");
        QTest::addColumn<bool>("lastModified");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<QString>("ifRange"); // "date": the first answer's Last-Modified

        // A strong ETag is sent as If-Range whether or not the file changes.
        QTest::newRow("strong ETag, unchanged") << QByteArray("\"a1\"") << true << false << "\"a1\"";
        QTest::newRow("strong ETag, changed") << QByteArray("\"a1\"") << true << true << "\"a1\"";
        // A weak ETag cannot validate a range request, so the first answer's Last-Modified date is
        // sent instead.
        QTest::newRow("weak ETag, changed") << QByteArray("W/\"a1\"") << true << true << "date";
        QTest::newRow("date only, changed") << QByteArray() << true << true << "date";
        // With neither validator, the retry carries neither If-Range nor Range and fetches the
        // file from its first byte.
        QTest::newRow("no validator") << QByteArray() << false << false << QString();
    }
    void resumeOnlyTheSameFile()
    {
        QFETCH(QByteArray, etag);
        QFETCH(bool, lastModified);
        QFETCH(bool, changes);
        QFETCH(QString, ifRange);

        // Same size, other bytes: what a splice would not notice.
        const QByteArray first = RandomBytes(1024 * 1024, 6);
        const QByteArray second = RandomBytes(1024 * 1024, 7);
        const QDateTime firstTime = m_mtime;
        const QDateTime secondTime = m_mtime.addSecs(60);
        FaultServer server;
        // The date-only and no-validator rows pass a null ETag; only the no-validator row also
        // withholds the modification time.
        server.SetFile("/f.bin", first, lastModified ? firstTime : QDateTime(), etag);
        // The first answer stalls after a third of the 1 MiB body, 349525 bytes, which forces a
        // retry.
        server.QueueAnswer(FaultServer::Stall, first.size() / 3);
        // Index 1 is the retry. There the file is replaced with other bytes of the same size, a
        // date 60 s later and, if there was an ETag, a new one, before the retry is answered.
        connect(&server, &FaultServer::requestReceived, &server, [&](int index) {
            if (index == 1 && changes)
                server.SetFile("/f.bin", second, secondTime, etag.isEmpty() ? etag : etag + "2");
        });
        QVERIFY(server.Start());
        FileDownloader::SetInactivityTimeout(300);

        const QString local = NewLocalPath();
        QByteArray ticket;
        FileDownloader downloader(&m_networkManager, ticket, server.Url("/f.bin"), local);
        downloader.SetSizeToDownload(first.size());
        Outcome outcome;
        Observe(downloader, outcome);
        QVERIFY(RunToEnd(downloader, outcome));

        QCOMPARE(outcome.downloaded, 1);
        QCOMPARE(server.Requests().size(), 2);
        const FaultServer::Request& retry = server.Requests().at(1);
        // Translates the "date" marker into the first answer's Last-Modified in HTTP date form.
        const QByteArray expectedIfRange =
            ifRange == QLatin1String("date") ? FaultServer::HttpDate(firstTime) : ifRange.toLatin1();
        QCOMPARE(retry.Header("If-Range"), expectedIfRange);
        // Range is sent exactly when If-Range is.
        QCOMPARE(retry.Header("Range").isEmpty(), ifRange.isEmpty());
        // A changed file must arrive whole from the server, while an unchanged one is resumed and
        // spliced onto the partial bytes.
        QCOMPARE(TestUtils::ReadFile(local), changes ? second : first);
        // Both versions are 1 MiB, so the net written sum is that size either way.
        QCOMPARE(outcome.WrittenSum(), qint64(first.size()));
        QVERIFY(!QFile::exists(FileDownloader::ResumeValidatorPath(local)));
        downloader.Cleanup();
    }

    // The validator outlives the downloader: a later one for the same local
    // file (a Retry, a restart) resumes from a real nginx only while the
    // file there is unchanged, and fetches it whole once it changed.
    void resumeInALaterDownloader_data()
    {
        QTest::addColumn<bool>("changes");
        QTest::newRow("unchanged") << false;
        QTest::newRow("changed on the server") << true;
    }
    void resumeInALaterDownloader()
    {
        QFETCH(bool, changes);
        const QByteArray first = RandomBytes(3 * 1024 * 1024, 8);
        const QByteArray second = RandomBytes(3 * 1024 * 1024, 9);
        // The row's bool makes the name end in 0 or 1, giving each row its own source file.
        const QString name = QStringLiteral("data/changing-%1.bin").arg(changes);
        const QString source = m_www + QLatin1Char('/') + name;
        // Writes the content, then sets the modification time nginx will send as Last-Modified. A
        // failed QVERIFY here returns only from the lambda, though the test is still marked
        // failed.
        const auto publish = [&](const QByteArray& content, const QDateTime& time) {
            QVERIFY(TestUtils::WriteFile(source, content));
            QFile file(source);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
        };
        publish(first, m_mtime);
        const QUrl url = m_nginx.HttpUrl(name);
        const QString local = NewLocalPath();

        // The first downloader stops after its first chunk.
        QByteArray ticket;
        {
            FileDownloader downloader(&m_networkManager, ticket, url, local);
            Outcome outcome;
            Observe(downloader, outcome);
            bool stopped = false;
            // Cleanup runs at the first non-empty chunk and stops the downloader part-way, leaving
            // the partial file and its validator on disk.
            connect(&downloader, &FileDownloader::bytesWritten, &downloader, [&](qint64 bytes, qint64) {
                if (bytes > 0 && !stopped) {
                    stopped = true;
                    downloader.Cleanup();
                }
            });
            downloader.Start();
            QTRY_VERIFY(stopped);
            QCOMPARE(outcome.Ends(), 0);
        }
        QVERIFY(QFile::exists(FileDownloader::ResumeValidatorPath(local)));
        // A prefix of the first answer, whatever the chunk was.
        QFile partial(local);
        QVERIFY(partial.resize(1000));
        // One hour later, so nginx's Last-Modified no longer matches the stored validator.
        if (changes)
            publish(second, m_mtime.addSecs(3600));

        // The later downloader gets the same URL and local path; only the validator file on disk
        // links it to the first one.
        FileDownloader later(&m_networkManager, ticket, url, local);
        later.SetSizeToDownload(first.size());
        Outcome outcome;
        Observe(later, outcome);
        QVERIFY(RunToEnd(later, outcome));
        QCOMPARE(outcome.downloaded, 1);
        QCOMPARE(FileMd5(local), Md5(changes ? second : first));
        // Both contents are 3 MiB, so the net written sum is that size whether the file was
        // resumed or fetched whole.
        QCOMPARE(outcome.WrittenSum(), qint64(first.size()));
        QCOMPARE(LogCollector::Count(QStringLiteral("Partial download supported for ") + url.toString()),
                 changes ? 0 : 1);
        QCOMPARE(LogCollector::Count(QStringLiteral("No Partial download supported")), changes ? 1 : 0);
        QVERIFY(!QFile::exists(FileDownloader::ResumeValidatorPath(local)));
        later.Cleanup();
    }

    // Certificate pinning: a refused certificate ends in sslError after the
    // retries, and nothing reaches the file or is reported as downloaded.
    void certificates_data()
    {
        QTest::addColumn<QString>("serverCertificate");
        QTest::addColumn<QString>("organization");
        QTest::addColumn<QStringList>("digests");
        QTest::addColumn<QString>("logText");

        // The server presents m_other, which is trusted and carries the same organisation, while
        // the pin names m_good, so only the digest differs.
        QTest::newRow("unexpected certificate")
            << "other"
            << "Quillmark GmbH" << QStringList{QStringLiteral("good")}
            << QStringLiteral("FileDownloader::onReply: SSL digest mismatch, is {presented} but should be "
                              "({digests}) for {url}");
        // An empty pin list; the two organisation entries alone make the organisation check fail.
        QTest::newRow("two organisation entries")
            << "twoOrgs"
            << "Quillmark GmbH" << QStringList()
            << QStringLiteral("FileDownloader::onReply: SSL Organization mismatch, {url}, {local}");
        // The pin matches, but the organisation asked for differs; the refusal logs the presented
        // certificate's details.
        QTest::newRow("other organisation")
            << "good"
            << "Quillmark AG" << QStringList{QStringLiteral("good")}
            << QStringLiteral("LogCertificateInfos: CommonName: 127.0.0.1 "
                              "Organization Quillmark GmbH Fingerprint: {presented}");
        // Chain validation fails during the handshake, before any HTTP request is sent.
        QTest::newRow("untrusted certificate") << "untrusted"
                                               << "Quillmark GmbH" << QStringList()
                                               << QStringLiteral("FileDownloader::onSslErrors: SSL errors: ");
    }
    void certificates()
    {
        QFETCH(QString, serverCertificate);
        QFETCH(QString, organization);
        QFETCH(QStringList, digests);
        QFETCH(QString, logText);

        FaultServer server;
        server.SetFile("/f.bin", m_small);
        const TestCertificate& presented = Certificate(serverCertificate);
        QVERIFY(server.StartEncrypted(presented));
        // Row names become digests here; for example, "good" becomes m_good's SHA-256.
        for (QString& digest : digests)
            digest = Certificate(digest).Sha256();

        const QString local = NewLocalPath();
        const QUrl url = server.Url("/f.bin");
        QByteArray ticket;
        FileDownloader downloader(&m_networkManager, ticket, url, local);
        downloader.SetSSLPeerCertificateValidation(organization, digests);
        Outcome outcome;
        Observe(downloader, outcome);
        const int boxesBefore = m_boxes.Shown().size();
        QVERIFY(RunToEnd(downloader, outcome));

        QCOMPARE(outcome.downloaded, 0);
        QCOMPARE(outcome.errors, 0);
        QCOMPARE(outcome.sslErrors, 1);
        // 20 retries after the first attempt, 21 attempts in all.
        QCOMPARE(downloader.GetRetriesDone(), 20);
        QCOMPARE(LogCollector::Count(QStringLiteral(" retrying download!")), 20);
        QCOMPARE(outcome.WrittenSum(), qint64(0));
        QCOMPARE(QFileInfo(local).size(), qint64(0));
        QVERIFY(!downloader.IsSslPeerCertificateOk() || serverCertificate == QLatin1String("untrusted"));

        const QString expectedLog =
            Expand(logText, {{QStringLiteral("presented"), presented.Sha256()},
                             {QStringLiteral("digests"), digests.join(QStringLiteral(", "))},
                             {QStringLiteral("url"), url.toString()},
                             {QStringLiteral("local"), local}});
        QVERIFY2(LogCollector::Count(expectedLog) >= 1, qPrintable(expectedLog));

        if (serverCertificate == QLatin1String("untrusted")) {
            // The handshake never completes, so the server records no request. One critical box
            // titled Error shows the same text that sslError carried.
            QCOMPARE(server.Requests().size(), 0);
            QCOMPARE(m_boxes.Shown().size(), boxesBefore + 1);
            const MessageBoxes::Message& box = m_boxes.Shown().last();
            QCOMPARE(box.title, QStringLiteral("Error"));
            QCOMPARE(box.text, QStringLiteral("SSL errors: ") + outcome.sslErrorText);
            QCOMPARE(box.acceptText, QStringLiteral("OK"));
            QCOMPARE(box.icon, MessageBoxes::Critical);
            QVERIFY(outcome.sslErrorText.endsWith(QLatin1Char(' ')));
            QCOMPARE(LogCollector::Count(QStringLiteral("FileDownloader::onSslErrors: SSL errors: ") +
                                         outcome.sslErrorText),
                     1);
        } else {
            // 21 requests: the handshake succeeds, and the certificate is refused when the answer
            // is checked on each of the 21 attempts.
            QCOMPARE(server.Requests().size(), 21);
            QCOMPARE(m_boxes.Shown().size(), boxesBefore);
            QCOMPARE(outcome.sslErrorText, local + QStringLiteral(" download failed due to ssl error"));
            QCOMPARE(LogCollector::Count(outcome.sslErrorText), 1);
        }
        downloader.Cleanup();
    }

    // A certificate no authority signed is taken only when the row pins
    // exactly it; a pin of another certificate leaves it refused.
    void pinnedCertificateNeedsNoAuthority_data()
    {
        QTest::addColumn<QString>("pinned");
        QTest::addColumn<bool>("accepted");
        // The server presents m_untrusted in both rows; only a pin of that exact certificate lets
        // it through.
        QTest::newRow("pinned") << "untrusted" << true;
        QTest::newRow("another one pinned") << "good" << false;
    }
    void pinnedCertificateNeedsNoAuthority()
    {
        QFETCH(QString, pinned);
        QFETCH(bool, accepted);
        FaultServer server;
        server.SetFile("/f.bin", m_small);
        QVERIFY(server.StartEncrypted(m_untrusted));
        const QString local = NewLocalPath();
        QByteArray ticket;
        FileDownloader downloader(&m_networkManager, ticket, server.Url("/f.bin"), local);
        downloader.SetSSLPeerCertificateValidation(QStringLiteral("Quillmark GmbH"),
                                                   {Certificate(pinned).Sha256()});
        Outcome outcome;
        Observe(downloader, outcome);
        QVERIFY(RunToEnd(downloader, outcome));
        QCOMPARE(outcome.downloaded, accepted ? 1 : 0);
        QCOMPARE(outcome.sslErrors, accepted ? 0 : 1);
        // The acceptance of a pinned certificate without an authority is logged once, and only in
        // the accepted row.
        QCOMPARE(LogCollector::Count(QStringLiteral("Accepting the pinned certificate")), accepted ? 1 : 0);
        if (accepted) {
            QVERIFY(downloader.IsSslPeerCertificateOk());
            QCOMPARE(TestUtils::ReadFile(local), m_small);
        }
        downloader.Cleanup();
    }

    // An empty digest list accepts any certificate the system trusts.
    void emptyDigestListAcceptsAnyCertificate()
    {
        FaultServer server;
        server.SetFile("/f.bin", m_small);
        QVERIFY(server.StartEncrypted(m_other));
        const QString local = NewLocalPath();
        QByteArray ticket;
        FileDownloader downloader(&m_networkManager, ticket, server.Url("/f.bin"), local);
        // An empty pin list with the organisation that m_other carries; since m_other is trusted,
        // it is accepted.
        downloader.SetSSLPeerCertificateValidation(QStringLiteral("Quillmark GmbH"), {});
        Outcome outcome;
        Observe(downloader, outcome);
        QVERIFY(RunToEnd(downloader, outcome));
        QCOMPARE(outcome.downloaded, 1);
        QVERIFY(downloader.IsSslPeerCertificateOk());
        QCOMPARE(FileMd5(local), Md5(m_small));
        downloader.Cleanup();
    }

    // Failures that last: the 21st attempt reports, the 20 before restart.
    void lastingFailures_data()
    {
        QTest::addColumn<FaultServer::Answer>("answer");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("logText");
        // Each row's answer is the default for every request, so every attempt fails the same way.
        QTest::newRow("server error")
            << FaultServer::Answer{FaultServer::Status, 503, false} << "error"
            << "FileDownloader::onError NetworkError {error}(ServiceUnavailableError) on file {url}";
        // A redirect is not followed; it must not pass for a finished download.
        QTest::newRow("redirect")
            << FaultServer::Answer{FaultServer::Redirect, -1, false} << "error"
            << "FileDownloader::onError NetworkError {error}(ProtocolUnknownError) on file {url}";
        // A stall before any byte; every attempt runs into the short inactivity time-out.
        QTest::newRow("stall") << FaultServer::Answer{FaultServer::Stall, -1, false} << "error"
                               << "{url} download failed due to timeout";
        // A 416 on every try while a partial file exists; the end is reported through sslError as
        // an internal error.
        QTest::newRow("range refused")
            << FaultServer::Answer{FaultServer::RangeNotSatisfiable, -1, false} << "sslError"
            << "{local} download failed due to internal error";
    }
    void lastingFailures()
    {
        QFETCH(FaultServer::Answer, answer);
        QFETCH(QString, signal);
        QFETCH(QString, logText);

        FaultServer server;
        server.SetFile("/f.bin", m_small, m_mtime);
        server.SetDefaultAnswer(answer);
        QVERIFY(server.Start());
        // 100 ms, so 21 stalls take only a couple of seconds.
        FileDownloader::SetInactivityTimeout(100);

        const QString local = NewLocalPath();
        QVERIFY(
            PlacePartial(local, m_small.left(1000), server.Url("/f.bin"), FaultServer::HttpDate(m_mtime)));
        QByteArray ticket;
        FileDownloader downloader(&m_networkManager, ticket, server.Url("/f.bin"), local);
        Outcome outcome;
        Observe(downloader, outcome);
        QVERIFY(RunToEnd(downloader, outcome));

        // 21 requests, the first attempt plus 20 retries, before the failure is reported.
        QCOMPARE(server.Requests().size(), 21);
        QCOMPARE(downloader.GetRetriesDone(), 20);
        QCOMPARE(outcome.downloaded, 0);
        QCOMPARE(outcome.errors, signal == QLatin1String("error") ? 1 : 0);
        QCOMPARE(outcome.sslErrors, signal == QLatin1String("sslError") ? 1 : 0);
        QCOMPARE(outcome.WrittenSum(), qint64(0));
        QCOMPARE(outcome.ReceivedSum(), qint64(0));

        const QString url = server.Url("/f.bin").toString();
        // {error} becomes the errorString of the reply carried by the error signal.
        const QString expectedLog = Expand(logText, {{QStringLiteral("error"), outcome.replyErrorString},
                                                     {QStringLiteral("url"), url},
                                                     {QStringLiteral("local"), local}});
        QCOMPARE(LogCollector::Count(expectedLog), 1);
        // The redirect is not followed, and the 1000 partial bytes stay untouched.
        if (answer.fault == FaultServer::Redirect)
            QCOMPARE(TestUtils::ReadFile(local), m_small.left(1000));
        if (answer.fault == FaultServer::Status) {
            QCOMPARE(outcome.replyError, QNetworkReply::ServiceUnavailableError);
            // The headers of the failing answer are logged once, not on every attempt.
            QCOMPARE(LogCollector::Count(QStringLiteral("FileDownloader::LogHeaderList: ")), 1);
            // The error pages never went into the file.
            QCOMPARE(TestUtils::ReadFile(local), m_small.left(1000));
        }
        // Each of the 21 stalls logs its own time-out line.
        if (answer.fault == FaultServer::Stall)
            QCOMPARE(LogCollector::Count(QStringLiteral(" run into timeout")), 21);
        if (answer.fault == FaultServer::RangeNotSatisfiable)
            QCOMPARE(outcome.sslErrorText, expectedLog);
        downloader.Cleanup();
    }

    // Answers that the same request at once would only get again end the
    // download after one request, without a retry; the partial file stays
    // for a later download. A restart from outside asks once more.
    void refusalsEndAtOnce_data()
    {
        QTest::addColumn<FaultServer::Answer>("answer");
        QTest::addColumn<QNetworkReply::NetworkError>("expectedError");
        using A = FaultServer::Answer;
        QTest::newRow("401 authentication required")
            << A{FaultServer::Status, 401, false} << QNetworkReply::AuthenticationRequiredError;
        QTest::newRow("403 forbidden")
            << A{FaultServer::Status, 403, false} << QNetworkReply::ContentAccessDenied;
        QTest::newRow("404 not found")
            << A{FaultServer::NotFound, 0, false} << QNetworkReply::ContentNotFoundError;
        QTest::newRow("404 without body")
            << A{FaultServer::NotFound, 0, true} << QNetworkReply::ContentNotFoundError;
        QTest::newRow("410 gone") << A{FaultServer::Status, 410, false} << QNetworkReply::ContentGoneError;
    }
    void refusalsEndAtOnce()
    {
        QFETCH(FaultServer::Answer, answer);
        QFETCH(QNetworkReply::NetworkError, expectedError);

        FaultServer server;
        server.SetFile("/f.bin", m_small, m_mtime);
        server.SetDefaultAnswer(answer);
        QVERIFY(server.Start());
        const QString local = NewLocalPath();
        QVERIFY(
            PlacePartial(local, m_small.left(1000), server.Url("/f.bin"), FaultServer::HttpDate(m_mtime)));

        QByteArray ticket;
        FileDownloader downloader(&m_networkManager, ticket, server.Url("/f.bin"), local);
        Outcome outcome;
        Observe(downloader, outcome);
        QVERIFY(RunToEnd(downloader, outcome));

        // One request and no retry, since repeating the same request would get the same refusal.
        QCOMPARE(server.Requests().size(), 1);
        QCOMPARE(downloader.GetRetriesDone(), 0);
        QCOMPARE(outcome.errors, 1);
        QCOMPARE(outcome.Ends(), 1);
        QCOMPARE(outcome.replyError, expectedError);
        QCOMPARE(outcome.WrittenSum(), qint64(0));
        QCOMPARE(LogCollector::Count(QStringLiteral(" retrying download!")), 0);
        QCOMPARE(LogCollector::Count(QStringLiteral("FileDownloader::onError NetworkError ")), 1);
        // The 1000 partial bytes stay in place for a later download.
        QCOMPARE(TestUtils::ReadFile(local), m_small.left(1000));

        // A second run on the same downloader sends one more request and fails the same way.
        Outcome again;
        Observe(downloader, again);
        QVERIFY(RunToEnd(downloader, again));
        QCOMPARE(server.Requests().size(), 2);
        QCOMPARE(again.errors, 1);
        downloader.Cleanup();
    }

    // Cleanup takes back everything the running attempt reported.
    void cleanupTakesBackProgress()
    {
        FaultServer server;
        server.SetFile("/f.bin", m_medium);
        // The body stops at 1.5 MiB, so the downloader is in the middle of the body when Cleanup
        // runs.
        server.QueueAnswer(FaultServer::Stall, m_medium.size() / 2);
        QVERIFY(server.Start());
        const QString local = NewLocalPath();
        QByteArray ticket;
        FileDownloader downloader(&m_networkManager, ticket, server.Url("/f.bin"), local);
        Outcome outcome;
        Observe(downloader, outcome);
        downloader.Start();
        QVERIFY(downloader.IsStarted());
        QTRY_VERIFY(outcome.WrittenSum() > 0);
        // Waits until every byte before the stall has been reported.
        QTRY_COMPARE(outcome.WrittenSum(), qint64(m_medium.size() / 2));
        downloader.Cleanup();
        QVERIFY(!downloader.IsStarted());
        // After Cleanup the download counts as paused, not started, and no end signal was sent.
        QVERIFY(downloader.IsDownloadPaused());
        QCOMPARE(outcome.WrittenSum(), qint64(0));
        QCOMPARE(outcome.ReceivedSum(), qint64(0));
        QCOMPARE(outcome.Ends(), 0);
    }

    void expectedSize_data()
    {
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("logged");
        // 0 means the size is unknown, so nothing is logged.
        QTest::newRow("unknown") << qint64(0) << false;
        QTest::newRow("right") << qint64(300 * 1024) << false;
        // One byte more than 307200: the mismatch is logged once, but the download still succeeds.
        QTest::newRow("wrong") << qint64(300 * 1024 + 1) << true;
    }
    void expectedSize()
    {
        QFETCH(qint64, expected);
        QFETCH(bool, logged);
        const QString local = NewLocalPath();
        QByteArray ticket;
        FileDownloader downloader(&m_networkManager, ticket,
                                  m_nginx.HttpUrl(QStringLiteral("data/small.bin")), local);
        downloader.SetSizeToDownload(expected);
        Outcome outcome;
        Observe(downloader, outcome);
        QVERIFY(RunToEnd(downloader, outcome));
        QCOMPARE(outcome.downloaded, 1);
        const QString line = QStringLiteral("Wrong downloaded size of file %1, should be %2, but is %3")
                                 .arg(local)
                                 .arg(expected)
                                 .arg(m_small.size());
        QCOMPARE(LogCollector::Count(line), logged ? 1 : 0);
        QCOMPARE(LogCollector::Count(QStringLiteral("Wrong downloaded size")), logged ? 1 : 0);
        downloader.Cleanup();
    }

    void localFileCannotBeOpened()
    {
        // The local file's folder would have to be made below a plain file.
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        QVERIFY(TestUtils::WriteFile(blocker, "x"));
        const QString local = blocker + QStringLiteral("/file.bin");
        QByteArray ticket;
        const QUrl url = m_nginx.HttpUrl(QStringLiteral("data/small.bin"));
        FileDownloader downloader(&m_networkManager, ticket, url, local);
        Outcome outcome;
        Observe(downloader, outcome);
        downloader.Start();
        // Reported inside Start() with a null reply, since no request was made.
        QCOMPARE(outcome.errors, 1);
        QVERIFY(outcome.errorReplyNull);
        QVERIFY(!downloader.IsStarted());
        QCOMPARE(LogCollector::Count(QStringLiteral("FileDownloader::Could not open local file: ") +
                                     url.toString() + QStringLiteral(" >> ") + local),
                 1);
    }

    void displayStrings_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("size");
        // Units switch at 1024: bytes below it, then kBytes, then MBytes from 1 MiB upward. For
        // example, 1536 / 1024 gives 1.5 kBytes.
        QTest::newRow("zero") << qint64(0) << "0.0 bytes/sec"
                              << "0.0 bytes";
        QTest::newRow("bytes") << qint64(100) << "100.0 bytes/sec"
                               << "100.0 bytes";
        QTest::newRow("below a kilobyte") << qint64(1023) << "1023.0 bytes/sec"
                                          << "1023.0 bytes";
        QTest::newRow("kilobytes") << qint64(1536) << "1.5 kBytes/s"
                                   << "1.5 kBytes";
        QTest::newRow("megabytes") << qint64(1048576) << "1.0 MBytes/s"
                                   << "1.0 MBytes";
        // 5 GiB is 5368709120 bytes, and 5368709120 / 1048576 gives 5120.0, because no unit above
        // MBytes is used.
        QTest::newRow("gigabytes in megabytes") << qint64(5) * 1073741824 << "5120.0 MBytes/s"
                                                << "5120.0 MBytes";
        // A negative speed is shown as 0.0 bytes/sec, while a negative size is printed as it is.
        QTest::newRow("negative") << qint64(-2048) << "0.0 bytes/sec"
                                  << "-2048.0 bytes";
    }
    void displayStrings()
    {
        QFETCH(qint64, value);
        QFETCH(QString, speed);
        QFETCH(QString, size);
        QCOMPARE(FileDownloader::GetDownloadSpeedString(value), speed);
        QCOMPARE(FileDownloader::GetDownloadSizeString(value), size);
    }
};

QTEST_GUILESS_MAIN(TestFileDownloader)
#include "tst_filedownloader.moc"
