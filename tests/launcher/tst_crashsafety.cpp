// The real launcher process, killed with SIGKILL at seeded random moments of
// a fresh install and of a delta update, over and over, each next start
// carrying on from what the killed one left.
//
// After every kill the game folder may hold only files of a published
// version at their own paths, or files under the temporary names the engine
// writes beside their final place (which a later run removes); the version
// file names a published version and, when it names the latest one, the
// folder is exactly that version; a run that showed Play left the whole
// version in place. The last run of each chain must end at Play over the
// published version, with nothing else left behind.
//
// Kill moments are drawn from the seed as a delay after a line of the log
// ("Game needs update" or "Update of files needed"), within the time a whole
// update took on this machine in a first, uninterrupted run, and a fifth
// more. The site answers slowly (nginx limit_rate) so that an install lasts
// a few seconds.
//
// TESSARY_CRASH_SEED and TESSARY_CRASH_POINTS choose the seed and the number
// of kill points (split between the install and the update); bench/crashsafety
// runs this binary with many more points.

#include "NginxServer.h"
#include "SiteFixture.h"
#include "SitePublisher.h"
#include "TestCertificate.h"
#include "TestUtils.h"

#include "util/Utils.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

const QString kVersionFile = QStringLiteral("Tessary-Online.app/Contents/Resources/version.txt");
const QString kTimeFile = QStringLiteral("manifest_time");
const QString kNeedsUpdate = QStringLiteral("Game needs update");
const QString kUpdateStarted = QStringLiteral("Update of files needed");
const QString kPlay = QStringLiteral("Action button: Play");
const QString kRetry = QStringLiteral("Action button: Retry");

// How fast the site answers each request: the largest zipped file of the
// sample game then takes about three seconds, so that kills land among the
// downloads and not only after them.
constexpr qint64 kRateLimit = 600 * 1024;
constexpr int kStartTimeoutMs = 60000;
constexpr int kFinishTimeoutMs = 90000;

// Names a file is written under before it takes its final place (by the
// engine, and by QSaveFile for the manifest's time), and the new version file
// that waits for the end of the update.
bool IsTemporaryName(const QString& relative)
{
    return relative.endsWith(QLatin1String(".tessary-new")) ||
           relative.endsWith(QLatin1String(".newpatched")) ||
           relative == kVersionFile + QStringLiteral(".temp") ||
           (relative.startsWith(kTimeFile + QLatin1Char('.')) && relative.size() == kTimeFile.size() + 7);
}

bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = Utils::AppendPath(to, QDir(from).relativeFilePath(source));
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// Passes `holds` through; when it is false, prints `detail` whole first
// (a failure message of QTest is cut short).
bool Explained(bool holds, const QString& detail)
{
    if (!holds)
        qWarning("%s", qPrintable(detail));
    return holds;
}

quint32 numberFromEnvironment(const char* name, quint32 fallback)
{
    bool ok = false;
    const uint value = qEnvironmentVariable(name).toUInt(&ok);
    return ok ? value : fallback;
}

// The launcher as a child process; a test that fails half-way does not
// leave it running.
class LauncherProcess : public QProcess
{
public:
    ~LauncherProcess() override
    {
        if (state() != NotRunning) {
            kill();
            waitForFinished(10000);
        }
    }
};

// What a kill left, judged against the published versions.
struct TreeState
{
    QString sVersionNamed; // what the version file names; empty when it is missing
    bool bEqualsTarget = false;
    int iFilesAtTarget = 0;
    QStringList temporaries;
};

// Where a killed run was, by its log.
enum class Phase
{
    Checking, // the update was decided; clean-up and check, no file written yet
    Updating, // the file update ran
    Done,     // Play was shown
};

struct Tally
{
    int iKills = 0;
    int iChecking = 0;
    int iUpdating = 0;
    int iDone = 0;
    int iLeftTemporaries = 0;
    int iPartialTrees = 0; // kills that left some files old and some new
};

} // namespace

class TestCrashSafety : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void killedRunsLeaveAnInstallableGame_data();
    void killedRunsLeaveAnInstallableGame();
    void fullCheckOfAFreshInstallSurvivesAKill_data();
    void fullCheckOfAFreshInstallSurvivesAKill();

