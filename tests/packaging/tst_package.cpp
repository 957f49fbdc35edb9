// The Debian package as a player's system gets it: built with cpack from
// this build into a scratch folder, unpacked with dpkg-deb, checked by the
// tools Debian checks packages with, and the launcher started from the
// unpacked tree.

#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Outcome of one child process started by Run; iExitCode and sOutput are filled in even when
// bFinished is false, so a failure message can still show what the tool printed before it was
// stopped.
struct RunResult
{
    // True only when the process ended by itself within the timeout; a timeout or a crash leaves
    // it false, so callers check it before trusting iExitCode.
    bool bFinished = false;
    int iExitCode = -1;
    QString sOutput; // standard output and error, merged
};

// Starts the program with its two output streams merged and waits up to timeoutMs. On timeout or
// abnormal exit it kills the process, then waits again so the exit code and all output come from a
// finished process. env defaults to the test's own environment; launcherStartsFromTheUnpackedTree
// passes a changed copy.
RunResult Run(const QString& program, const QStringList& arguments, int timeoutMs,
              const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    // One merged stream lets a single readAll give the failure text in the order the tool wrote
    // it, warnings and errors together.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    RunResult result;
    // A process killed by a signal also finishes, but its exit code means nothing, so only a
    // normal exit counts as finished.
    result.bFinished = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    if (!result.bFinished)
        process.kill();
    // After a kill this reaps the process, so exitCode and readAll below see its final state and
    // not a still-running child.
    process.waitForFinished();
    result.iExitCode = process.exitCode();
    result.sOutput = QString::fromLocal8Bit(process.readAll());
    return result;
}

// Bundle location relative to the filesystem root, with no leading slash, so Root() can prefix the
// unpacked tree and the link rows can prefix "/" for the installed path.
const QString kBundle = QStringLiteral("usr/lib/tessary-launcher/Tessary-Online.app");
// Reverse-domain id that names the desktop entry, the metainfo file and every icon; these rows and
// the Debian checks all build paths from it.
const QString kAppId = QStringLiteral("com.quillmark.TessaryLauncher");

} // namespace

// initTestCase builds and unpacks the package once. Every other slot reads m_sDeb or the tree
// under m_root. When initTestCase fails, QtTest runs none of the other slots.
class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controlFields();
    void everyEntryOwnedByRootWithPlainModes();
    void installedFiles_data();
    void installedFiles();
    void linksPointIntoTheSystem_data();
    void linksPointIntoTheSystem();
    void checkedByDebianTools_data();
    void checkedByDebianTools();
    void launcherStartsFromTheUnpackedTree();

private:
    // Maps a path as the package installs it to its place in the unpacked tree, e.g.
    // "usr/bin/tessary-launcher" becomes "<m_root>/usr/bin/tessary-launcher".
    QString Root(const QString& relative) const { return m_root.path() + QLatin1Char('/') + relative; }

    // Receives cpack's staging tree and the .deb; deleted together with the test object.
    QTemporaryDir m_scratch;
    // Stands in for "/" on a player's system: dpkg-deb -x extracts the package's files here.
    QTemporaryDir m_root;
    // Full path of the one package cpack produced; controlFields, the contents listing and lintian
    // read it.
    QString m_sDeb;
    // Build folder from TESSARY_BUILD_DIR; it holds CPackConfig.cmake and the built bundle whose
    // translations installedFiles_data lists.
    QString m_sBuild;
};

void TestPackage::initTestCase()
{
    QVERIFY(m_scratch.isValid() && m_root.isValid());
    m_sBuild = qEnvironmentVariable("TESSARY_BUILD_DIR");
    // Fails with the folder as the message when the variable is unset or points to a folder that
    // was never configured. This happens before minutes are spent in cpack.
    QVERIFY2(QFileInfo::exists(m_sBuild + QStringLiteral("/CPackConfig.cmake")), qPrintable(m_sBuild));

    // cpack writes its staging tree and the package into the scratch folder
    // only, so this test can run beside the others.
    const RunResult cpack =
        Run(QStringLiteral(TESSARY_CPACK),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
             m_sBuild + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), m_scratch.path()},
            480000);
    // cpack's own output becomes the failure message, so a packaging error is visible in the test
    // log.
    QVERIFY2(cpack.bFinished && cpack.iExitCode == 0, qPrintable(cpack.sOutput));
    const QStringList debs =
        QDir(m_scratch.path()).entryList({QStringLiteral("tessary-launcher_*.deb")}, QDir::Files);
    // The glob must match exactly one file so that m_sDeb names the package unambiguously.
    QCOMPARE(debs.size(), 1);
    m_sDeb = m_scratch.filePath(debs.first());

    // dpkg-deb -x only extracts the data archive. It runs no maintainer scripts and does not touch
    // the dpkg database, so no root rights are needed.
    const RunResult unpack =
        Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_sDeb, m_root.path()}, 120000);
    QVERIFY2(unpack.bFinished && unpack.iExitCode == 0, qPrintable(unpack.sOutput));
}

