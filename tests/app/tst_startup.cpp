/*
 * Tests command-line parsing, the routing of Qt messages into the log, and the log a freshly
 * started launcher writes. Parsing and message cases run in this process; launcher cases start the
 * built binary with a temporary HOME through RunLauncher and inspect the log file left under that
 * home or the standard error.
 */
#include "TestUtils.h"
#include "app/CommandLine.h"
#include "app/MessageHandler.h"
#include "log/QsLog.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace QsLogging;

namespace {

// Filled by collect through the logger's functor destination and cleared by the test that reads
// it.
QStringList g_lines;
void collect(const QString& message, Level)
{
    g_lines.append(message);
}

// Appended to the temporary HOME to find the data folder; this holds only because RunLauncher
// removes the XDG variables that would move it.
const QString kDataFolder = QStringLiteral("/.local/share/Quillmark GmbH/Tessary Online Launcher");

struct LauncherRun
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray stdErr;
};

// Starts the built launcher with an empty home folder; it leaves its event
// loop as soon as start-up is done.
LauncherRun RunLauncher(const QString& home, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    // Without the XDG overrides every data, config and cache path derives from the temporary HOME,
    // so the real user's files stay untouched.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.remove(QLatin1String(name));
    // Makes the launcher leave its event loop once start-up is done, so waitForFinished can return
    // on its own.
    env.insert(QStringLiteral("TESSARY_QUIT_AFTER_START"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TESSARY_LAUNCHER_PATH), arguments);
    LauncherRun run;
    // A launcher still running after two minutes is killed, so the test run does not hang on it.
    if (!process.waitForFinished(120000))
        process.kill();
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.stdErr = process.readAllStandardError();
    return run;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("steam");
        QTest::addColumn<QString>("gameServer");
        QTest::addColumn<bool>("localTemp");
        QTest::addColumn<bool>("noUpdate");
        QTest::addColumn<int>("level");

        // With no arguments the level text is empty, so LogLevelFromText must map empty text to
        // InfoLevel.
        QTest::newRow("none") << QStringList() << false << "" << false << false << int(InfoLevel);
        // The short forms take their value as the next word; level 3 gives WarnLevel, and "-n"
        // sets noUpdate but not localTemp.
        QTest::newRow("all short") << QStringList{"-s", "-g", "10.0.0.1:4000", "-n", "-l", "3"} << true
                                   << "10.0.0.1:4000" << false << true << int(WarnLevel);
        QTest::newRow("all long") << QStringList{"--steam", "--localtemp", "--noupdate", "--loglevel=0"}
                                  << true << "" << true << true << int(TraceLevel);
        // Text that is not a number gives TraceLevel, the same as 0, not the default InfoLevel.
        QTest::newRow("level text") << QStringList{"--loglevel", "abc"} << false << "" << false << false
                                    << int(TraceLevel);
        QTest::newRow("level off") << QStringList{"-l", "6"} << false << "" << false << false
                                   << int(OffLevel);
        // Numbers pass through unclamped: 42 stays 42 beyond OffLevel, and -1 stays -1.
        QTest::newRow("level beyond off") << QStringList{"-l", "42"} << false << "" << false << false << 42;
        QTest::newRow("level negative") << QStringList{"-l", "-1"} << false << "" << false << false << -1;
        // Unknown long options, with or without a joined value, are skipped and do not swallow the
        // "-n" between them.
        QTest::newRow("unknown option ignored")
            << QStringList{"--foo", "-n", "--bar=1"} << false << "" << false << true << int(InfoLevel);
        QTest::newRow("bare words") << QStringList{"DEVMODE", "SERVER_staging", "-s"} << true << "" << false
                                    << false << int(InfoLevel);
        // A trailing "-g" without a value leaves the game server empty and keeps the earlier "-n".
        QTest::newRow("missing value")
            << QStringList{"-n", "-g"} << false << "" << false << true << int(InfoLevel);
        QTest::newRow("debugging port") << QStringList{"--remote-debugging-port=45454", "-s"} << true << ""
                                        << false << false << int(InfoLevel);
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, steam);
        QFETCH(QString, gameServer);
        QFETCH(bool, localTemp);
        QFETCH(bool, noUpdate);
        QFETCH(int, level);
        CommandLine commandLine;
        commandLine.Parse(QStringList{QStringLiteral("tessary-launcher")} + arguments);
        QCOMPARE(commandLine.Steam(), steam);
        QCOMPARE(commandLine.GameServer(), gameServer);
        QCOMPARE(commandLine.LocalTemp(), localTemp);
        QCOMPARE(commandLine.NoUpdate(), noUpdate);
        QCOMPARE(int(CommandLine::LogLevelFromText(commandLine.LogLevelText())), level);
    }

    void serversOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        // The separate and joined forms both take the value verbatim, spaces included; a trailing
        // "--servers" with nothing after it gives an empty file.
        QTest::newRow("not given") << QStringList{"-s"} << "";
        QTest::newRow("separate value")
            << QStringList{"--servers", "/a b/servers.json", "-n"} << "/a b/servers.json";
        QTest::newRow("joined value") << QStringList{"--servers=studio.json"} << "studio.json";
        QTest::newRow("missing value") << QStringList{"--servers"} << "";
    }
    void serversOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        CommandLine commandLine;
        commandLine.Parse(QStringList{QStringLiteral("tessary-launcher")} + arguments);
        QCOMPARE(commandLine.ServersFile(), file);
    }

    void qtMessagesReachTheLog()
    {
        // Destroying the logger first drops destinations added elsewhere, so only the functor
        // destination collects lines.
        Logger::destroyInstance();
        g_lines.clear();
        Logger::instance().addDestination(DestinationFactory::MakeFunctorDestination(&collect));
        // The previous handler is reinstalled before any check, so a failing QCOMPARE cannot leave
        // this handler in place.
        const QtMessageHandler previous = qInstallMessageHandler(customMessageOutput);

        // A default context has no file, line or function; the expected text shows it as "(:0, )".
        QMessageLogContext noContext;
        customMessageOutput(QtWarningMsg, noContext, QStringLiteral("plain warning"));
        QMessageLogContext context("file.cpp", 12, "void f()", "cat");
        customMessageOutput(QtCriticalMsg, context, QStringLiteral("with \"context\""));
        // Below the logger's level, so only two of the three messages arrive.
        customMessageOutput(QtDebugMsg, context, QStringLiteral("below the level"));

        qInstallMessageHandler(previous);
        Logger::destroyInstance();

        QCOMPARE(g_lines.size(), 2);
        // Each line starts with the level padded to five characters and a space, and ends with the
        // quoted message, its source location and an escaped "\n"; a critical message becomes
        // ERROR.
        QVERIFY2(g_lines.at(0).startsWith(QLatin1String("WARN  ")), qPrintable(g_lines.at(0)));
        QVERIFY2(g_lines.at(0).endsWith(QLatin1String(" \"plain warning (:0, )\\n\" ")),
                 qPrintable(g_lines.at(0)));
        QVERIFY2(g_lines.at(1).startsWith(QLatin1String("ERROR ")), qPrintable(g_lines.at(1)));
        QVERIFY2(
            g_lines.at(1).endsWith(QLatin1String(" \"with \\\"context\\\" (file.cpp:12, void f())\\n\" ")),
            qPrintable(g_lines.at(1)));
    }

    void launcherLog_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("sslLinesFirst");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("traceLines");
        // Three SSL lines open the log unless the level is off ("6"), where the file exists but
        // stays empty; level text that is no number brings trace lines.
        QTest::newRow("no arguments") << QStringList() << true << false << false;
        QTest::newRow("unknown option") << QStringList{"--foo", "--bar=2"} << true << false << false;
        QTest::newRow("log off") << QStringList{"--loglevel", "6"} << false << true << false;
        QTest::newRow("level text") << QStringList{"--loglevel", "abc"} << true << false << true;
    }
    void launcherLog()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, sslLinesFirst);
        QFETCH(bool, empty);
        QFETCH(bool, traceLines);

        QTemporaryDir home;
        const LauncherRun run = RunLauncher(home.path(), arguments);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);

        const QString log = home.path() + kDataFolder + QStringLiteral("/launcher.log");
        QVERIFY(QFile::exists(log));
        const QStringList lines = TestUtils::ReadLines(log);
        QCOMPARE(lines.isEmpty(), empty);
        if (sslLinesFirst) {
            // The first three lines are SSL reports, each an INFO tag and a timestamp with
            // milliseconds.
            QVERIFY(lines.size() >= 3);
            const QString time = QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}");
            const QStringList shapes{
                QStringLiteral("^INFO  ") + time + QStringLiteral(" SSL Support:  (true|false) $"),
                QStringLiteral("^INFO  ") + time + QStringLiteral(" SSL lib Compile Time:  \".*\" $"),
                QStringLiteral("^INFO  ") + time + QStringLiteral(" SSL lib Run Time:  \".*\" $")};
            for (int i = 0; i < 3; ++i)
                QVERIFY2(QRegularExpression(shapes.at(i)).match(lines.at(i)).hasMatch(),
                         qPrintable(lines.at(i)));
        }
        const bool hasTrace = std::any_of(lines.begin(), lines.end(), [](const QString& l) {
            return l.startsWith(QLatin1String("TRACE"));
        });
        QCOMPARE(hasTrace, traceLines);
    }

    void launcherRunsWithoutLogFolder()
    {
        QTemporaryDir home;
        // A plain file where the data folder's parent should be.
        QVERIFY(TestUtils::WriteFile(home.path() + QStringLiteral("/.local/share/Quillmark GmbH"), "x"));
        const LauncherRun run = RunLauncher(home.path(), QStringList());
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        // Start-up must still finish with code 0 and report the failure on standard error instead.
        QVERIFY2(run.stdErr.contains("QsLog: could not open log file "), run.stdErr.constData());
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
