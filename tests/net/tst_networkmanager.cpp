/*
 * Drives NetworkManager against local FaultServer instances, with a fake clock in m_now so that
 * time-out decay can be stepped without real waiting. The tests check several behaviours: how the
 * SSL and plain pools hand out access managers and shrink the rotation after time-outs, which
 * cached and pre-opened connections Reset and OpenConnections keep per origin, how stored
 * credentials answer challenges without leaking the password, how running downloads share one
 * read-buffer budget, and that the CDN info request always ends exactly once. initTestCase builds
 * one trusted and one untrusted certificate. init then restores the log, clock and static
 * overrides, because the CDN URL and inactivity time-out outlive any single manager.
 */
#include "FaultServer.h"
#include "LogCollector.h"
#include "TestCertificate.h"
#include "net/FileDownloader.h"
#include "net/NetworkManager.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Fetches a URL through the given manager and waits for the answer.
QByteArray Fetch(QNetworkAccessManager* manager, const QUrl& url,
                 QNetworkReply::NetworkError* error = nullptr)
{
    // The spy is attached straight after get(); replies signal only from the event loop, so
    // finished cannot be missed. A reply that is already finished skips the wait.
    QNetworkReply* reply = manager->get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    const QByteArray body = reply->readAll();
    if (error)
        *error = reply->isFinished() ? reply->error() : QNetworkReply::TimeoutError;
    // deleteLater rather than delete, because the reply may still be inside a signal emission of
    // its manager.
    reply->deleteLater();
    return body;
}

// Counts the pre-opened connections that have been set up (or failed) on
// every manager of a pool.
struct PreconnectCounter
{
    // Number of finished replies whose URL scheme begins with "preconnect-". These are the only
    // replies counted, so ordinary fetches through the same managers never move it.
    int done = 0;
    void Watch(QNetworkAccessManager* manager)
    {
        // The lambda captures this, so the counter must stay alive for as long as the watched
        // managers can emit finished.
        QObject::connect(manager, &QNetworkAccessManager::finished, [this](QNetworkReply* reply) {
            if (reply->url().scheme().startsWith(QLatin1String("preconnect-")))
                ++done;
        });
    }
};

} // namespace

class TestNetworkManager : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Trusted for the whole process in initTestCase; servers started with it complete their
    // handshakes.
    TestCertificate m_trusted;
    // Same CN as the trusted one but never trusted, so a handshake against it fails on the
    // certificate alone and not on the host name.
    TestCertificate m_untrusted;
    // Fake time in milliseconds that each manager reads through SetClock; tests move time forward
    // by adding to it, e.g. +21000 to pass the 20 s SSL window.
    qint64 m_now = 100000;

    // ssl and plain are the pool sizes; sslHandOut shows Setup(manager, 40, 1) giving 40 SSL
    // managers in use. The clock is installed first, so every later hand-out and time-out reads
    // m_now.
    void Setup(NetworkManager& manager, unsigned int ssl, unsigned int plain)
    {
        manager.SetClock([this] { return m_now; });
        manager.Setup(ssl, plain);
    }