void TestPackage::controlFields()
{
    // Returns one control field with its trailing newline trimmed. For a missing field it returns
    // whatever dpkg-deb printed, which then fails the comparison it feeds.
    const auto field = [this](const char* name) {
        const RunResult r =
            Run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_sDeb, QLatin1String(name)}, 60000);
        return r.sOutput.trimmed();
    };
    QCOMPARE(field("Package"), QStringLiteral("tessary-launcher"));
    QCOMPARE(field("Version"), QStringLiteral(TESSARY_VERSION));
    QCOMPARE(field("Section"), QStringLiteral("misc"));
    // Must equal the host's own dpkg architecture, e.g. amd64 on an amd64 build machine, because
    // cpack packages the binaries built here.
    QCOMPARE(field("Architecture"),
             Run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}, 60000).sOutput.trimmed());

    // The scanned libraries and the one tool the bundle only links to.
    const QStringList depends =
        field("Depends").split(QRegularExpression(QStringLiteral("\\s*,\\s*")), Qt::SkipEmptyParts);
    // Accepts an entry that is either the bare name or the name followed by a space, so "libc6 (>=
    // 2.34)" satisfies "libc6" but "libc6-dev" does not.
    const auto needs = [&depends](const QString& name) {
        return std::any_of(depends.begin(), depends.end(), [&name](const QString& d) {
            return d == name || d.startsWith(name + QLatin1Char(' '));
        });
    };
    for (const char* name :
         {"xdelta3", "libqt5webenginewidgets5", "libqt5network5", "libzip4", "libssl3", "libc6"})
        QVERIFY2(needs(QLatin1String(name)),
                 qPrintable(QStringLiteral("%1 not in Depends: %2")
                                .arg(QLatin1String(name), depends.join(QStringLiteral(", ")))));
}

void TestPackage::everyEntryOwnedByRootWithPlainModes()
{
    // A build folder's umask or owner must not leak into what dpkg installs.
    const RunResult listing = Run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_sDeb}, 60000);
    QVERIFY(listing.bFinished && listing.iExitCode == 0);
    // Each listing line is tar-style: mode, owner/group, size, date, time, path.
    const QStringList lines = listing.sOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 20);
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Symlink lines carry " -> target" after the path and so have more than six parts; the
        // path still sits in the sixth.
        QVERIFY2(parts.size() >= 6, qPrintable(line));
        QVERIFY2(parts.at(1) == QLatin1String("root/root"), qPrintable(line));
        const QString path = parts.at(5);
        // Only the root entry and paths under ./usr/ are allowed, so nothing lands in /etc, /opt
        // or a home folder.
        QVERIFY2(path.startsWith(QLatin1String("./usr/")) || path == QLatin1String("./"), qPrintable(line));
        const QString mode = parts.at(0);
        // Allows 755 folders, 644 files, 755 programs and symlinks; a group-writable, setuid or
        // owner-only mode fails.
        const bool plain = mode == QLatin1String("drwxr-xr-x") || mode == QLatin1String("-rw-r--r--") ||
                           mode == QLatin1String("-rwxr-xr-x") || mode == QLatin1String("lrwxrwxrwx");
        QVERIFY2(plain, qPrintable(line));
    }
}

