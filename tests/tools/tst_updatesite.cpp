// scripts/update-site serving a published site on loop-back: what the
// launcher downloads, the local server's status and news paths, and the
// certificate it pins.

#include "SiteFixture.h"
#include "SitePublisher.h"
#include "TestUtils.h"
#include "update/Version.h"
#include "util/Utils.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Binds port 0 so the system picks an unused loop-back port, reads its number, then lets the
// listener close as it goes out of scope, leaving the number free for the script to bind.
quint16 FreePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Result of one GET: iStatus stays 0 and body and headers stay empty when the reply does not
// finish within the wait.
struct Answer
{
    int iStatus = 0;
    QByteArray body;
    // Keys are lower-cased on insert, so lookups such as "last-modified" work whatever case the
    // server sends.
    QMap<QByteArray, QByteArray> headers;
};

} // namespace

class TestUpdateSite : public QObject
{
    Q_OBJECT

    QTemporaryDir m_Dir;
    // Folder both sample versions are published into; its name contains a space, so the script
    // must handle a quoted site path.
    QString m_sSite;
    // Passed with --state to every start, stop and status call so that they all address the same
    // running server.
    QString m_sState;
    quint16 m_iPort = 0;
    quint16 m_iTlsPort = 0;
    // initTestCase fills this, and startingAgainKeepsTheCertificate replaces the "update-site"
    // entry so that cleanupTestCase reads the PID of the last start.
    QMap<QString, QString> m_Printed; // "key: value" lines of the start output
    QNetworkAccessManager m_Network;

    // Path of the script under test, taken from the UPDATE_SITE_SCRIPT macro.
    QString Script() const { return QStringLiteral(UPDATE_SITE_SCRIPT); }

    bool RunScript(const QStringList& arguments, QString& output, int& exitCode)
    {
        return Run(Script(), arguments, output, exitCode);
    }

    // Merges stdout and stderr into one channel and waits up to two minutes; it returns false only
    // on that timeout, and otherwise fills output and exitCode whatever the exit code is.
    static bool Run(const QString& program, const QStringList& arguments, QString& output, int& exitCode)
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(program, arguments);
        // The server runs on in the background; the script itself returns.
        if (!script.waitForFinished(120000))
            return false;
        output = QString::fromUtf8(script.readAll());
        exitCode = script.exitCode();
        return true;
    }

    // Sends a GET, adding a raw Range header such as "bytes=300-" when one is given.
    Answer Get(const QString& url, const QByteArray& range = QByteArray())
    {
        QNetworkRequest request{QUrl(url)};
        if (!range.isEmpty())
            request.setRawHeader("Range", range);
        QNetworkReply* reply = m_Network.get(request);
        // Ignoring errors from inside the sslErrors handler lets the HTTPS rows accept whatever
        // certificate the server presents.
        connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
        QSignalSpy finished(reply, &QNetworkReply::finished);
        Answer answer;
        // Checking isFinished first covers a reply that completed before the spy was connected,
        // when waiting for the signal would only time out.
        if (reply->isFinished() || finished.wait(20000)) {
            answer.iStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            answer.body = reply->readAll();
            for (const QByteArray& name : reply->rawHeaderList())
                answer.headers.insert(name.toLower(), reply->rawHeader(name));
        }
        // The reply is freed on a later event-loop pass; the answer already holds copies of
        // everything read from it.
        reply->deleteLater();
        return answer;
    }

    QString Http(const QString& path) const
    {
        // The path is appended as given, so callers pass it with a leading "/".
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_iPort).arg(path);
    }
    QString Https(const QString& path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_iTlsPort).arg(path);
    }