private:
    bool Publish(const QString& site, const QString& version);
    QString AppData() const
    {
        return Utils::AppendPath(m_sHome,
                                 QStringLiteral(".local/share/Quillmark GmbH/Tessary Online Launcher"));
    }
    QString GameFolder() const { return Utils::AppendPath(AppData(), QStringLiteral("local")); }
    QString LogPath() const { return Utils::AppendPath(AppData(), QStringLiteral("launcher.log")); }
    QString Log() const { return QString::fromUtf8(TestUtils::ReadFile(LogPath())); }
    QString WriteServerList(const QString& site);
    void StartLauncher(QProcess& process, const QString& servers);
    // Polls the log until one of `lines` appears: its index, or -1 when the
    // deadline passed or the launcher ended first.
    int WaitForLog(QProcess& process, const QStringList& lines, int timeoutMs);
    void Kill(QProcess& process);
    // Checks what a killed or finished run left; empty when all holds.
    QString Inspect(const QStringList& versions, const QString& target, bool playShown,
                    TreeState& state) const;
    QStringList RunFolders() const;
    bool PrepareStart(const QString& from);
    QString Describe(QProcess& process) const;

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/crash safety-XXXXXX")};
    QString m_sRoot;                                   // what nginx serves; its path holds a blank
    QString m_sGames;                                  // the sample game's versions as published
    QString m_sHome;                                   // the launcher's home for the current chain
    QMap<QString, QMap<QString, QString>> m_published; // version -> path -> MD5
    std::unique_ptr<NginxServer> m_server;
    quint32 m_iSeed = 1;
    int m_iPoints = 32;
    Tally m_total;
    QElapsedTimer m_clock;
};