void TestPackage::installedFiles_data()
{
    // Rows name paths relative to the filesystem root; executable is the exact expected execute
    // bit, so a data file marked executable fails too.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<int>("iconSize"); // 0: not a rendered icon

    QTest::newRow("launcher") << kBundle + QStringLiteral("/Contents/MacOS/tessary-launcher") << true << 0;
    QTest::newRow("version file") << kBundle + QStringLiteral("/Contents/Resources/version.txt") << false
                                  << 0;
    QTest::newRow("server list") << kBundle + QStringLiteral("/Contents/Resources/servers.json") << false
                                 << 0;
    // Every translation the build compiled, and English whatever the build holds.
    QStringList translations = QDir(m_sBuild + QStringLiteral("/Tessary-Online.app/Contents/Resources"))
                                   .entryList({QStringLiteral("tessarylauncher_*.qm")}, QDir::Files);
    // English is added even when the build lacks it, so its absence from the package fails instead
    // of silently shrinking the list.
    if (!translations.contains(QStringLiteral("tessarylauncher_en.qm")))
        translations.append(QStringLiteral("tessarylauncher_en.qm"));
    for (const QString& name : translations) {
        QTest::newRow(qPrintable(name))
            << kBundle + QStringLiteral("/Contents/Resources/") + name << false << 0;
    }
    QTest::newRow("command") << QStringLiteral("usr/bin/tessary-launcher") << true << 0;
    QTest::newRow("desktop entry") << QStringLiteral("usr/share/applications/%1.desktop").arg(kAppId) << false
                                   << 0;
    QTest::newRow("metainfo") << QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(kAppId) << false
                              << 0;
    QTest::newRow("scalable icon")
        << QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(kAppId) << false << 0;
    // Each hicolor PNG size gets its own row; iconSize makes installedFiles decode it and compare
    // its exact dimensions.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        QTest::newRow(qPrintable(QStringLiteral("icon %1").arg(size)))
            << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId) << false
            << size;
    }
    QTest::newRow("copyright") << QStringLiteral("usr/share/doc/tessary-launcher/copyright") << false << 0;
    QTest::newRow("changelog") << QStringLiteral("usr/share/doc/tessary-launcher/changelog.gz") << false << 0;
    QTest::newRow("manual page") << QStringLiteral("usr/share/man/man1/tessary-launcher.1.gz") << false << 0;
}

void TestPackage::installedFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    QFETCH(int, iconSize);

    // QFileInfo follows symlinks, so the "command" row passes only when its relative link resolves
    // to a real file inside the unpacked tree.
    const QFileInfo info(Root(path));
    QVERIFY2(info.isFile() && info.size() > 0, qPrintable(path));
    QCOMPARE(info.isExecutable(), executable);
    if (iconSize > 0) {
        // An image that fails to decode is null with size 0 x 0, so the comparison below fails for
        // it too.
        const QImage icon(info.filePath());
        QCOMPARE(icon.size(), QSize(iconSize, iconSize));
    }
}

void TestPackage::linksPointIntoTheSystem_data()
{
    // installedTarget is the absolute path the link must reach once dpkg has put it under "/".
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("installedTarget");

    QTest::newRow("command") << QStringLiteral("usr/bin/tessary-launcher")
                             << QStringLiteral("/") + kBundle +
                                    QStringLiteral("/Contents/MacOS/tessary-launcher");
    // The build fixes the system's xdelta3 path in TESSARY_SYSTEM_XDELTA3; the bundle links to it
    // rather than shipping its own copy.
    QTest::newRow("xdelta3") << kBundle + QStringLiteral("/Contents/MacOS/xdelta3")
                             << QStringLiteral(TESSARY_SYSTEM_XDELTA3);
}

void TestPackage::linksPointIntoTheSystem()
{
    QFETCH(QString, link);
    QFETCH(QString, installedTarget);

    // readlink gives the link text itself; QFileInfo would resolve it against the unpacked tree
    // instead of the installed system.
    const QByteArray path = QFile::encodeName(Root(link));
    char buffer[4096];
    // readlink does not NUL-terminate and returns -1 for a missing file or a non-link, so the
    // length bounds the copy and length > 0 catches both failures.
    const ssize_t length = ::readlink(path.constData(), buffer, sizeof buffer);
    QVERIFY2(length > 0, qPrintable(link));
    const QString target = QFile::decodeName(QByteArray(buffer, int(length)));
    // Debian wants links that stay inside /usr relative; read from where dpkg
    // puts the link, it must name the installed file.
    QVERIFY2(!target.startsWith(QLatin1Char('/')), qPrintable(target));
    // Resolves the relative target against the link's installed folder. E.g. link
    // "usr/bin/tessary-launcher" with target
    // "../lib/tessary-launcher/Tessary-Online.app/Contents/MacOS/tessary-launcher" becomes
    // "/usr/bin/../lib/…", which cleanPath reduces to
    // "/usr/lib/tessary-launcher/Tessary-Online.app/Contents/MacOS/tessary-launcher".
    QCOMPARE(QDir::cleanPath(QStringLiteral("/") + QFileInfo(link).path() + QLatin1Char('/') + target),
             installedTarget);
}