private slots:
    // Publishes two sample versions, starts one server on two fresh ports and parses its "key:
    // value" output; every later test uses this server and these printed values.
    void initTestCase()
    {
        QVERIFY(m_Dir.isValid());
        m_sSite = m_Dir.filePath(QStringLiteral("site with space"));
        m_sState = m_Dir.filePath(QStringLiteral("state"));
        const QString games = m_Dir.filePath(QStringLiteral("games"));
        const QStringList versions = {QStringLiteral("1.0.0.1"), QStringLiteral("1.0.0.2")};
        QVERIFY(SiteFixture::WriteSampleGames(games, versions));
        for (const QString& version : versions) {
            SitePublisher publisher;
            QString error;
            QVERIFY2(publisher.PublishGame(m_sSite, version, Utils::AppendPath(games, version), -1, error),
                     qPrintable(error));
        }

        // Two separate calls each bind port 0 anew, giving the plain and the TLS listener their
        // own numbers.
        m_iPort = FreePort();
        m_iTlsPort = FreePort();
        QString output;
        int exitCode = -1;
        QVERIFY(RunScript({QStringLiteral("start"), m_sSite, QStringLiteral("--port"),
                           QString::number(m_iPort), QStringLiteral("--tls-port"),
                           QString::number(m_iTlsPort), QStringLiteral("--state"), m_sState},
                          output, exitCode));
        QVERIFY2(exitCode == 0, qPrintable(output));
        for (const QString& line : output.split(QLatin1Char('\n'))) {
            const int colon = line.indexOf(QStringLiteral(": "));
            if (colon > 0)
                m_Printed.insert(line.left(colon), line.mid(colon + 2));
        }
        QVERIFY2(m_Printed.value(QStringLiteral("update-site")).startsWith(QLatin1String("running, PID ")),
                 qPrintable(output));
        QCOMPARE(m_Printed.value(QStringLiteral("update URL")), Http(QStringLiteral("/autoupdate/")));
    }

    void cleanupTestCase()
    {
        // Splitting "running, PID 4242" on spaces gives "4242" at index 2; a missing entry gives
        // 0, which the check below rejects.
        const int pid = m_Printed.value(QStringLiteral("update-site")).section(QLatin1Char(' '), 2).toInt();
        QString output;
        int exitCode = -1;
        QVERIFY(RunScript({QStringLiteral("stop"), QStringLiteral("--state"), m_sState}, output, exitCode));
        QCOMPARE(exitCode, 0);
        QVERIFY2(output.contains(QLatin1String("stopped PID")), qPrintable(output));
        QVERIFY(pid > 0);
        // Signal 0 only tests whether the process exists; QTRY_VERIFY retries until kill fails,
        // meaning the server process is gone.
        QTRY_VERIFY(::kill(pid, 0) != 0);
        QVERIFY(RunScript({QStringLiteral("status"), QStringLiteral("--state"), m_sState}, output, exitCode));
        // Once nothing is running, status must exit with 1.
        QCOMPARE(exitCode, 1);
    }

    void servesWhatTheLauncherDownloads_data()
    {
        const Version latest(QStringLiteral("tessaryonline"), QStringLiteral("macosx"), 1, 0, 0, 2);
        const Version installed(QStringLiteral("tessaryonline"), QStringLiteral("macosx"), 1, 0, 0, 1);
        // Spaces and brackets in this path test that the request URL is encoded and decoded back
        // to the file name on disk.
        const QString bank = QStringLiteral("Tessary-Online.app/Contents/Resources/Data/StreamingAssets/"
                                            "Audio/Mac/DecodedBanks/English(US)/Voice Lines.bank.zip");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("https");
        // Rows mix plain and TLS ports, and each path is built with the same Version URL helpers
        // the rows name.
        QTest::newRow("manifest") << QStringLiteral("manifest.xml") << false;
        QTest::newRow("manifest over https") << QStringLiteral("manifest.xml") << true;
        QTest::newRow("table of contents") << latest.GetTocUrl() << false;
        QTest::newRow("patch manifest") << installed.GetPatchUrl(latest) << true;
        QTest::newRow("zipped file, space and brackets in its path")
            << latest.GetTocUrlPath() + bank << false;
        QTest::newRow("zipped delta")
            << installed.GetPatchUrlPath(latest) +
                   QStringLiteral("Tessary-Online.app/Contents/Resources/Data/resources.assets.xdelta3.zip")
            << false;
        QTest::newRow("full archive") << latest.toString(true) + QStringLiteral(".zip") << true;
    }
    void servesWhatTheLauncherDownloads()
    {
        QFETCH(QString, path);
        QFETCH(bool, https);
        // Expected bytes come straight from the published folder; the non-empty check keeps the
        // range requests below meaningful.
        const QByteArray expected = TestUtils::ReadFile(Utils::AppendPath(m_sSite, path));
        QVERIFY(expected.size() > 0);
        // The launcher appends paths to the update URL as they are; QUrl
        // encodes what needs encoding.
        const QString url =
            (https ? Https(QStringLiteral("/autoupdate/")) : Http(QStringLiteral("/autoupdate/"))) + path;

        const Answer whole = Get(url);
        QCOMPARE(whole.iStatus, 200);
        QVERIFY(whole.body == expected);
        // Last-Modified must parse as an RFC 2822 date.
        QVERIFY(
            QDateTime::fromString(QString::fromLatin1(whole.headers.value("last-modified")), Qt::RFC2822Date)
                .isValid());

        // A resumed download.
        const qint64 from = expected.size() / 3;
        const Answer rest = Get(url, "bytes=" + QByteArray::number(from) + '-');
        QCOMPARE(rest.iStatus, 206);
        QCOMPARE(rest.headers.value("content-range"), "bytes " + QByteArray::number(from) + '-' +
                                                          QByteArray::number(expected.size() - 1) + '/' +
                                                          QByteArray::number(expected.size()));
        QVERIFY(rest.body == expected.mid(int(from)));

        // A download that is already complete starts again from byte 0.
        QCOMPARE(Get(url, "bytes=" + QByteArray::number(expected.size()) + '-').iStatus, 416);
    }

    void answersMissingFilesWith404()
    {
        // A file absent from the site gets 404 rather than some other page.
        QCOMPARE(Get(Http(QStringLiteral("/autoupdate/perfileupdate/nothing.zip"))).iStatus, 404);
    }

    void servesTheLocalServersStatusAndNews()
    {
        // The root path answers with JSON whose "status" is "online".
        const Answer probe = Get(Http(QStringLiteral("/")));
        QCOMPARE(probe.iStatus, 200);
        QCOMPARE(QJsonDocument::fromJson(probe.body).object().value(QLatin1String("status")).toString(),
                 QStringLiteral("online"));
        const Answer file = Get(Http(QStringLiteral("/status.txt")));
        QCOMPARE(file.iStatus, 200);
        const QJsonObject status = QJsonDocument::fromJson(file.body).object();
        QCOMPARE(status.value(QLatin1String("status")).toString(), QStringLiteral("online"));
        // status.txt must carry a string "message" beside the status;
        // startingAgainKeepsTheCertificate checks its text.
        QVERIFY(status.value(QLatin1String("message")).isString());
        // The launcher asks the local server's news box for "news.html".
        for (const QString& page :
             {QStringLiteral("/launcher_newsbox/"), QStringLiteral("/launcher_newsbox/news.html")}) {
            const Answer news = Get(Http(page));
            QCOMPARE(news.iStatus, 200);
            QVERIFY(news.body.contains("<html>"));
        }
        // /launcher/ only needs to answer 200.
        QCOMPARE(Get(Http(QStringLiteral("/launcher/"))).iStatus, 200);
    }

    void certificateCarriesTheOrganisationAndThePrintedDigest()
    {
        QSslSocket socket;
        // Verification is turned off so the handshake succeeds and the certificate can be read and
        // compared directly.
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_iTlsPort);
        QVERIFY2(socket.waitForEncrypted(20000), qPrintable(socket.errorString()));
        const QSslCertificate certificate = socket.peerCertificate();
        QCOMPARE(certificate.subjectInfo(QSslCertificate::Organization),
                 QStringList{QStringLiteral("Quillmark GmbH")});
        // A SHA-256 digest is 32 bytes, so toHex yields 64 lower-case hex characters; the printed
        // value must match exactly, case included.
        const QString digest = QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
        QCOMPARE(digest.size(), 64);
        QCOMPARE(m_Printed.value(QStringLiteral("certificate SHA-256")), digest);
    }

    // Runs the script with no command word but with the same ports and state folder and a
    // "maintenance" status; the printed digest must be unchanged, so the certificate kept in the
    // state folder is reused.
    void startingAgainKeepsTheCertificate()
    {
        const QString digest = m_Printed.value(QStringLiteral("certificate SHA-256"));
        QString output;
        int exitCode = -1;
        QVERIFY(
            RunScript({m_sSite, QStringLiteral("--port"), QString::number(m_iPort),
                       QStringLiteral("--tls-port"), QString::number(m_iTlsPort), QStringLiteral("--state"),
                       m_sState, QStringLiteral("--status"), QStringLiteral("maintenance")},
                      output, exitCode));
        QVERIFY2(exitCode == 0, qPrintable(output));
        QVERIFY(output.contains(QStringLiteral("certificate SHA-256: ") + digest));
        // Takes the text after the last "update-site: " up to the line end, so cleanupTestCase
        // reads the PID of the server now running.
        m_Printed.insert(
            QStringLiteral("update-site"),
            output.section(QStringLiteral("update-site: "), -1).section(QLatin1Char('\n'), 0, 0));
        const QJsonObject status =
            QJsonDocument::fromJson(Get(Http(QStringLiteral("/status.txt"))).body).object();
        // The "maintenance" status shows in status.txt as the message "Daily Maintenance".
        QCOMPARE(status.value(QLatin1String("message")).toString(), QStringLiteral("Daily Maintenance"));
    }

    void refusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Each row is wrong in one way: no site, a site that does not exist, a port that is not a
        // number, or an option the script does not know.
        QTest::newRow("no site") << QStringList{QStringLiteral("start")};
        QTest::newRow("missing site") << QStringList{QStringLiteral("/nonexistent/site")};
        QTest::newRow("bad port") << QStringList{QStringLiteral("."), QStringLiteral("--port"),
                                                 QStringLiteral("http")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("."), QStringLiteral("--verbose")};
    }
    void refusesBadArguments()
    {
        QFETCH(QStringList, arguments);
        QString output;
        int exitCode = -1;
        // --state names a path that does not yet exist; exit code 2 and its continued absence show
        // that bad arguments are rejected before the state folder is created.
        QVERIFY(RunScript(
            arguments + QStringList{QStringLiteral("--state"), m_Dir.filePath(QStringLiteral("unused"))},
            output, exitCode));
        QCOMPARE(exitCode, 2);
        QVERIFY(!QFileInfo::exists(m_Dir.filePath(QStringLiteral("unused"))));
    }

    // A state folder that someone else could have prepared is refused by
    // every command before anything is written into it or through it.
    void refusesPlantedStateFolders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("owned by another user") << "foreign";
        QTest::newRow("symbolic link") << "link";
        QTest::newRow("writable by others") << "shared";
    }
    void refusesPlantedStateFolders()
    {
        QFETCH(QString, kind);
        // A fresh temporary folder per row, so no row sees what another left.
        QTemporaryDir dir;
        const QString state = dir.filePath(QStringLiteral("state"));
        // Where a link leads: the folder that must stay untouched.
        const QString inside = kind == "link" ? dir.filePath(QStringLiteral("elsewhere")) : state;
        QVERIFY(QDir().mkpath(inside));
        if (kind == "link") {
            // State is a symbolic link to inside; the script must refuse it and write nothing
            // through it.
            QVERIFY(QFile::link(inside, state));
        } else if (kind == "foreign") {
            // Changing a folder's owner needs root, so this row is skipped otherwise.
            if (::geteuid() != 0)
                QSKIP("Only root can give a folder to another user");
            QCOMPARE(::chown(QFile::encodeName(state).constData(), 65534, 65534), 0); // nobody
        } else {
            // The "shared" row: mode 0777 makes the folder writable by group and others.
            QCOMPARE(::chmod(QFile::encodeName(state).constData(), 0777), 0);
        }

        // Start, stop and status all get the same folder; start uses fresh ports so it can only
        // fail because of the folder.
        const QList<QStringList> commands = {
            {QStringLiteral("start"), m_sSite, QStringLiteral("--port"), QString::number(FreePort()),
             QStringLiteral("--tls-port"), QString::number(FreePort()), QStringLiteral("--state"), state},
            {QStringLiteral("stop"), QStringLiteral("--state"), state},
            {QStringLiteral("status"), QStringLiteral("--state"), state},
        };
        for (const QStringList& arguments : commands) {
            QString output;
            int exitCode = -1;
            QVERIFY(RunScript(arguments, output, exitCode));
            QCOMPARE(exitCode, 2);
            QVERIFY2(output.contains(QStringLiteral("refusing the state folder ") + state),
                     qPrintable(output));
        }
        // No entry, hidden ones included, may appear in the folder, or in the link's target.
        QCOMPARE(
            QDir(inside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList());
        // The link must remain a link and not be replaced by a folder; in the other rows state
        // must still not be a link.
        QCOMPARE(QFileInfo(state).isSymLink(), kind == "link");
    }

    // The pid file is only a hint: stop signals nothing unless the number
    // names the nginx started for this state folder. The script runs beside a
    // stand-in process in a pid namespace (-1 means every process) and a
    // session (0 means the process group, across namespaces) of its own, so a
    // script that does signal reaches nothing beyond them.
    void stopSignalsOnlyItsOwnNginx_data()
    {
        QTest::addColumn<QString>("pidFile");
        QTest::addColumn<QString>("standInName");
        const QString sleeper = QStringLiteral("sleep");
        QTest::newRow("every process") << "-1" << sleeper;
        QTest::newRow("own process group") << "0" << sleeper;
        QTest::newRow("not a number") << "12abc" << sleeper;
        QTest::newRow("another process") << "stand-in" << sleeper;
        QTest::newRow("nginx of another folder")
            << "stand-in"
            << "nginx: master process /usr/sbin/nginx -p /elsewhere -c /elsewhere/nginx.conf";
    }
    void stopSignalsOnlyItsOwnNginx()
    {
        QFETCH(QString, pidFile);
        QFETCH(QString, standInName);
        QString output;
        int exitCode = -1;
        const QString setsid = QStringLiteral("setsid");
        // setsid --wait runs unshare in a new session and waits for it; unshare --pid --fork
        // --mount-proc gives a new pid namespace with its own /proc.
        const QStringList isolate = {QStringLiteral("--wait"), QStringLiteral("unshare"),
                                     QStringLiteral("--pid"), QStringLiteral("--fork"),
                                     QStringLiteral("--mount-proc")};
        // Probes the isolation with "true" first; where a new pid namespace cannot be made, the
        // test is skipped rather than run unisolated.
        if (!Run(setsid, isolate + QStringList{QStringLiteral("true")}, output, exitCode) || exitCode != 0)
            QSKIP("No pid namespace for this process");

        QTemporaryDir dir;
        const QString state = dir.filePath(QStringLiteral("state"));
        QVERIFY(QDir().mkdir(state));
        // Owner-only mode, unlike the "shared" row above, so the state folder itself is not
        // refused.
        QCOMPARE(::chmod(QFile::encodeName(state).constData(), 0700), 0);
        const QString helper = QStringLiteral(STOP_BESIDE_STANDIN);
        QVERIFY(
            Run(setsid,
                isolate + QStringList{QStringLiteral("bash"), helper, Script(), state, pidFile, standInName},
                output, exitCode));
        QVERIFY2(exitCode == 0, qPrintable(output));
        QVERIFY2(output.contains(QLatin1String("not running")), qPrintable(output));
        QVERIFY2(output.contains(QLatin1String("stand-in alive")), qPrintable(output));
    }
};

// Provides a main that runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestUpdateSite)
#include "tst_updatesite.moc"
