// The server status: reading the status service's answer and the status
// file, the state they lead to, and the prober's cycles against a loopback
// server, one at a time and deaf to the shared manager's other replies.

#include "FaultServer.h"
#include "LogCollector.h"
#include "net/FileDownloader.h"
#include "net/NetworkManager.h"
#include "update/ServerStatus.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using ServerStatus::State;

namespace {

// The loopback server serves these two paths. Configure builds the prober's probe and file URLs
// from them, and CountRequests counts the requests that hit FilePath.
const QByteArray ProbePath = "/";
const QByteArray FilePath = "/status.txt";

} // namespace

// Each test builds its own FaultServer and NetworkManager. Only the temporary folder m_dir
// outlives a test, so status files saved by earlier cycles stay in it.
class TestServerStatus : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A prober for the server on `server`, working in the test's folder.
    void Configure(ServerStatusProber& prober, const FaultServer& server, const QString& serverKey)
    {
        // The server key changes how a status file is judged: in the rows below, an online file
        // gives Offline for "live" and Online for "nightly".
        prober.SetServerKey(serverKey);
        prober.SetUrls(server.Url(ProbePath), server.Url(FilePath));
        prober.SetTempFolder(m_dir.path());
    }

    // Counts the requests received for exactly this path, so each retry by the downloader counts
    // separately.
    int CountRequests(const FaultServer& server, const QByteArray& path) const
    {
        int count = 0;
        for (const FaultServer::Request& request : server.Requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

private slots:
    void initTestCase()
    {
        // Registering the type lets QSignalSpy store the State argument of finished, and lets
        // value<State>() read it back.
        qRegisterMetaType<ServerStatus::State>();
        // Collects log lines at info level. sameServiceStatusLoggedOnce reads them through
        // LogCollector::Matching, and init clears them before every test.
        LogCollector::Install(QsLogging::InfoLevel);
        // Configure gives this folder's path to every prober, so the cycle tests need it to exist.
        QVERIFY(m_dir.isValid());
    }

    void init() { LogCollector::Clear(); }

    void probeAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("state");
        // Only the exact lowercase "online" and "starting" lead to a state of their own. Every
        // other answer, including wrong case, a non-string status or non-JSON, stays at Checking.
        QTest::newRow("online") << QByteArray("{\"status\":\"online\"}") << int(State::Online);
        QTest::newRow("starting") << QByteArray("{\"status\":\"starting\",\"players\":3}")
                                  << int(State::Starting);
        QTest::newRow("capital O: not recognised")
            << QByteArray("{\"status\":\"Online\"}") << int(State::Checking);
        QTest::newRow("offline") << QByteArray("{\"status\":\"offline\"}") << int(State::Checking);
        QTest::newRow("not JSON") << QByteArray("<html>online</html>") << int(State::Checking);
        QTest::newRow("status not a string") << QByteArray("{\"status\":1}") << int(State::Checking);
        // The literal holds 27 bytes: the 19-byte JSON, a NUL and the 7 bytes of "garbage". The
        // row expects Online, so the bytes after the NUL must not spoil the parse.
        QTest::newRow("text ends at a NUL")
            << QByteArray("{\"status\":\"online\"}\0garbage", 27) << int(State::Online);
    }

    void probeAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, state);
        // The parse result goes straight into DecideFromProbe, and the State is cast to int to
        // match the int column.
        QCOMPARE(int(ServerStatus::DecideFromProbe(ServerStatus::ParseProbeStatus(body))), state);
    }

    void statusFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("state");
        const QByteArray online = "{\"status\":\"online\",\"message\":\"\"}";
        // The same online file decides differently per server: "live" gives Offline and "nightly"
        // gives Online.
        QTest::newRow("online, live: login server unconfirmed")
            << online << "live" << true << int(State::Offline);
        QTest::newRow("online, nightly") << online << "nightly" << true << int(State::Online);
        // The message is found regardless of case and inside a longer text, but only when the
        // status is not online, as the next row shows.
        QTest::newRow("maintenance in capitals")
            << QByteArray("{\"status\":\"offline\",\"message\":\"DAILY MAINTENANCE until 10:00\"}") << "live"
            << true << int(State::DailyMaintenance);
        QTest::newRow("online wins over a maintenance message")
            << QByteArray("{\"status\":\"online\",\"message\":\"maintenance\"}") << "live" << true
            << int(State::Offline);
        QTest::newRow("offline, no message")
            << QByteArray("{\"status\":\"offline\"}") << "nightly" << true << int(State::Offline);
        // Invalid rows expect ParseStatusFile to return false and fill the error.
        // DecideFromStatusFile is then never called, so their state column goes unchecked.
        QTest::newRow("not JSON") << QByteArray("status=online") << "nightly" << false << int(State::Offline);
        QTest::newRow("JSON but no object")
            << QByteArray("[\"online\"]") << "nightly" << false << int(State::Offline);
    }

    void statusFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, server);
        QFETCH(bool, valid);
        QFETCH(int, state);
        ServerStatus::StatusFile file;
        QString error;
        QCOMPARE(ServerStatus::ParseStatusFile(content, file, error), valid);
        // An empty error must go with success and a non-empty one with failure, so the error text
        // acts as a second success flag.
        QCOMPARE(error.isEmpty(), valid);
        if (valid)
            QCOMPARE(int(ServerStatus::DecideFromStatusFile(file, server)), state);
    }

    void displayedTexts()
    {
        // DailyMaintenance pairs the offline status key and a red icon with a message key, which
        // Offline leaves empty.
        const ServerStatus::Display maintenance = ServerStatus::DisplayFor(State::DailyMaintenance);
        QCOMPARE(maintenance.statusKey, QStringLiteral("@LAUNCHER_MAINDIALOG_SERVER_IS_OFFLINE"));
        QCOMPARE(maintenance.messageKey, QStringLiteral("Daily Maintenance"));
        QCOMPARE(maintenance.icon, QStringLiteral(":icon_circle_red.png"));
        QVERIFY(ServerStatus::DisplayFor(State::Offline).messageKey.isEmpty());
        QCOMPARE(ServerStatus::DisplayFor(State::Starting).icon, QStringLiteral(":icon_circle_yellow.png"));
    }

    void pollInterval()
    {
        // 2000 calls check that every interval lies within 11499 to 12498 ms. A value outside the
        // range is printed in the failure message.
        for (int i = 0; i < 2000; ++i) {
            const int interval = ServerStatus::NextPollInterval();
            QVERIFY2(interval >= 11499 && interval <= 12498, qPrintable(QString::number(interval)));
        }
    }

    // One cycle against a loopback server: which state it ends in and
    // whether the status file was asked for (once at most).
    void cycle_data()
    {
        QTest::addColumn<QByteArray>("probe");
        QTest::addColumn<int>("probeFault");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("fileFault");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("fileRequests");

        const QByteArray online = "{\"status\":\"online\"}";
        const QByteArray fileOnline = "{\"status\":\"online\",\"message\":\"\"}";
        const QByteArray fileMaintenance = "{\"status\":\"offline\",\"message\":\"Daily Maintenance\"}";
        // The probe's fault is queued for the first request only, and fileFault is the default for
        // every later one. This way each row sets the probe and the file independently.
        const int serve = FaultServer::Serve;
        QTest::newRow("service online")
            << online << serve << fileOnline << serve << "live" << int(State::Online) << 0;
        QTest::newRow("service starting") << QByteArray("{\"status\":\"starting\"}") << serve << fileOnline
                                          << serve << "live" << int(State::Starting) << 0;
        // A probe answer that is neither online nor starting, or a failed probe, leads to the
        // status file, which then decides the state. When the file is served, it is requested
        // exactly once.
        QTest::newRow("service Online, file online, live")
            << QByteArray("{\"status\":\"Online\"}") << serve << fileOnline << serve << "live"
            << int(State::Offline) << 1;
        QTest::newRow("service fails, file maintenance")
            << online << int(FaultServer::NotFound) << fileMaintenance << serve << "live"
            << int(State::DailyMaintenance) << 1;
        QTest::newRow("service cut off, file online, nightly")
            << online << int(FaultServer::CutBody) << fileOnline << serve << "nightly" << int(State::Online)
            << 1;
        // A stalled probe sends nothing, so the cycle moves on to the file only through the 300 ms
        // probe timeout set below.
        QTest::newRow("service stalls, file online, nightly")
            << online << int(FaultServer::Stall) << fileOnline << serve << "nightly" << int(State::Online)
            << 1;
        QTest::newRow("file not JSON")
            << QByteArray("{\"status\":\"offline\"}") << serve << QByteArray("<html>") << serve << "nightly"
            << int(State::Offline) << 1;
        QTest::newRow("file missing") << QByteArray("{\"status\":\"offline\"}") << serve << fileOnline
                                      << int(FaultServer::NotFound) << "nightly" << int(State::Offline) << 1;
    }

    void cycle()
    {
        QFETCH(QByteArray, probe);
        QFETCH(int, probeFault);
        QFETCH(QByteArray, file);
        QFETCH(int, fileFault);
        QFETCH(QString, server);
        QFETCH(int, state);
        QFETCH(int, fileRequests);

        FaultServer site;
        site.SetFile(ProbePath, probe);
        site.SetFile(FilePath, file);
        // CutBody at 5 ends the answer short of its announced length; a stall sends nothing.
        site.QueueAnswer(FaultServer::Fault(probeFault), probeFault == FaultServer::Stall ? -1 : 5);
        // Every later request, retries of the status file included.
        site.SetDefaultAnswer({FaultServer::Fault(fileFault), 0, false});
        QVERIFY(site.Start());

        NetworkManager network;
        network.Setup(1, 1);
        ServerStatusProber prober(&network, network.GetNonSslNetworkManager());
        Configure(prober, site, server);
        // 300 ms keeps the stall row short. The 10 s wait on finished bounds the whole cycle,
        // including this timeout.
        prober.SetProbeTimeout(300);
        QSignalSpy checking(&prober, &ServerStatusProber::checking);
        QSignalSpy finished(&prober, &ServerStatusProber::finished);

        QVERIFY(prober.Start());
        // The spy counts checking right after Start returns, before any event loop runs, so it
        // must already have been emitted.
        QCOMPARE(checking.count(), 1);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 1);
        // finished carries the final State as its first argument.
        QCOMPARE(int(finished.first().first().value<State>()), state);
        // A failing file is retried by the downloader itself; a served one
        // shows that a failed probe led to one download only.
        if (fileRequests == 0 || fileFault == FaultServer::Serve)
            QCOMPARE(CountRequests(site, FilePath), fileRequests);
        else
            QVERIFY(CountRequests(site, FilePath) >= fileRequests);
        QVERIFY(!prober.IsRunning());
        if (fileRequests > 0 && fileFault == FaultServer::Serve)
            QCOMPARE(QFile(m_dir.filePath("serverstatus/serverstatus.json")).size(), qint64(file.size()));

        // Nothing else comes for that cycle.
        QTest::qWait(400);
        QCOMPARE(finished.count(), 1);
    }

    // A new cycle is refused while one runs; other replies finishing on the
    // shared manager do not touch the running cycle.
    void oneCycleAtATimeAndOnlyItsOwnReplies()
    {
        FaultServer site;
        site.SetFile(ProbePath, "{\"status\":\"online\"}");
        site.SetFile("/other", "a download on the same manager");
        // The probe stalls and the timeout below is 60 s, so the first cycle keeps running until
        // Stop.
        site.QueueAnswer(FaultServer::Stall, -1);
        QVERIFY(site.Start());

        NetworkManager network;
        network.Setup(1, 1);
        QNetworkAccessManager* shared = network.GetNonSslNetworkManager();
        ServerStatusProber prober(&network, shared);
        Configure(prober, site, QStringLiteral("live"));
        prober.SetProbeTimeout(60000);
        QSignalSpy finished(&prober, &ServerStatusProber::finished);

        QVERIFY(prober.Start());
        // A second Start while a cycle runs must return false.
        QVERIFY(!prober.Start());
        // The probe request has to reach the server before the other download starts, so both are
        // in flight on the same manager.
        QTRY_COMPARE(site.Requests().size(), 1);

        QNetworkReply* other = shared->get(QNetworkRequest(site.Url("/other")));
        QSignalSpy otherDone(other, &QNetworkReply::finished);
        QVERIFY(otherDone.wait(10000));
        // Lets any pending handlers run before checking that the other reply did not finish or end
        // the prober's cycle.
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
        QVERIFY(prober.IsRunning());
        other->deleteLater();

        // After Stop, a new Start is accepted. The stall was queued only once, so this probe gets
        // the served online answer.
        prober.Stop();
        QVERIFY(!prober.IsRunning());
        QVERIFY(prober.Start());
        QVERIFY(finished.wait(10000));
        QCOMPARE(int(finished.last().first().value<State>()), int(State::Online));
    }

    void sameServiceStatusLoggedOnce()
    {
        FaultServer site;
        site.SetFile(ProbePath, "{\"status\":\"starting\"}");
        QVERIFY(site.Start());
        NetworkManager network;
        network.Setup(1, 1);
        ServerStatusProber prober(&network, network.GetNonSslNetworkManager());
        Configure(prober, site, QStringLiteral("live"));
        QSignalSpy finished(&prober, &ServerStatusProber::finished);
        // Two cycles receive the same "starting" answer, and only one "Response: " line may be
        // logged for them.
        for (int i = 1; i <= 2; ++i) {
            QVERIFY(prober.Start());
            QVERIFY(finished.wait(10000));
        }
        const QStringList responses = LogCollector::Matching(QStringLiteral("Response: "));
        QCOMPARE(responses.size(), 1);
        QVERIFY(responses.first().contains(QLatin1String("starting")));
    }

    void noTempFolderNoCycle()
    {
        NetworkManager network;
        network.Setup(1, 1);
        ServerStatusProber prober(&network, network.GetNonSslNetworkManager());
        // With "." as the temp folder, Start returns false and leaves no cycle running.
        prober.SetTempFolder(QStringLiteral("."));
        QVERIFY(!prober.Start());
        QVERIFY(!prober.IsRunning());
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, whose event loop the signal waits and qWait need.
QTEST_GUILESS_MAIN(TestServerStatus)

#include "tst_serverstatus.moc"