private slots:
    void initTestCase()
    {
        // Captures log lines at Info level and above, so tests can count warnings, errors and the
        // user-name line.
        LogCollector::Install(QsLogging::InfoLevel);
        QVERIFY(m_dir.isValid());
        QString error;
        QVERIFY2(TestCertificate::Make(m_dir.path(), QStringLiteral("trusted"),
                                       QStringLiteral("/O=Quillmark GmbH/CN=127.0.0.1"), m_trusted, error),
                 qPrintable(error));
        QVERIFY2(TestCertificate::Make(m_dir.path(), QStringLiteral("untrusted"),
                                       QStringLiteral("/O=Somebody Else/CN=127.0.0.1"), m_untrusted, error),
                 qPrintable(error));
        // Only the first certificate is trusted; the cdnInfo row "untrusted certificate" depends
        // on the second one staying outside this set.
        TestCertificate::TrustInThisProcess({m_trusted.certificate});
    }

    void init()
    {
        LogCollector::Clear();
        // Each test starts from the same instant, so the decay windows measured in timeoutsDecay
        // do not depend on test order.
        m_now = 100000;
        // An empty string removes the override, so CdnInfoUrl falls back to the environment or the
        // built-in value, as configurationOverrides shows.
        NetworkManager::SetCdnInfoUrl(QString());
        FileDownloader::SetInactivityTimeout(0); // the default
    }

    // Hand-outs walk the pool in order; each time-out reported within the
    // last 20 s takes one manager from the end of the rotation.
    void sslHandOut_data()
    {
        // timeouts is how many NotifyOfTimeout calls are made; cycle is the rotation length
        // expected afterwards.
        QTest::addColumn<int>("timeouts");
        QTest::addColumn<int>("cycle");
        QTest::newRow("no time-out") << 0 << 40;
        QTest::newRow("three time-outs") << 3 << 37;
        // 45 time-outs would take more than all 40 managers, but the rotation never falls below
        // one, so cycle is 1.
        QTest::newRow("more time-outs than managers") << 45 << 1;
    }
    void sslHandOut()
    {
        QFETCH(int, timeouts);
        QFETCH(int, cycle);
        NetworkManager manager;
        Setup(manager, 40, 1);
        // Before any hand-out the whole pool is in use; reporting time-outs alone does not shrink
        // it.
        QCOMPARE(manager.GetNumSslManagersInUse(), 40u);
        for (int i = 0; i < timeouts; ++i)
            manager.NotifyOfTimeout();
        // The count is read through a static accessor, yet it starts from zero for this fresh
        // manager in every row.
        QCOMPARE(NetworkManager::GetNumTimeouts(), timeouts);
        QCOMPARE(manager.m_bTimeoutOccurred, timeouts > 0);

        // The first hand-out still comes from where the index stood.
        QCOMPARE(manager.GetSslNetworkManager(), manager.GetSslManagerAt(0));
        // The shrink takes effect with the hand-out: 40 managers minus 3 time-outs leaves 37.
        QCOMPARE(manager.GetNumSslManagersInUse(), static_cast<unsigned int>(cycle));
        // Two full passes: the first starts at index 1 because index 0 was handed out above, and
        // the second covers 0..cycle-1. Managers at cycle and beyond are therefore never handed
        // out.
        for (int round = 0; round < 2; ++round) {
            for (int i = (round == 0 ? 1 : 0); i < cycle; ++i)
                QCOMPARE(manager.GetSslNetworkManager(), manager.GetSslManagerAt(i));
        }
        // After the two passes the rotation wraps back to index 0, not on to index cycle.
        QCOMPARE(manager.GetSslNetworkManager(), manager.GetSslManagerAt(0));
    }

    void timeoutsDecay()
    {
        NetworkManager manager;
        Setup(manager, 40, 2);
        for (int i = 0; i < 3; ++i)
            manager.NotifyOfTimeout();

        // Within 20 s nothing decays.
        m_now += 20000;
        manager.GetSslNetworkManager();
        QCOMPARE(NetworkManager::GetNumTimeouts(), 3);
        QCOMPARE(manager.GetNumSslManagersInUse(), 37u);

        // Past 20 s every hand-out gives one manager back, down to none taken.
        m_now += 1000;
        // Once past 20 s the count drops by only one per hand-out, not all at once: 3 becomes 2,
        // 1, 0 and stays at 0. The pool in use grows back to 38, 39 and then 40.
        for (int expected : {2, 1, 0, 0}) {
            manager.GetSslNetworkManager();
            QCOMPARE(NetworkManager::GetNumTimeouts(), expected);
            QCOMPARE(manager.GetNumSslManagersInUse(), 40u - static_cast<unsigned int>(expected));
        }

        // The plain pool halves the count once 10 s have passed.
        for (int i = 0; i < 7; ++i)
            manager.NotifyOfTimeout();
        // Exactly 10 s later: the first plain hand-out still sees all 7 time-outs and returns
        // index 0.
        m_now += 10000;
        QCOMPARE(manager.GetNonSslNetworkManager(), manager.GetNonSslManagerAt(0));
        QCOMPARE(NetworkManager::GetNumTimeouts(), 7);
        // Too many time-outs for two plain managers: the rotation stays on the first.
        QCOMPARE(manager.GetNonSslNetworkManager(), manager.GetNonSslManagerAt(0));
        // Now 10001 ms have passed. From here every plain hand-out halves the count with integer
        // division, 7 → 3 → 1 → 0, without the clock moving again.
        m_now += 1;
        QCOMPARE(manager.GetNonSslNetworkManager(), manager.GetNonSslManagerAt(0));
        QCOMPARE(NetworkManager::GetNumTimeouts(), 3);
        manager.GetNonSslNetworkManager();
        QCOMPARE(NetworkManager::GetNumTimeouts(), 1);
        // This hand-out brings the count to 0 yet still comes from index 0; the next one reaches
        // index 1, and the one after wraps back.
        QCOMPARE(manager.GetNonSslNetworkManager(), manager.GetNonSslManagerAt(0));
        QCOMPARE(NetworkManager::GetNumTimeouts(), 0);
        QCOMPARE(manager.GetNonSslNetworkManager(), manager.GetNonSslManagerAt(1));
        QCOMPARE(manager.GetNonSslNetworkManager(), manager.GetNonSslManagerAt(0));

        // Clears only the flag; the count of time-outs is left as it is.
        manager.ResetTimeoutFlag();
        QVERIFY(!manager.m_bTimeoutOccurred);
    }

    // Reset(true) drops only the encrypted pool's cached connections,
    // Reset(false) both; OpenConnections pre-opens one per manager.
    void resetAndOpenConnections()
    {
        FaultServer plain;
        // With keep-alive the server keeps its connection open, so ConnectionCount shows whether
        // an access manager reused a cached connection or opened a new one.
        plain.SetKeepAlive(true);
        plain.SetFile("/f", "plain");
        QVERIFY(plain.Start());
        FaultServer encrypted;
        encrypted.SetKeepAlive(true);
        encrypted.SetFile("/f", "encrypted");
        QVERIFY(encrypted.StartEncrypted(m_trusted));

        NetworkManager manager;
        Setup(manager, 2, 1);
        QNetworkAccessManager* ssl = manager.GetSslManagerAt(0);
        QNetworkAccessManager* nonSsl = manager.GetNonSslManagerAt(0);

        QCOMPARE(Fetch(nonSsl, plain.Url("/f")), QByteArray("plain"));
        QCOMPARE(Fetch(ssl, encrypted.Url("/f")), QByteArray("encrypted"));
        QCOMPARE(Fetch(nonSsl, plain.Url("/f")), QByteArray("plain"));
        QCOMPARE(Fetch(ssl, encrypted.Url("/f")), QByteArray("encrypted"));
        // Four fetches, but one connection per server, because each access manager reused its
        // cached connection.
        QCOMPARE(plain.ConnectionCount(), 1);
        QCOMPARE(encrypted.ConnectionCount(), 1);

        // The time-out sets the flag, so the check after Reset(true) shows that Reset clears it.
        manager.NotifyOfTimeout();
        manager.Reset(true);
        QVERIFY(!manager.m_bTimeoutOccurred);
        Fetch(nonSsl, plain.Url("/f"));
        Fetch(ssl, encrypted.Url("/f"));
        // The plain connection survived Reset(true), while the encrypted pool had to connect anew:
        // 1 and 2.
        QCOMPARE(plain.ConnectionCount(), 1);
        QCOMPARE(encrypted.ConnectionCount(), 2);

        manager.Reset(false);
        Fetch(nonSsl, plain.Url("/f"));
        Fetch(ssl, encrypted.Url("/f"));
        // Reset(false) drops both pools' connections, so each server sees one more: 2 and 3.
        QCOMPARE(plain.ConnectionCount(), 2);
        QCOMPARE(encrypted.ConnectionCount(), 3);

        // The time-out just reported is wiped by OpenConnections, which GetNumTimeouts confirms
        // right after.
        manager.NotifyOfTimeout();
        manager.OpenConnections(encrypted.Url("/base/").toString());
        QCOMPARE(NetworkManager::GetNumTimeouts(), 0);
        // Two SSL managers each pre-open one connection: 3 + 2 = 5. QTRY polls because the
        // connecting runs in the event loop.
        QTRY_COMPARE(encrypted.ConnectionCount(), 5);
        manager.OpenConnections(plain.Url("/base/").toString());
        // The single plain manager adds one connection: 2 + 1 = 3.
        QTRY_COMPARE(plain.ConnectionCount(), 3);
        // Only the four Fetch calls to the plain server sent requests; pre-opening a connection
        // makes no HTTP request.
        QCOMPARE(plain.Requests().size(), 4);
    }

    // The update check asks for pre-opened connections every few seconds;
    // only a new origin, or one forgotten by Reset or a time-out, gets a new
    // round of them.
    void openConnectionsOncePerOrigin()
    {
        FaultServer first;
        FaultServer second;
        FaultServer plain;
        QVERIFY(first.StartEncrypted(m_trusted));
        QVERIFY(second.StartEncrypted(m_trusted));
        QVERIFY(plain.Start());
        const QString firstBase = first.Url("/site/").toString();
        const QString secondBase = second.Url("/other/site/").toString();
        const QString plainBase = plain.Url("/site/").toString();

        NetworkManager manager;
        // Three SSL managers and one plain one, so a round of pre-opened connections is 3 on the
        // encrypted side and 1 on the plain side.
        Setup(manager, 3, 1);
        PreconnectCounter preconnects;
        for (int i = 0; i < 3; ++i)
            preconnects.Watch(manager.GetSslManagerAt(i));
        preconnects.Watch(manager.GetNonSslManagerAt(0));
        // A round is over once every connection of it is set up; clearing a
        // manager's cache while its handshake runs would block for seconds.
        int expectedPreconnects = 0;
        // Totals are cumulative across rounds, so each call waits until all earlier rounds plus
        // this one have finished.
        const auto roundDone = [&](int managers) {
            expectedPreconnects += managers;
            QTRY_COMPARE(preconnects.done, expectedPreconnects);
        };

        // Ten calls for the same origin still yield a single round of three connections.
        for (int i = 0; i < 10; ++i)
            manager.OpenConnections(firstBase);
        QVERIFY(manager.ConnectionsOpenedTo(firstBase));
        // The match goes by origin, so a different path on the same server counts as already
        // opened.
        QVERIFY(manager.ConnectionsOpenedTo(first.Url("/elsewhere").toString()));
        QVERIFY(!manager.ConnectionsOpenedTo(secondBase));
        roundDone(3);
        QCOMPARE(first.ConnectionCount(), 3);

        // Another port is another origin.
        for (int i = 0; i < 10; ++i)
            manager.OpenConnections(secondBase);
        roundDone(3);
        QCOMPARE(second.ConnectionCount(), 3);
        // The SSL pool remembers only its latest origin; opening the second one forgets the first.
        QVERIFY(!manager.ConnectionsOpenedTo(firstBase));

        // The plain pool keeps its own origin; neither pool disturbs the other.
        for (int i = 0; i < 10; ++i)
            manager.OpenConnections(plainBase);
        roundDone(1);
        QCOMPARE(plain.ConnectionCount(), 1);
        // An SSL origin does not replace the plain pool's remembered origin.
        manager.OpenConnections(secondBase);
        QVERIFY(manager.ConnectionsOpenedTo(plainBase));

        // Reset forgets what it cleared.
        manager.Reset(true);
        // After Reset(true) the SSL origin is opened again, while the plain origin is still
        // remembered and gets no new round; plain stays at 1 until Reset(false).
        manager.OpenConnections(secondBase);
        manager.OpenConnections(plainBase);
        roundDone(3);
        // Three connections from each of the two rounds to this server: 3 + 3 = 6.
        QCOMPARE(second.ConnectionCount(), 6);
        manager.Reset(false);
        manager.OpenConnections(plainBase);
        manager.OpenConnections(plainBase);
        roundDone(1);
        // Reset(false) forgot the plain origin; both calls together give only one more connection.
        QCOMPARE(plain.ConnectionCount(), 2);

        // So does a time-out: the cached connections may be the stalled ones.
        manager.NotifyOfTimeout();
        manager.OpenConnections(secondBase);
        QCOMPARE(NetworkManager::GetNumTimeouts(), 0);
        // The time-out makes the SSL origin new again, giving a third round: 9 connections. The
        // count is back to 0 right away.
        roundDone(3);
        QCOMPARE(second.ConnectionCount(), 9);
        QCOMPARE(first.ConnectionCount(), 3);
        // No pre-opened connection sent a request, and the first server was never contacted after
        // its round.
        QCOMPARE(first.Requests().size() + second.Requests().size() + plain.Requests().size(), 0);
    }

    // A challenge is answered with the credentials stored for the request's
    // scheme, host and port, once per request; the password travels only in
    // the request's header and is never logged.
    void credentials_data()
    {
        QTest::addColumn<bool>("https");
        // "same" stores credentials for the request's own scheme, host and port; the other two
        // values change exactly one of these.
        QTest::addColumn<QString>("stored"); // "same", "other port", "other scheme" or empty
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QNetworkReply::NetworkError>("expectedError");
        // Number of requests the server sees: 1 when no Authorization is ever sent, 2 when one
        // challenge is answered once.
        QTest::addColumn<int>("requests");
        QTest::newRow("none stored") << false << QString() << QByteArray()
                                     << QNetworkReply::AuthenticationRequiredError << 1;
        QTest::newRow("accepted") << false << "same" << QByteArray("s3cret-Pw") << QNetworkReply::NoError
                                  << 2;
        QTest::newRow("accepted over https")
            << true << "same" << QByteArray("s3cret-Pw") << QNetworkReply::NoError << 2;
        // Refused credentials are not sent again and again.
        QTest::newRow("refused") << false << "same" << QByteArray("wrong-Pw")
                                 << QNetworkReply::AuthenticationRequiredError << 2;
        QTest::newRow("stored for another port") << false << "other port" << QByteArray("s3cret-Pw")
                                                 << QNetworkReply::AuthenticationRequiredError << 1;
        QTest::newRow("stored for https") << false << "other scheme" << QByteArray("s3cret-Pw")
                                          << QNetworkReply::AuthenticationRequiredError << 1;
    }
    void credentials()
    {
        QFETCH(bool, https);
        QFETCH(QString, stored);
        QFETCH(QByteArray, password);
        QFETCH(QNetworkReply::NetworkError, expectedError);
        QFETCH(int, requests);

        FaultServer server;
        server.SetFile("/site/manifest.xml", "<manifest/>");
        // The server answers every request that lacks these credentials with an authentication
        // challenge.
        server.RequireCredentials("tessary", "s3cret-Pw");
        QVERIFY(https ? server.StartEncrypted(m_trusted) : server.Start());
        const QUrl url = server.Url("/site/manifest.xml");

        NetworkManager manager;
        Setup(manager, 2, 1);
        QUrl base = server.Url("/site/");
        // Storing for the next port up changes only the port of the origin.
        if (stored == QLatin1String("other port"))
            base.setPort(server.serverPort() + 1);
        if (stored == QLatin1String("other scheme"))
            base.setScheme(QStringLiteral("https"));
        if (!stored.isEmpty())
            manager.SetCredentials(base, QStringLiteral("tessary"), QString::fromLatin1(password));
        // Lookup goes by scheme, host and port of the URL, so only "same" finds the credentials,
        // even though all three rows store the same user.
        QCOMPARE(manager.HasCredentials(url), stored == QLatin1String("same"));

        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        const QByteArray body =
            Fetch(https ? manager.GetSslNetworkManager() : manager.GetNonSslNetworkManager(), url, &error);
        QCOMPARE(error, expectedError);
        if (error == QNetworkReply::NoError)
            QCOMPARE(body, QByteArray("<manifest/>"));
        QCOMPARE(server.Requests().size(), requests);
        // The first request never carries Authorization; credentials are sent only after a
        // challenge.
        QVERIFY(server.Requests().first().Header("Authorization").isEmpty());
        for (const FaultServer::Request& request : server.Requests())
            QVERIFY(!request.path.contains("Pw"));
        // The retry carries exactly the stored password; in the "refused" row that is the wrong
        // one, and it is not sent a third time.
        if (requests > 1)
            QCOMPARE(server.Requests().at(1).Header("Authorization"),
                     FaultServer::BasicAuthorization("tessary", password));
        // Any logged password would match "Pw"; the user name alone is logged, as the next check
        // shows.
        QCOMPARE(LogCollector::Count(QStringLiteral("Pw")), 0);
        if (stored == QLatin1String("same"))
            QVERIFY(LogCollector::Count(QStringLiteral("as user tessary")) >= 1);
    }

    // Qt keeps accepted credentials per access manager and sends them again
    // on its own; other credentials or none must not find the old ones used.
    void changedCredentialsAreNotReused()
    {
        FaultServer server;
        server.SetKeepAlive(true);
        server.SetFile("/site/f", "content");
        server.RequireCredentials("tessary", "right-Pw");
        QVERIFY(server.Start());
        const QUrl url = server.Url("/site/f");

        NetworkManager manager;
        Setup(manager, 1, 1);
        // One access manager for every fetch, so anything Qt cached for it after the first success
        // would show up in the later fetches.
        QNetworkAccessManager* access = manager.GetNonSslManagerAt(0);
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        manager.SetCredentials(url, QStringLiteral("tessary"), QStringLiteral("right-Pw"));
        QCOMPARE(Fetch(access, url, &error), QByteArray("content"));
        QCOMPARE(Fetch(access, url, &error), QByteArray("content"));
        QCOMPARE(error, QNetworkReply::NoError);

        // With the stored password changed, the fetch fails, so the password Qt accepted earlier
        // on this manager is not sent again.
        manager.SetCredentials(url, QStringLiteral("tessary"), QStringLiteral("wrong-Pw"));
        Fetch(access, url, &error);
        QCOMPARE(error, QNetworkReply::AuthenticationRequiredError);

        manager.SetCredentials(url, QStringLiteral("tessary"), QStringLiteral("right-Pw"));
        QCOMPARE(Fetch(access, url, &error), QByteArray("content"));

        // After ClearCredentials the server gets exactly one request with no Authorization: no
        // stored credentials and no cached ones are tried.
        manager.ClearCredentials();
        QVERIFY(!manager.HasCredentials(url));
        const int before = server.Requests().size();
        Fetch(access, url, &error);
        QCOMPARE(error, QNetworkReply::AuthenticationRequiredError);
        QCOMPARE(server.Requests().size(), before + 1);
        QVERIFY(server.Requests().last().Header("Authorization").isEmpty());
        QCOMPARE(LogCollector::Count(QStringLiteral("Pw")), 0);
    }

    // Running downloads share one read-buffer budget: however many run, Qt
    // cannot hold much more than the budget for them, and a download alone
    // gets the full buffer again.
    void readBuffersShareOneBudget()
    {
        FaultServer server;
        server.SetFile("/f", "content");
        // Answers stall before any data, so all 60 replies stay running while the budget is
        // shared.
        server.SetDefaultAnswer({FaultServer::Stall, -1, false});
        QVERIFY(server.Start());
        NetworkManager manager;
        Setup(manager, 1, 1);

        QList<QNetworkReply*> replies;
        const auto bufferTotal = [&replies] {
            qint64 total = 0;
            for (QNetworkReply* reply : qAsConst(replies))
                total += reply->readBufferSize();
            return total;
        };
        // After each new download the total of all read buffers stays within ReadBufferBudget, and
        // no single buffer falls below MinReadBufferSize.
        for (int i = 0; i < 60; ++i) {
            QNetworkReply* reply = manager.GetNonSslNetworkManager()->get(QNetworkRequest(server.Url("/f")));
            manager.AddDownloadReply(reply);
            replies.append(reply);
            QVERIFY2(bufferTotal() <= NetworkManager::ReadBufferBudget, qPrintable(QString::number(i)));
            QVERIFY(reply->readBufferSize() >= NetworkManager::MinReadBufferSize);
        }
        // The shares are equal, so the first reply was shrunk down to the size the last one got.
        QCOMPARE(replies.first()->readBufferSize(), replies.last()->readBufferSize());

        // Ended or deleted, a reply leaves its share to the others.
        while (replies.size() > 1) {
            QNetworkReply* reply = replies.takeLast();
            // Every other reply is aborted before it is deleted, so both an ended reply and a
            // merely deleted one give back their share.
            if (replies.size() % 2)
                reply->abort();
            delete reply;
        }
        // Alone, the remaining download is back at MaxReadBufferSize.
        QCOMPARE(replies.first()->readBufferSize(), NetworkManager::MaxReadBufferSize);
        delete replies.first();
    }

    void cdnInfo_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("fault");
        // Item 0 is how the log line starts (its level, padded to five characters); item 1 is how
        // the line ends.
        QTest::addColumn<QStringList>("expectedLines");
        // Each message is one quoted text followed by a blank, as in every log line.
        QTest::newRow("document") << "trusted" << int(FaultServer::Serve)
                                  << QStringList{QStringLiteral("WARN "),
                                                 QStringLiteral("\"CDN Info: {\\\"pop\\\":\\\"FRA\\\"}\" ")};
        QTest::newRow("not found") << "trusted" << int(FaultServer::NotFound)
                                   << QStringList{QStringLiteral("ERROR"),
                                                  QStringLiteral("\"Error on CDN Info request "
                                                                 "QNetworkReply::ContentNotFoundError\" ")};
        // The handshake fails, so no request ever reaches the server, and the SSL error line
        // replaces the normal error line.
        QTest::newRow("untrusted certificate")
            << "untrusted" << int(FaultServer::Serve)
            << QStringList{QStringLiteral("ERROR"), QStringLiteral("\"SSL Error on CDN Info request \" ")};
    }
    void cdnInfo()
    {
        QFETCH(QString, server);
        QFETCH(int, fault);
        QFETCH(QStringList, expectedLines);

        FaultServer cdn;
        // Only the text before a NUL byte is logged.
        cdn.SetFile("/info/json", QByteArray("{\"pop\":\"FRA\"}\0tail", 19));
        // Every request gets this fault at offset 0; Serve delivers the file.
        cdn.SetDefaultAnswer({FaultServer::Fault(fault), 0, false});
        QVERIFY(cdn.StartEncrypted(server == QLatin1String("trusted") ? m_trusted : m_untrusted));
        NetworkManager::SetCdnInfoUrl(cdn.Url("/info/json").toString());

        NetworkManager manager;
        Setup(manager, 2, 1);
        QSignalSpy finished(&manager, &NetworkManager::onCDNInfoFinished);
        manager.RequestCDNInfo();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 1);
        // Only a completed handshake lets the request through, so the untrusted server records
        // none.
        QCOMPARE(cdn.Requests().size(), server == QLatin1String("trusted") ? 1 : 0);

        // Exactly one log line ends with the expected message, and it carries the expected level.
        const QStringList lines = LogCollector::Matching(expectedLines.at(1));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith(expectedLines.at(0)));
        QVERIFY(lines.first().endsWith(expectedLines.at(1)));
        QCOMPARE(LogCollector::Count(QStringLiteral("tail")), 0);

        // Nothing else arrives later.
        manager.RequestCDNInfo();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 2);
    }

    // Whatever the server does, the request ends, once: a stall after the
    // inactivity time-out of the downloads, a body that is or is announced
    // to be too large at once.
    void cdnInfoAlwaysEnds_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("reason");
        QTest::newRow("headers, then silence")
            << int(FaultServer::Stall) << qint64(0) << QByteArray("{}") << "no data for 200 ms";
        QTest::newRow("no answer at all")
            << int(FaultServer::Stall) << qint64(-1) << QByteArray("{}") << "no data for 200 ms";
        // The server streams without end, so the request must stop on the size limit rather than
        // wait.
        QTest::newRow("endless body") << int(FaultServer::EndlessBody) << qint64(0) << QByteArray("{}")
                                      << "answer larger than 262144 bytes";
        // One byte over CDNInfoMaxBodySize; the failure text quotes the limit as 262144 bytes.
        QTest::newRow("announced too large")
            << int(FaultServer::Serve) << qint64(0) << QByteArray(NetworkManager::CDNInfoMaxBodySize + 1, ' ')
            << "answer larger than 262144 bytes";
    }
    void cdnInfoAlwaysEnds()
    {
        QFETCH(int, fault);
        QFETCH(qint64, offset);
        QFETCH(QByteArray, document);
        QFETCH(QString, reason);

        FaultServer cdn;
        cdn.SetFile("/info/json", document);
        // Only the next request gets this fault.
        cdn.QueueAnswer(FaultServer::Fault(fault), offset);
        QVERIFY(cdn.StartEncrypted(m_trusted));
        NetworkManager::SetCdnInfoUrl(cdn.Url("/info/json").toString());
        // 200 ms of silence ends a stalled request, matching the "no data for 200 ms" reasons.
        FileDownloader::SetInactivityTimeout(200);

        NetworkManager manager;
        Setup(manager, 1, 1);
        QSignalSpy finished(&manager, &NetworkManager::onCDNInfoFinished);
        manager.RequestCDNInfo();
        QVERIFY(finished.wait(10000));
        // Pending events are pumped so that a late second finished signal would be counted.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(cdn.Requests().size(), 1);
        // Exactly one error line, with its reason, and no success line.
        QCOMPARE(LogCollector::Count(QStringLiteral("\"Error on CDN Info request: ") + reason +
                                     QStringLiteral("\" ")),
                 1);
        QCOMPARE(LogCollector::Count(QStringLiteral("CDN Info: ")), 0);
    }

    // An aborted request reports nothing; the next one reports once.
    void abortedCdnInfoRequest()
    {
        FaultServer cdn;
        cdn.SetFile("/info/json", "{}");
        // The first request is left hanging with no answer at all; later requests get the file.
        cdn.QueueAnswer(FaultServer::Stall, -1);
        QVERIFY(cdn.StartEncrypted(m_trusted));
        NetworkManager::SetCdnInfoUrl(cdn.Url("/info/json").toString());

        NetworkManager manager;
        Setup(manager, 1, 1);
        QSignalSpy finished(&manager, &NetworkManager::onCDNInfoFinished);
        QSignalSpy requests(&cdn, &FaultServer::requestReceived);
        manager.RequestCDNInfo();
        // Waiting until the server holds the request means the abort hits a request in flight.
        QVERIFY(requests.wait(10000));
        manager.AbortCDNInfoRequest();
        manager.RequestCDNInfo();
        // Reset(true) cancels the second request just as AbortCDNInfoRequest cancelled the first.
        manager.Reset(true); // aborts as well
        manager.RequestCDNInfo();
        QVERIFY(finished.wait(10000));
        // Only the third request reports: one finished signal, one success line, and no error for
        // either cancelled request.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(LogCollector::Count(QStringLiteral("CDN Info: {}")), 1);
        QCOMPARE(LogCollector::Count(QStringLiteral("Error on CDN Info request")), 0);
    }

    void configurationOverrides()
    {
        NetworkManager::SetCdnInfoUrl(QString());
        qunsetenv("TESSARY_CDN_INFO_URL");
        // Setter and environment variable are both cleared, so this is the built-in value.
        const QString builtIn = NetworkManager::CdnInfoUrl();
        QVERIFY(builtIn.startsWith(QLatin1String("https://")));
        QVERIFY(builtIn.endsWith(QLatin1String("/info/json")));
        // The environment variable overrides the built-in URL; the setter then overrides the
        // environment variable.
        qputenv("TESSARY_CDN_INFO_URL", "https://127.0.0.1:1/info/json");
        QCOMPARE(NetworkManager::CdnInfoUrl(), QStringLiteral("https://127.0.0.1:1/info/json"));
        NetworkManager::SetCdnInfoUrl(QStringLiteral("https://127.0.0.1:2/info/json"));
        QCOMPARE(NetworkManager::CdnInfoUrl(), QStringLiteral("https://127.0.0.1:2/info/json"));
        // Clearing both restores the built-in value exactly.
        NetworkManager::SetCdnInfoUrl(QString());
        qunsetenv("TESSARY_CDN_INFO_URL");
        QCOMPARE(NetworkManager::CdnInfoUrl(), builtIn);

        // The diagnostics host name follows the same order: setter first, then environment
        // variable, then built-in value.
        qunsetenv("TESSARY_CDN_DNS_NAME");
        const QString dnsName = NetworkManager::CdnDiagnosticsHostName();
        QVERIFY(!dnsName.isEmpty());
        qputenv("TESSARY_CDN_DNS_NAME", "whoami.localhost");
        QCOMPARE(NetworkManager::CdnDiagnosticsHostName(), QStringLiteral("whoami.localhost"));
        NetworkManager::SetCdnDiagnosticsHostName(QStringLiteral("other.localhost"));
        QCOMPARE(NetworkManager::CdnDiagnosticsHostName(), QStringLiteral("other.localhost"));
        NetworkManager::SetCdnDiagnosticsHostName(QString());
        qunsetenv("TESSARY_CDN_DNS_NAME");
        QCOMPARE(NetworkManager::CdnDiagnosticsHostName(), dnsName);
    }
};

// Runs the tests under a QCoreApplication, whose event loop the spies and QTRY checks rely on.
QTEST_GUILESS_MAIN(TestNetworkManager)
#include "tst_networkmanager.moc"
