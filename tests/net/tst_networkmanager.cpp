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
QByteArray Fetch(QNetworkAccessManager* manager, const QUrl& url)
{
    QNetworkReply* reply = manager->get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

} // namespace

class TestNetworkManager : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TestCertificate m_trusted;
    TestCertificate m_untrusted;
    qint64 m_now = 100000;

    void Setup(NetworkManager& manager, unsigned int ssl, unsigned int plain)
    {
        manager.SetClock([this] { return m_now; });
        manager.Setup(ssl, plain);
    }

private slots:
    void initTestCase()
    {
        LogCollector::Install(QsLogging::InfoLevel);
        QVERIFY(m_dir.isValid());
        QString error;
        QVERIFY2(TestCertificate::Make(m_dir.path(), QStringLiteral("trusted"),
                                       QStringLiteral("/O=Quillmark GmbH/CN=127.0.0.1"), m_trusted, error),
                 qPrintable(error));
        QVERIFY2(TestCertificate::Make(m_dir.path(), QStringLiteral("untrusted"),
                                       QStringLiteral("/O=Somebody Else/CN=127.0.0.1"), m_untrusted, error),
                 qPrintable(error));
        TestCertificate::TrustInThisProcess({m_trusted.certificate});
    }

    void init()
    {
        LogCollector::Clear();
        m_now = 100000;
        NetworkManager::SetCdnInfoUrl(QString());
        FileDownloader::SetInactivityTimeout(0); // the default
    }

    // Hand-outs walk the pool in order; each time-out reported within the
    // last 20 s takes one manager from the end of the rotation.
    void sslHandOut_data()
    {
        QTest::addColumn<int>("timeouts");
        QTest::addColumn<int>("cycle");
        QTest::newRow("no time-out") << 0 << 40;
        QTest::newRow("three time-outs") << 3 << 37;
        QTest::newRow("more time-outs than managers") << 45 << 1;
    }
    void sslHandOut()
    {
        QFETCH(int, timeouts);
        QFETCH(int, cycle);
        NetworkManager manager;
        Setup(manager, 40, 1);
        QCOMPARE(manager.GetNumSslManagersInUse(), 40u);
        for (int i = 0; i < timeouts; ++i)
            manager.NotifyOfTimeout();
        QCOMPARE(NetworkManager::GetNumTimeouts(), timeouts);
        QCOMPARE(manager.m_bTimeoutOccurred, timeouts > 0);

        // The first hand-out still comes from where the index stood.
        QCOMPARE(manager.GetSslNetworkManager(), manager.GetSslManagerAt(0));
        QCOMPARE(manager.GetNumSslManagersInUse(), static_cast<unsigned int>(cycle));
        for (int round = 0; round < 2; ++round) {
            for (int i = (round == 0 ? 1 : 0); i < cycle; ++i)
                QCOMPARE(manager.GetSslNetworkManager(), manager.GetSslManagerAt(i));
        }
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
        for (int expected : {2, 1, 0, 0}) {
            manager.GetSslNetworkManager();
            QCOMPARE(NetworkManager::GetNumTimeouts(), expected);
            QCOMPARE(manager.GetNumSslManagersInUse(), 40u - static_cast<unsigned int>(expected));
        }

        // The plain pool halves the count once 10 s have passed.
        for (int i = 0; i < 7; ++i)
            manager.NotifyOfTimeout();
        m_now += 10000;
        QCOMPARE(manager.GetNonSslNetworkManager(), manager.GetNonSslManagerAt(0));
        QCOMPARE(NetworkManager::GetNumTimeouts(), 7);
        // Too many time-outs for two plain managers: the rotation stays on the first.
        QCOMPARE(manager.GetNonSslNetworkManager(), manager.GetNonSslManagerAt(0));
        m_now += 1;
        QCOMPARE(manager.GetNonSslNetworkManager(), manager.GetNonSslManagerAt(0));
        QCOMPARE(NetworkManager::GetNumTimeouts(), 3);
        manager.GetNonSslNetworkManager();
        QCOMPARE(NetworkManager::GetNumTimeouts(), 1);
        QCOMPARE(manager.GetNonSslNetworkManager(), manager.GetNonSslManagerAt(0));
        QCOMPARE(NetworkManager::GetNumTimeouts(), 0);
        QCOMPARE(manager.GetNonSslNetworkManager(), manager.GetNonSslManagerAt(1));
        QCOMPARE(manager.GetNonSslNetworkManager(), manager.GetNonSslManagerAt(0));

        manager.ResetTimeoutFlag();
        QVERIFY(!manager.m_bTimeoutOccurred);
    }

    // Reset(true) drops only the encrypted pool's cached connections,
    // Reset(false) both; OpenConnections pre-opens one per manager.
    void resetAndOpenConnections()
    {
        FaultServer plain;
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
        QCOMPARE(plain.ConnectionCount(), 1);
        QCOMPARE(encrypted.ConnectionCount(), 1);

        manager.NotifyOfTimeout();
        manager.Reset(true);
        QVERIFY(!manager.m_bTimeoutOccurred);
        Fetch(nonSsl, plain.Url("/f"));
        Fetch(ssl, encrypted.Url("/f"));
        QCOMPARE(plain.ConnectionCount(), 1);
        QCOMPARE(encrypted.ConnectionCount(), 2);

        manager.Reset(false);
        Fetch(nonSsl, plain.Url("/f"));
        Fetch(ssl, encrypted.Url("/f"));
        QCOMPARE(plain.ConnectionCount(), 2);
        QCOMPARE(encrypted.ConnectionCount(), 3);

        manager.NotifyOfTimeout();
        manager.OpenConnections(encrypted.Url("/base/").toString());
        QCOMPARE(NetworkManager::GetNumTimeouts(), 0);
        QTRY_COMPARE(encrypted.ConnectionCount(), 5);
        manager.OpenConnections(plain.Url("/base/").toString());
        QTRY_COMPARE(plain.ConnectionCount(), 3);
        QCOMPARE(plain.Requests().size(), 4);
    }

    void cdnInfo_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QStringList>("expectedLines");
        // Each message is one quoted text followed by a blank, as in every log line.
        QTest::newRow("document") << "trusted" << int(FaultServer::Serve)
                                  << QStringList{QStringLiteral("WARN "),
                                                 QStringLiteral("\"CDN Info: {\\\"pop\\\":\\\"FRA\\\"}\" ")};
        QTest::newRow("not found") << "trusted" << int(FaultServer::NotFound)
                                   << QStringList{QStringLiteral("ERROR"),
                                                  QStringLiteral("\"Error on CDN Info request "
                                                                 "QNetworkReply::ContentNotFoundError\" ")};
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
        cdn.SetDefaultAnswer({FaultServer::Fault(fault), 0, false});
        QVERIFY(cdn.StartEncrypted(server == QLatin1String("trusted") ? m_trusted : m_untrusted));
        NetworkManager::SetCdnInfoUrl(cdn.Url("/info/json").toString());

        NetworkManager manager;
        Setup(manager, 2, 1);
        QSignalSpy finished(&manager, &NetworkManager::onCDNInfoFinished);
        manager.RequestCDNInfo();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(cdn.Requests().size(), server == QLatin1String("trusted") ? 1 : 0);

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
        QTest::newRow("endless body") << int(FaultServer::EndlessBody) << qint64(0) << QByteArray("{}")
                                      << "answer larger than 262144 bytes";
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
        cdn.QueueAnswer(FaultServer::Fault(fault), offset);
        QVERIFY(cdn.StartEncrypted(m_trusted));
        NetworkManager::SetCdnInfoUrl(cdn.Url("/info/json").toString());
        FileDownloader::SetInactivityTimeout(200);

        NetworkManager manager;
        Setup(manager, 1, 1);
        QSignalSpy finished(&manager, &NetworkManager::onCDNInfoFinished);
        manager.RequestCDNInfo();
        QVERIFY(finished.wait(10000));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(cdn.Requests().size(), 1);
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
        cdn.QueueAnswer(FaultServer::Stall, -1);
        QVERIFY(cdn.StartEncrypted(m_trusted));
        NetworkManager::SetCdnInfoUrl(cdn.Url("/info/json").toString());

        NetworkManager manager;
        Setup(manager, 1, 1);
        QSignalSpy finished(&manager, &NetworkManager::onCDNInfoFinished);
        QSignalSpy requests(&cdn, &FaultServer::requestReceived);
        manager.RequestCDNInfo();
        QVERIFY(requests.wait(10000));
        manager.AbortCDNInfoRequest();
        manager.RequestCDNInfo();
        manager.Reset(true); // aborts as well
        manager.RequestCDNInfo();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(LogCollector::Count(QStringLiteral("CDN Info: {}")), 1);
        QCOMPARE(LogCollector::Count(QStringLiteral("Error on CDN Info request")), 0);
    }

    void configurationOverrides()
    {
        NetworkManager::SetCdnInfoUrl(QString());
        qunsetenv("TESSARY_CDN_INFO_URL");
        const QString builtIn = NetworkManager::CdnInfoUrl();
        QVERIFY(builtIn.startsWith(QLatin1String("https://")));
        QVERIFY(builtIn.endsWith(QLatin1String("/info/json")));
        qputenv("TESSARY_CDN_INFO_URL", "https://127.0.0.1:1/info/json");
        QCOMPARE(NetworkManager::CdnInfoUrl(), QStringLiteral("https://127.0.0.1:1/info/json"));
        NetworkManager::SetCdnInfoUrl(QStringLiteral("https://127.0.0.1:2/info/json"));
        QCOMPARE(NetworkManager::CdnInfoUrl(), QStringLiteral("https://127.0.0.1:2/info/json"));
        NetworkManager::SetCdnInfoUrl(QString());
        qunsetenv("TESSARY_CDN_INFO_URL");
        QCOMPARE(NetworkManager::CdnInfoUrl(), builtIn);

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

QTEST_GUILESS_MAIN(TestNetworkManager)
#include "tst_networkmanager.moc"