void TestPackage::checkedByDebianTools_data()
{
    // "@deb" and "@root" in arguments are placeholders that checkedByDebianTools replaces with the
    // package file and the unpacked root.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");

    // With --fail-on error, lintian's exit code fails only on error tags; warnings and info tags
    // still pass.
    QTest::newRow("lintian") << QStringLiteral("lintian")
                             << QStringList{QStringLiteral("--fail-on"), QStringLiteral("error"),
                                            QStringLiteral("@deb")};
    QTest::newRow("desktop-file-validate")
        << QStringLiteral("desktop-file-validate")
        << QStringList{QStringLiteral("@root/usr/share/applications/%1.desktop").arg(kAppId)};
    // --no-net keeps validation offline, so URLs in the metainfo are not fetched.
    QTest::newRow("appstreamcli")
        << QStringLiteral("appstreamcli")
        << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net"),
                       QStringLiteral("@root/usr/share/metainfo/%1.metainfo.xml").arg(kAppId)};
}

void TestPackage::checkedByDebianTools()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    // The fetched list is a local copy, so replacing in place does not change the row data.
    for (QString& argument : arguments) {
        argument.replace(QLatin1String("@deb"), m_sDeb);
        argument.replace(QLatin1String("@root"), m_root.path());
    }
    // A zero exit code from each tool is the whole check; its output is shown only on failure.
    const RunResult r = Run(program, arguments, 300000);
    QVERIFY2(r.bFinished && r.iExitCode == 0, qPrintable(r.sOutput));
}

void TestPackage::launcherStartsFromTheUnpackedTree()
{
    QTemporaryDir home;
    // HOME points at an empty temporary folder, so the run starts without earlier settings and
    // writes its log where the checks below look.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("TESSARY_QUIT_AFTER_START"), QStringLiteral("1"));
    env.insert(QStringLiteral("TESSARY_AUTO_ANSWER_BOXES"), QStringLiteral("1"));
    // With the XDG variables removed, Qt derives data, config and cache paths from HOME.
    // TESSARY_BUNDLE_PARENT is removed so a value from the calling environment cannot reach the
    // launcher.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TESSARY_BUNDLE_PARENT"})
        env.remove(QLatin1String(name));

    // Started through the command's link, as the desktop entry starts it.
    const RunResult r = Run(Root(QStringLiteral("usr/bin/tessary-launcher")), {}, 120000, env);
    // False means the launcher did not end by itself within two minutes, or crashed.
    QVERIFY2(r.bFinished, qPrintable(r.sOutput));
    QCOMPARE(r.iExitCode, 0);

    // ~/.local/share is the XDG data default once XDG_DATA_HOME is unset.
    const QString logPath =
        home.path() + QStringLiteral("/.local/share/Quillmark GmbH/Tessary Online Launcher/launcher.log");
    const QStringList lines = TestUtils::ReadLines(logPath);
    QVERIFY2(!lines.isEmpty(), qPrintable(logPath));
    const QString log = lines.join(QLatin1Char('\n'));
    // The bundle was found behind the link: its version file and its server list.
    QVERIFY2(log.contains(QStringLiteral("Launcher CurrentVersion: installer-macosx-full-%1")
                              .arg(QLatin1String(TESSARY_VERSION))),
             qPrintable(log));
    // The server list path must be the one inside the unpacked tree, i.e. reached through the
    // command's link.
    QVERIFY2(log.contains(QStringLiteral("Server list %1 applied")
                              .arg(Root(kBundle + QStringLiteral("/Contents/Resources/servers.json")))),
             qPrintable(log));
    // Any line mentioning ERROR fails the run, even when the exit code was zero.
    QVERIFY2(!log.contains(QLatin1String("ERROR")), qPrintable(log));
}

// QTEST_GUILESS_MAIN uses a QCoreApplication, so these checks need no display.
QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
