// The network diagnostics: the lookup lines as they go into the log, the
// lookups run as child processes without holding up the event loop (cut off
// at their time-out), and one finished() once the CDN request has ended too.

#include "FaultServer.h"
#include "LogCollector.h"
#include "TestUtils.h"
#include "net/Diagnostics.h"
#include "net/NetworkManager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Each test builds its own NetworkManager and Diagnostics. init() points the CDN diagnostics host
// at localhost, and cleanup() resets both static settings so no test carries them into the next.
class TestDiagnostics : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A stand-in for nslookup; `body` is the shell text run for it.
    QString StandIn(const QString& name, const QByteArray& body)
    {
        // The script is written into the suite's temporary directory; if the write fails, the
        // caller gets an empty path.
        const QString path = m_dir.filePath(name);
        if (!TestUtils::WriteFile(path, "#!/bin/sh\n" + body))
            return QString();
        // Owner execute permission lets the script be launched directly by its path, and the
        // shebang line names the shell that runs it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private slots:
    void initTestCase()
    {
        // Installed once for the whole suite at info level, because the NSLOOKUP report lines are
        // counted from the collected log.
        LogCollector::Install(QsLogging::InfoLevel);
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        LogCollector::Clear();
        // The CDN's TXT query is made for this host name, which is why the expected first report
        // reads "a localhost".
        NetworkManager::SetCdnDiagnosticsHostName(QStringLiteral("localhost"));
    }

    void cleanup()
    {
        NetworkManager::SetCdnDiagnosticsHostName(QString());
        NetworkManager::SetCdnInfoUrl(QString());
    }

    void cleanOutput_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("text");
        // The rows show the cleaning rules: carriage returns are removed, the blank line left by a
        // CRLF pair is dropped, output ends at the first NUL, and bytes are read as Latin-1.
        QTest::newRow("blank line pairs and carriage returns") << QByteArray("a\r\n\r\nb\r\n") << "a\nb\n";
        QTest::newRow("lone carriage return") << QByteArray("x\ry\n") << "xy\n";
        // The explicit length of 12 keeps the NUL and the bytes after it inside the array; without
        // it the literal would stop at the NUL.
        QTest::newRow("ends at a NUL") << QByteArray("kept\0dropped", 12) << "kept";
        QTest::newRow("Latin-1") << QByteArray("caf\xe9") << QStringLiteral("caf\u00e9");
    }

    void cleanOutput()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, text);
        QCOMPARE(Diagnostics::CleanLookupOutput(output), text);
    }

    // The CDN's TXT record first, then each host of the server; the CDN
    // information is asked for once and finished() waits for it.
    void reportLinesForLoopbackHosts()
    {
        FaultServer cdn;
        cdn.SetFile("/info/json", "{\"pop\":\"loopback\"}");
        QVERIFY(cdn.Start());
        NetworkManager::SetCdnInfoUrl(cdn.Url("/info/json").toString());
        NetworkManager network;
        network.Setup(1, 1);
        QSignalSpy cdnDone(&network, &NetworkManager::onCDNInfoFinished);

        // The script answers the TXT query (-q=TXT, with the host in $2) with CRLF lines and a
        // blank line. Any other call gets a Name line for its first argument, so the expected
        // reports show the cleaned text.
        const QString program =
            StandIn(QStringLiteral("lookup"), "case \"$1\" in\n"
                                              "-q=TXT) printf 'a %s\\r\\n\\r\\nb\\r\\n' \"$2\" ;;\n"
                                              "*) printf 'Name:\\t%s\\r\\n' \"$1\" ;;\n"
                                              "esac\n");
        Diagnostics diagnostics(&network);
        diagnostics.SetLookupProgram(program);
        // The report keeps this order: the CDN's TXT lookup first, then one entry per host in the
        // order given here.
        diagnostics.SetHosts({QStringLiteral("127.0.0.1"), QStringLiteral("localhost")});
        QSignalSpy finished(&diagnostics, &Diagnostics::finished);

        QVERIFY(diagnostics.Start());
        // A second Start while the first run is still going is refused and returns false.
        QVERIFY(!diagnostics.Start());
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(cdnDone.count(), 1);
        // Although finished() waited for the CDN information, the server saw exactly one request
        // for it.
        QCOMPARE(cdn.Requests().size(), 1);
        QCOMPARE(finished.first().first().toStringList(),
                 QStringList({QStringLiteral("NSLOOKUP:\na localhost\nb\n"),
                              QStringLiteral("NSLOOKUP 127.0.0.1:\nName:\t127.0.0.1\n"),
                              QStringLiteral("NSLOOKUP localhost:\nName:\tlocalhost\n")}));
        QCOMPARE(LogCollector::Count(QStringLiteral("NSLOOKUP")), 3);
        QVERIFY(!diagnostics.IsRunning());

        // A 200 ms wait brings no late second finished(), and once the run is over the object
        // accepts a new Start.
        QTest::qWait(200);
        QCOMPARE(finished.count(), 1);
        QVERIFY(diagnostics.Start());
        QVERIFY(finished.wait(10000));
    }

    // A lookup that hangs is cut off at its time-out with what it printed,
    // and the event loop runs all the while.
    void hangingLookupIsCutOffWithoutBlocking()
    {
        // Nothing is expected to listen on port 1 of loopback, so the CDN request ends in an error
        // without holding up finished().
        NetworkManager::SetCdnInfoUrl(QStringLiteral("http://127.0.0.1:1/info/json"));
        NetworkManager network;
        network.Setup(1, 1);
        Diagnostics diagnostics(&network);
        diagnostics.SetLookupProgram(
            StandIn(QStringLiteral("hang"), "printf 'partial\\r\\n'\nexec sleep 30\n"));
        // The 600 ms time-out cuts the process off; the report keeps the line it printed before
        // hanging.
        diagnostics.SetLookupTimeout(600);
        QSignalSpy finished(&diagnostics, &Diagnostics::finished);

        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        // A 10 ms ticker counts event-loop turns. At least 20 ticks during the wait show that the
        // loop kept running while the lookup hung.
        ticker.start(10);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(diagnostics.Start());
        QVERIFY(finished.wait(10000));
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        QCOMPARE(finished.first().first().toStringList(),
                 QStringList{QStringLiteral("NSLOOKUP:\npartial\n")});
    }

    void missingLookupToolStillFinishes()
    {
        NetworkManager::SetCdnInfoUrl(QStringLiteral("http://127.0.0.1:1/info/json"));
        NetworkManager network;
        network.Setup(1, 1);
        Diagnostics diagnostics(&network);
        // No file exists at this path, so the process cannot start. Each lookup still yields its
        // header with empty output, and finished() still arrives.
        diagnostics.SetLookupProgram(m_dir.filePath(QStringLiteral("no-such-tool")));
        diagnostics.SetHosts({QStringLiteral("127.0.0.1")});
        QSignalSpy finished(&diagnostics, &Diagnostics::finished);
        QVERIFY(diagnostics.Start());
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toStringList(),
                 QStringList({QStringLiteral("NSLOOKUP:\n"), QStringLiteral("NSLOOKUP 127.0.0.1:\n")}));
    }

    // The system's nslookup, asking a name server on loopback only.
    void realLookupOnLoopback()
    {
        // Skips the test when the tool is not on PATH rather than failing it.
        if (QStandardPaths::findExecutable(QStringLiteral("nslookup")).isEmpty())
            QSKIP("nslookup is not installed (bind9-dnsutils)");
        NetworkManager::SetCdnInfoUrl(QStringLiteral("http://127.0.0.1:1/info/json"));
        NetworkManager network;
        network.Setup(1, 1);
        Diagnostics diagnostics(&network);
        diagnostics.SetNameServer(QStringLiteral("127.0.0.1"));
        diagnostics.SetHosts({QStringLiteral("127.0.0.1")});
        diagnostics.SetLookupTimeout(5000);
        QSignalSpy finished(&diagnostics, &Diagnostics::finished);
        QVERIFY(diagnostics.Start());
        QVERIFY(finished.wait(20000));
        const QStringList lines = finished.first().first().toStringList();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).startsWith(QLatin1String("NSLOOKUP:\n")));
        QVERIFY(lines.at(1).startsWith(QLatin1String("NSLOOKUP 127.0.0.1:\n")));
        // Whether a name server answers there or refuses, the output names it.
        QVERIFY2(lines.at(1).contains(QLatin1String("127.0.0.1#53")), qPrintable(lines.at(1)));
        // The real tool's output passes through the same cleaning, so no carriage return survives.
        QVERIFY(!lines.at(1).contains(QLatin1Char('\r')));
    }
};

QTEST_GUILESS_MAIN(TestDiagnostics)

#include "tst_diagnostics.moc"