bool TestCrashSafety::Publish(const QString& site, const QString& version)
{
    SitePublisher publisher;
    publisher.SetDeltaTool(QStringLiteral(XDELTA3));
    QString error;
    if (!publisher.PublishGame(site, version, Utils::AppendPath(m_sGames, version), -1, error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

void TestCrashSafety::initTestCase()
{
    m_clock.start();
    QVERIFY(m_dir.isValid());
    m_iSeed = numberFromEnvironment("TESSARY_CRASH_SEED", 1);
    m_iPoints = int(numberFromEnvironment("TESSARY_CRASH_POINTS", 32));
    qInfo("CRASHSAFETY seed %u, %d kill points", m_iSeed, m_iPoints);

    m_sRoot = m_dir.filePath(QStringLiteral("w w w"));
    m_sGames = m_dir.filePath(QStringLiteral("games"));
    const QStringList versions{QStringLiteral("1.0.0.1"), QStringLiteral("1.0.0.2")};
    QVERIFY(SiteFixture::WriteSampleGames(m_sGames, versions));
    for (const QString& version : versions) {
        m_published.insert(version, SiteFixture::Digests(Utils::AppendPath(m_sGames, version)));
        QVERIFY(m_published.value(version).contains(kVersionFile));
    }
    // One site with the first release only, one that also has the second
    // with deltas from the first.
    QVERIFY(Publish(Utils::AppendPath(m_sRoot, QStringLiteral("install")), versions.at(0)));
    QVERIFY(Publish(Utils::AppendPath(m_sRoot, QStringLiteral("update")), versions.at(0)));
    QVERIFY(Publish(Utils::AppendPath(m_sRoot, QStringLiteral("update")), versions.at(1)));
    QVERIFY(TestUtils::WriteFile(Utils::AppendPath(m_sRoot, QStringLiteral("news/index.html")),
                                 "<html><body>news</body></html>"));
    QVERIFY(TestUtils::WriteFile(Utils::AppendPath(m_sRoot, QStringLiteral("probe.json")),
                                 "{\"status\": \"online\"}"));

    TestCertificate certificate;
    QString error;
    QVERIFY2(TestCertificate::Make(m_dir.path(), QStringLiteral("site"), QStringLiteral("/CN=127.0.0.1"),
                                   certificate, error),
             qPrintable(error));
    m_server = std::make_unique<NginxServer>();
    m_server->SetRateLimit(kRateLimit);
    QVERIFY2(m_server->Start(m_sRoot, certificate, error), qPrintable(error));
}

void TestCrashSafety::cleanupTestCase()
{
    if (m_server)
        m_server->Stop();
    qInfo("CRASHSAFETY total: %d kill points (%d while checking, %d while updating, %d after Play), "
          "%d left partial trees, %d left temporary files, seed %u, %lld s",
          m_total.iKills, m_total.iChecking, m_total.iUpdating, m_total.iDone, m_total.iPartialTrees,
          m_total.iLeftTemporaries, m_iSeed, m_clock.elapsed() / 1000);
}

QString TestCrashSafety::WriteServerList(const QString& site)
{
    const QString base = m_server->HttpUrl(QStringLiteral("/")).toString();
    const QByteArray json =
        QStringLiteral("{\"servers\": [{\"key\": \"local\", \"update\": \"%1%2/\", "
                       "\"launcher\": \"%1news/\", \"newsbox\": \"%1news/\", "
                       "\"statusfile\": \"%1status.txt\", \"serverstatus\": \"%1probe.json\"}]}")
            .arg(base, site)
            .toUtf8();
    const QString path = Utils::AppendPath(m_sHome, QStringLiteral("servers.json"));
    return TestUtils::WriteFile(path, json) ? path : QString();
}

void TestCrashSafety::StartLauncher(QProcess& process, const QString& servers)
{
    // The launcher empties its log when it starts; until then the log of the
    // run before would be read as this one's.
    QFile::remove(LogPath());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys()) {
        if (key.startsWith(QLatin1String("XDG_")))
            env.remove(key);
    }
    env.remove(QStringLiteral("TESSARY_BUNDLE_PARENT"));
    env.insert(QStringLiteral("HOME"), m_sHome);
    env.insert(QStringLiteral("TMPDIR"), Utils::AppendPath(m_sHome, QStringLiteral("tmp")));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("TESSARY_AUTO_ANSWER_BOXES"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(TESSARY_LAUNCHER_PATH),
                  {QStringLiteral("--loglevel"), QStringLiteral("1"), QStringLiteral("--servers"), servers,
                   QStringLiteral("SERVER_local"), QStringLiteral("DEVMODE")});
    process.waitForStarted(10000);
}

int TestCrashSafety::WaitForLog(QProcess& process, const QStringList& lines, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const QString log = Log();
        for (int i = 0; i < lines.size(); ++i) {
            if (log.contains(lines.at(i)))
                return i;
        }
        if (process.state() != QProcess::Running || clock.elapsed() > timeoutMs)
            return -1;
        QTest::qWait(5);
    }
}

void TestCrashSafety::Kill(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill(); // SIGKILL
    process.waitForFinished(10000);
}

QString TestCrashSafety::Describe(QProcess& process) const
{
    const QStringList lines = Log().split(QLatin1Char('\n'));
    return QStringLiteral("launcher state %1, exit %2; stderr:\n%3\nlog tail:\n%4")
        .arg(int(process.state()))
        .arg(process.exitCode())
        .arg(QString::fromLocal8Bit(process.readAllStandardError().right(2000)),
             lines.mid(qMax(0, lines.size() - 40)).join(QLatin1Char('\n')));
}

QStringList TestCrashSafety::RunFolders() const
{
    const QDir base(Utils::AppendPath(m_sHome, QStringLiteral("tmp/tessary-%1").arg(::geteuid())));
    return base.entryList({QStringLiteral("Tessary Online Launcher-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

QString TestCrashSafety::Inspect(const QStringList& versions, const QString& target, bool playShown,
                                 TreeState& state) const
{
    QMap<QString, QString> tree = SiteFixture::Digests(GameFolder());
    tree.remove(kTimeFile);
    const QMap<QString, QString>& latest = m_published.value(target);

    QStringList faults;
    QMap<QString, QString> installed; // the tree without our temporary files
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        if (IsTemporaryName(it.key())) {
            state.temporaries.append(it.key());
            continue;
        }
        installed.insert(it.key(), it.value());
        bool known = false;
        for (const QString& version : versions)
            known = known || m_published.value(version).value(it.key()) == it.value();
        if (!known)
            faults.append(QStringLiteral("%1 is no published version of that file").arg(it.key()));
        if (latest.value(it.key()) == it.value())
            ++state.iFilesAtTarget;
    }
    state.bEqualsTarget = installed == latest && state.temporaries.isEmpty();

    const QString versionFile = Utils::AppendPath(GameFolder(), kVersionFile);
    if (QFileInfo::exists(versionFile)) {
        const QString digest = installed.value(kVersionFile);
        for (const QString& version : versions) {
            if (m_published.value(version).value(kVersionFile) == digest)
                state.sVersionNamed = version;
        }
        if (state.sVersionNamed.isEmpty())
            faults.append(QStringLiteral("the version file names no published version"));
    }
    if (state.sVersionNamed == target && !state.bEqualsTarget)
        faults.append(
            QStringLiteral("the version file names %1 over a folder that differs from it").arg(target));
    if (playShown && !(state.bEqualsTarget && state.sVersionNamed == target))
        faults.append(QStringLiteral("Play was shown over a folder that is not %1").arg(target));
    if (!faults.isEmpty()) {
        QStringList detail;
        for (auto it = latest.cbegin(); it != latest.cend(); ++it) {
            if (tree.value(it.key()) != it.value())
                detail.append(
                    QStringLiteral("  %1: %2, published %3")
                        .arg(it.key(), tree.value(it.key(), QStringLiteral("missing")), it.value()));
        }
        for (const QString& temporary : state.temporaries)
            detail.append(QStringLiteral("  %1: temporary").arg(temporary));
        faults.append(QStringLiteral("differences from %1:\n%2").arg(target, detail.join(QLatin1Char('\n'))));
    }
    return faults.join(QLatin1Char('\n'));
}

bool TestCrashSafety::PrepareStart(const QString& from)
{
    if (!QDir(GameFolder()).removeRecursively())
        return false;
    return from.isEmpty() || copyTree(Utils::AppendPath(m_sGames, from), GameFolder());
}

void TestCrashSafety::killedRunsLeaveAnInstallableGame_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("from"); // installed before the first run; empty: nothing
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("versions"); // what the site has published
    QTest::addColumn<int>("stream");           // of random numbers, beside the seed
    QTest::newRow("fresh install") << QStringLiteral("install") << QString() << QStringLiteral("1.0.0.1")
                                   << QStringList{QStringLiteral("1.0.0.1")} << 0;
    QTest::newRow("delta update") << QStringLiteral("update") << QStringLiteral("1.0.0.1")
                                  << QStringLiteral("1.0.0.2")
                                  << QStringList{QStringLiteral("1.0.0.1"), QStringLiteral("1.0.0.2")} << 1;
}

void TestCrashSafety::killedRunsLeaveAnInstallableGame()
{
    QFETCH(QString, site);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, versions);
    QFETCH(int, stream);
    const int points = m_iPoints / 2 + (stream == 0 ? m_iPoints % 2 : 0);
    const quint32 seeds[] = {m_iSeed, quint32(stream)};
    QRandomGenerator random(seeds, seeds + 2);

    QTemporaryDir home(m_dir.filePath(QStringLiteral("home-XXXXXX")));
    QVERIFY(home.isValid());
    m_sHome = home.path();
    QVERIFY(QDir(m_sHome).mkpath(QStringLiteral("tmp")));
    const QString servers = WriteServerList(site);
    QVERIFY(!servers.isEmpty());
    QVERIFY(PrepareStart(from));

    // One whole run first: how long the rest of the run takes after each of
    // two moments, the update decided and the file update started, gives the
    // spans the kills are spread over on this machine.
    const QStringList anchors{kNeedsUpdate, kUpdateStarted};
    qint64 spans[2] = {0, 0};
    {
        LauncherProcess launcher;
        StartLauncher(launcher, servers);
        QVERIFY2(Explained(WaitForLog(launcher, {kNeedsUpdate}, kStartTimeoutMs) == 0, Describe(launcher)),
                 "see the warning above");
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(Explained(WaitForLog(launcher, {kUpdateStarted}, kFinishTimeoutMs) == 0, Describe(launcher)),
                 "see the warning above");
        const qint64 started = clock.elapsed();
        QVERIFY2(Explained(WaitForLog(launcher, {kPlay, kRetry}, kFinishTimeoutMs) == 0, Describe(launcher)),
                 "see the warning above");
        spans[0] = clock.elapsed();
        spans[1] = spans[0] - started;
        Kill(launcher);
        TreeState state;
        const QString faults = Inspect(versions, to, true, state);
        QVERIFY2(Explained(faults.isEmpty(), faults + QLatin1Char('\n') + Describe(launcher)),
                 "see the warning above");
        QVERIFY(PrepareStart(from));
    }
    // A fifth more, so that some kills fall on the last steps of the update
    // (the version file) or after Play.
    for (qint64& span : spans)
        span += span / 5 + 1;
    qInfo("CRASHSAFETY %s: %d kill points, 0..%lld ms after \"%s\" or 0..%lld ms after \"%s\"",
          QTest::currentDataTag(), points, spans[0], qPrintable(anchors.at(0)), spans[1],
          qPrintable(anchors.at(1)));

    Tally tally;
    for (int kill = 1; kill <= points; ++kill) {
        LauncherProcess launcher;
        StartLauncher(launcher, servers);
        // A run with nothing left to update shows Play without either moment.
        const int which = int(random.bounded(2u));
        const int seen =
            WaitForLog(launcher, {anchors.at(which), kPlay, kRetry}, kStartTimeoutMs + kFinishTimeoutMs);
        QVERIFY2(Explained(seen == 0 || seen == 1, Describe(launcher)), "see the warning above");
        const qint64 delay = qint64(random.bounded(quint32(spans[which])));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < delay && launcher.state() == QProcess::Running)
            QTest::qWait(int(qMin<qint64>(5, delay - clock.elapsed())));
        QVERIFY2(Explained(launcher.state() == QProcess::Running, Describe(launcher)),
                 "see the warning above");
        Kill(launcher);

        const QString log = Log();
        QVERIFY2(Explained(!log.contains(kRetry), Describe(launcher)), "see the warning above");
        const bool playShown = log.contains(kPlay);
        const Phase phase = playShown                      ? Phase::Done
                            : log.contains(kUpdateStarted) ? Phase::Updating
                                                           : Phase::Checking;
        TreeState state;
        const QString faults = Inspect(versions, to, playShown, state);
        qInfo("kill %d/%d, %lld ms after \"%s\", %s: %d of %d files at %s, version file %s%s", kill, points,
              delay, qPrintable(seen == 0 ? anchors.at(which) : kPlay),
              phase == Phase::Done       ? "after Play"
              : phase == Phase::Updating ? "while updating"
                                         : "while checking",
              state.iFilesAtTarget, m_published.value(to).size(), qPrintable(to),
              state.sVersionNamed.isEmpty() ? "missing" : qPrintable(state.sVersionNamed),
              state.temporaries.isEmpty()
                  ? ""
                  : qPrintable(QStringLiteral(", left ") + state.temporaries.join(QStringLiteral(", "))));
        QVERIFY2(Explained(faults.isEmpty(), faults + QLatin1Char('\n') + Describe(launcher)),
                 "see the warning above");
        // Each run removes the temporary folders of the runs killed before it.
        QVERIFY2(RunFolders().size() <= 1, qPrintable(RunFolders().join(QStringLiteral(", "))));

        for (Tally* counts : {&tally, &m_total}) {
            ++counts->iKills;
            ++(phase == Phase::Done       ? counts->iDone
               : phase == Phase::Updating ? counts->iUpdating
                                          : counts->iChecking);
            if (!state.temporaries.isEmpty())
                ++counts->iLeftTemporaries;
            if (!state.bEqualsTarget && state.iFilesAtTarget > 0 &&
                state.iFilesAtTarget < m_published.value(to).size())
                ++counts->iPartialTrees;
        }
        // A finished game has nothing left to interrupt: start over.
        if (state.bEqualsTarget && state.sVersionNamed == to)
            QVERIFY(PrepareStart(from));
    }

    // The last run carries on from the last kill and finishes.
    LauncherProcess launcher;
    StartLauncher(launcher, servers);
    QVERIFY2(Explained(WaitForLog(launcher, {kPlay, kRetry}, kStartTimeoutMs + kFinishTimeoutMs) == 0,
                       Describe(launcher)),
             "see the warning above");
    Kill(launcher);
    TreeState state;
    const QString faults = Inspect(versions, to, true, state);
    QVERIFY2(Explained(faults.isEmpty(), faults + QLatin1Char('\n') + Describe(launcher)),
             "see the warning above");
    QVERIFY(QFileInfo::exists(Utils::AppendPath(GameFolder(), kTimeFile)));
    QCOMPARE(RunFolders().size(), 1);
    // No folder stays that the version does not have.
    QSet<QString> folders;
    for (const QString& path : m_published.value(to).keys()) {
        for (QString folder = QFileInfo(path).path(); folder != QLatin1String(".");
             folder = QFileInfo(folder).path())
            folders.insert(folder);
    }
    QDirIterator subfolders(GameFolder(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
    while (subfolders.hasNext()) {
        const QString folder = QDir(GameFolder()).relativeFilePath(subfolders.next());
        QVERIFY2(folders.contains(folder), qPrintable(folder));
    }
    // Archives carry no modes: whichever run finished gave every file its
    // read and execute rights, also when the run that wrote it was killed.
    QDirIterator files(GameFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFile::Permissions modes = QFileInfo(files.next()).permissions();
        QVERIFY2(modes.testFlag(QFile::ReadOther) && modes.testFlag(QFile::ExeOther),
                 qPrintable(files.filePath()));
    }

    qInfo("CRASHSAFETY %s: %d kill points (%d while checking, %d while updating, %d after Play), "
          "%d left partial trees, %d left temporary files",
          QTest::currentDataTag(), tally.iKills, tally.iChecking, tally.iUpdating, tally.iDone,
          tally.iPartialTrees, tally.iLeftTemporaries);
}

void TestCrashSafety::fullCheckOfAFreshInstallSurvivesAKill_data()
{
    // What asks for a full check: the installer's mark of a fresh install,
    // or a repair or reinstall the player started in an earlier run.
    QTest::addColumn<QByteArray>("marker");
    QTest::newRow("fresh install") << QByteArray("JustInstalled_local=1");
    QTest::newRow("repair asked for") << QByteArray("RepairPending_local=1");
}

void TestCrashSafety::fullCheckOfAFreshInstallSurvivesAKill()
{
    QFETCH(QByteArray, marker);
    // The installer marks a game it has just put in place ("JustInstalled_"
    // and the server's key): its first check reads every file instead of
    // trusting sizes. A file found damaged at its right size must still be
    // repaired when the run that found it is killed before it could.
    const QString version = QStringLiteral("1.0.0.1");
    QTemporaryDir home(m_dir.filePath(QStringLiteral("home-XXXXXX")));
    QVERIFY(home.isValid());
    m_sHome = home.path();
    QVERIFY(QDir(m_sHome).mkpath(QStringLiteral("tmp")));
    const QString servers = WriteServerList(QStringLiteral("install"));
    QVERIFY(!servers.isEmpty());
    QVERIFY(PrepareStart(version));
    QVERIFY(TestUtils::WriteFile(
        Utils::AppendPath(m_sHome, QStringLiteral(".config/Quillmark GmbH/Tessary Online Launcher.conf")),
        "[General]\n" + marker + "\n"));

    // The largest file, whose download takes seconds, with one byte changed.
    QString damaged;
    qint64 largest = 0;
    for (const QString& path : m_published.value(version).keys()) {
        const qint64 size = QFileInfo(Utils::AppendPath(GameFolder(), path)).size();
        if (size > largest) {
            largest = size;
            damaged = path;
        }
    }
    QFile file(Utils::AppendPath(GameFolder(), damaged));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(largest / 2));
    const char byte = file.peek(1).at(0);
    QVERIFY(file.putChar(char(~byte)));
    file.close();

    {
        LauncherProcess launcher;
        StartLauncher(launcher, servers);
        // Only the full check sees the damage and starts an update.
        QVERIFY2(Explained(WaitForLog(launcher, {kUpdateStarted, kPlay, kRetry}, kStartTimeoutMs) == 0,
                           Describe(launcher)),
                 "see the warning above");
        Kill(launcher);
    }
    LauncherProcess launcher;
    StartLauncher(launcher, servers);
    QVERIFY2(Explained(WaitForLog(launcher, {kPlay, kRetry}, kStartTimeoutMs + kFinishTimeoutMs) == 0,
                       Describe(launcher)),
             "see the warning above");
    Kill(launcher);
    QCOMPARE(Utils::CalculateMd5(Utils::AppendPath(GameFolder(), damaged)),
             m_published.value(version).value(damaged));
    // Done: the next start trusts sizes again.
    QFile settings(
        Utils::AppendPath(m_sHome, QStringLiteral(".config/Quillmark GmbH/Tessary Online Launcher.conf")));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!settings.readAll().contains(marker));
}

QTEST_GUILESS_MAIN(TestCrashSafety)

#include "tst_crashsafety.moc"
