/*
 * Runs one FileUpdater check, and optionally an update, in a child process and hands its figures
 * back to the bench. The parent side, Run, turns an Options into command-line flags through the
 * shared Flags table. It then starts the bench executable again in the child mode (or under perf
 * record) and parses the single "RESULT key=value ..." line from the child's standard output. The
 * child side, Main, parses the same flags back, reads the table of contents (after the patch
 * manifest when a from-version is given) and builds the file records. It drives the updater
 * through an event loop until it completes, fails or the watchdog fires, then prints timings,
 * counters and memory figures.
 */
#include "UpdaterChild.h"

#include "BenchSupport.h"
#include "ProcessStatus.h"
#include "TestCertificate.h"
#include "fileupdater/FileUpdater.h"
#include "log/QsLog.h"
#include "log/QsLogDest.h"
#include "net/NetworkManager.h"
#include "update/LatestFiles.h"
#include "update/Version.h"
#include "util/Utils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QTimer>

#include <cstdio>

#include <malloc.h>
#include <sys/resource.h>

namespace UpdaterChild {

// The word the bench's main compares with its first argument to enter Main. Arguments puts it
// first, so the child's positional "mode" argument holds it.
const char* const Mode = "run-updater";

namespace {

// Used with every version string to build the Version objects whose table-of-contents and patch
// URLs the child reads. The bench's main file uses the same two values, so both sides resolve the
// same paths.
const QString GameKey = QStringLiteral("tessaryonline");
const QString Platform = QStringLiteral("macosx");
// A run that takes longer than this has hung.
constexpr int Watchdog = 30 * 60 * 1000;

// Pairs a flag name with the string member of Options that it fills.
struct Flag
{
    const char* name;
    QString Options::*field;
};

// Shared by Arguments and Main, so every string option goes out and comes back under the same
// name. A new string field of Options needs only an entry here; --every and the boolean flags are
// handled by hand on both sides.
const Flag Flags[] = {{"game", &Options::sGame},        {"site", &Options::sSite},
                      {"latest", &Options::sLatest},    {"from", &Options::sFrom},
                      {"base-url", &Options::sBaseUrl}, {"downloads", &Options::sDownloads},
                      {"log", &Options::sLog},          {"ca", &Options::sCaFile},
                      {"digest", &Options::sDigest},    {"patch-tool", &Options::sPatchTool}};

// Builds the child's argument list: the mode word, then "--name value" for each non-empty string
// option, then --every and the boolean flags that are set. Empty strings are left out, and Main
// reads a missing flag back as an empty string, so the round trip keeps them. Example: sGame "/g",
// iEvery 2 and bUpdate give {"run-updater", "--game", "/g", "--every", "2", "--update"}.
QStringList Arguments(const Options& options)
{
    QStringList arguments{QLatin1String(Mode)};
    for (const Flag& flag : Flags) {
        const QString& value = options.*flag.field;
        if (!value.isEmpty())
            arguments << QStringLiteral("--") + QLatin1String(flag.name) << value;
    }
    // --every is always passed, so a child started from here never falls back on the parser's
    // default.
    arguments << QStringLiteral("--every") << QString::number(options.iEvery);
    if (options.bUpdate)
        arguments << QStringLiteral("--update");
    if (options.bIgnoreCheckProgress)
        arguments << QStringLiteral("--ignore-check-progress");
    if (options.bQuick)
        arguments << QStringLiteral("--quick");
    return arguments;
}

// Writes to stderr, which the parent forwards to its own, and returns 1. A non-zero exit makes Run
// report the child as failed, whatever it printed.
int Fail(const QString& text)
{
    std::fprintf(stderr, "updater child: %s\n", qPrintable(text));
    return 1;
}

// Bytes the heap hands out at the moment, in kB: what the process holds on
// to, as opposed to what its peak resident size shows.
qint64 HeapInUseKb()
{
    // mallinfo2 (glibc): uordblks counts bytes in use in the arenas and hblkhd bytes in blocks
    // mapped on their own. Their sum, divided by 1024, gives kB handed out and not yet freed.
    const struct mallinfo2 info = mallinfo2();
    return qint64((info.uordblks + info.hblkhd) / 1024);
}

// Example: {2 s, 500000 µs} gives 2,500,000.
qint64 Microseconds(const timeval& value)
{
    return qint64(value.tv_sec) * 1000000 + value.tv_usec;
}

// The driver finishes the version file: the updater leaves it as ".temp".
void MoveVersionFileIntoPlace(const QString& game)
{
    // At each of the two places a version file can have in the bundle, a leftover ".temp" copy
    // replaces the final file. Places without one are left alone.
    for (const QString& relative : {QStringLiteral("Tessary-Online.app/Contents/Resources/version.txt"),
                                    QStringLiteral("Tessary-Online.app/Contents/version.txt")}) {
        const QString path = Utils::AppendPath(game, relative);
        const QString temp = path + QStringLiteral(".temp");
        if (QFileInfo::exists(temp)) {
            // QFile::rename does not overwrite an existing file, so the old one is removed first.
            QFile::remove(path);
            QFile::rename(temp, path);
        }
    }
}

} // namespace

// Parent side. Starts the child, collects its standard output until it exits, and turns every
// key=value pair of lines starting with "RESULT " into result.values. bOk is set only for a normal
// exit with code 0 and at least one value. Otherwise sError says why, and values may still hold
// what was parsed.
Result Run(const Options& options)
{
    Result result;
    QProcess process;
    // Only stdout is captured. The child's stderr, where Fail writes, goes straight to the bench's
    // own, so failures show while the bench runs.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString self = QCoreApplication::applicationFilePath();
    const QString perfFolder = qEnvironmentVariable("BENCH_PERF");
    if (perfFolder.isEmpty()) {
        process.start(self, Arguments(options));
    } else {
        // Counts runs over the whole bench process, so each recording gets its own run<N>.data and
        // none overwrites an earlier one.
        static int count = 0;
        QDir().mkpath(perfFolder);
        const QString data = QDir(perfFolder).absoluteFilePath(QStringLiteral("run%1.data").arg(++count));
        Bench::Out() << "    (perf record into " << data << ")" << Qt::endl;
        // perf record samples at 999 Hz with call graphs (-g), quietly (-q), into the numbered
        // file. "--" ends perf's options, and the bench itself with the child arguments follows as
        // the command perf runs.
        process.start(QStringLiteral("perf"),
                      QStringList{QStringLiteral("record"), QStringLiteral("-q"), QStringLiteral("-F"),
                                  QStringLiteral("999"), QStringLiteral("-g"), QStringLiteral("-o"), data,
                                  QStringLiteral("--"), self} +
                          Arguments(options));
    }
    // -1 waits without a time limit.
    if (!process.waitForStarted(-1)) {
        result.sError = QStringLiteral("could not start the child: ") + process.errorString();
        return result;
    }
    QByteArray output;
    // The output is read in slices while the child runs, and once more after it exits for whatever
    // came last.
    while (!process.waitForFinished(200))
        output.append(process.readAllStandardOutput());
    output.append(process.readAllStandardOutput());
    for (const QByteArray& line : output.split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        // mid(7) skips "RESULT "; each pair is split at its first '='. Example: "RESULT files=3
        // bytes=4096" gives files 3 and bytes 4096. A pair without '=' or without a key is
        // skipped, and a value that is not a number becomes 0.
        for (const QByteArray& pair : line.mid(7).split(' ')) {
            const int equals = pair.indexOf('=');
            if (equals > 0)
                result.values.insert(QString::fromLatin1(pair.left(equals)),
                                     pair.mid(equals + 1).toLongLong());
        }
    }
    // An empty map counts as a failure too, so a child that exited cleanly without its RESULT line
    // is not taken for a run without figures.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || result.values.isEmpty()) {
        result.sError = QStringLiteral("the updater child failed (exit code %1)").arg(process.exitCode());
        return result;
    }
    result.bOk = true;
    return result;
}

// Child side. The order matters: options, then logging and trust, then the timed table reading,
// then the updater's set-up and signal connections. StartCheck comes only after all that, so every
// signal the updater emits, even during StartCheck itself, finds its handler. Returns 0 after
// printing the RESULT line, or 1 through Fail.
int Main(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Each flag of the table takes a value; "value" is only its name in help text.
    for (const Flag& flag : Flags)
        parser.addOption({QLatin1String(flag.name), QString(), QStringLiteral("value")});
    parser.addOption({QStringLiteral("every"), QString(), QStringLiteral("n"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("update"), QString()});
    parser.addOption({QStringLiteral("ignore-check-progress"), QString()});
    parser.addOption({QStringLiteral("quick"), QString()});
    // Declares the mode word, the first argument after the program, so parsing accepts it.
    parser.addPositionalArgument(QStringLiteral("mode"), QString());
    // parse, unlike process, does not exit on an error; its text goes through Fail, so the parent
    // sees exit code 1.
    if (!parser.parse(arguments))
        return Fail(parser.errorText());
    Options options;
    for (const Flag& flag : Flags)
        options.*flag.field = parser.value(QLatin1String(flag.name));
    // "--every 0" or a value that is not a number would make the modulo in the loop below divide
    // by zero; qMax lifts both to 1, every entry.
    options.iEvery = qMax(1, parser.value(QStringLiteral("every")).toInt());
    options.bUpdate = parser.isSet(QStringLiteral("update"));
    options.bIgnoreCheckProgress = parser.isSet(QStringLiteral("ignore-check-progress"));
    options.bQuick = parser.isSet(QStringLiteral("quick"));

    // The production log: a file at the launcher's default level.
    QsLogging::Logger& logger = QsLogging::Logger::instance();
    // Info level, with a file destination only when --log names one.
    logger.setLoggingLevel(QsLogging::InfoLevel);
    if (!options.sLog.isEmpty())
        logger.addDestination(QsLogging::DestinationFactory::MakeFileDestination(options.sLog));
    if (!options.sCaFile.isEmpty())
        TestCertificate::TrustInThisProcess(QSslCertificate::fromPath(options.sCaFile));

    // The latest-files table as the driver builds it, timed with what its
    // reading and the records leave on the heap and in the resident set.
    const Version latest = Version::FromShortString(options.sLatest, GameKey, Platform);
    // The baselines are taken before LatestFiles is constructed, so toc_heap_kb and toc_rss_kb
    // cover the parsing and the records built from it.
    const qint64 tocHeapBeforeKb = HeapInUseKb();
    const qint64 tocRssBeforeKb = ProcessStatus::Kb("VmRSS:");
    QElapsedTimer tocClock;
    tocClock.start();
    LatestFiles table;
    QString error;
    // With a from-version, the patch manifest is parsed first and the table of contents after it,
    // in the same order as ReadTable in the bench. A failure of either ends the child.
    if (!options.sFrom.isEmpty()) {
        const Version from = Version::FromShortString(options.sFrom, GameKey, Platform);
        if (!table.ParsePatchManifest(Utils::AppendPath(options.sSite, from.GetPatchUrl(latest)), from,
                                      latest, error))
            return Fail(QStringLiteral("patch manifest: ") + error);
    }
    if (!table.ParseToc(Utils::AppendPath(options.sSite, latest.GetTocUrl()), error))
        return Fail(QStringLiteral("table of contents: ") + error);
    const QDir game(options.sGame);
    QList<FileUpdater::FileInfo> files;
    qint64 bytes = 0;
    int index = 0;
    // Walks the table in key order and keeps the entries whose index is a multiple of iEvery: with
    // 5 entries and iEvery 2 it keeps indices 0, 2 and 4. The bench's Subset uses the same rule,
    // so its verification expects exactly these files. bytes sums their unzipped sizes.
    for (auto it = table.Files().constBegin(); it != table.Files().constEnd(); ++it, ++index) {
        if (index % options.iEvery != 0)
            continue;
        files.append(LatestFiles::MakeFileInfo(it.key(), it.value(), game, options.sBaseUrl, latest));
        bytes += it.value().m_iFileSize;
    }
    // Read after the records are built, so toc_us covers reading the tables and building the list.
    const qint64 tocNs = tocClock.nsecsElapsed();
    const qint64 tocHeapKb = HeapInUseKb() - tocHeapBeforeKb;
    const qint64 tocRssKb = ProcessStatus::Kb("VmRSS:") - tocRssBeforeKb;

    NetworkManager manager;
    manager.Setup(40, 1);
    QByteArray ticket;
    FileUpdater updater;
    QStringList digests;
    // A pinned digest is passed only when one was given; otherwise the list stays empty.
    if (!options.sDigest.isEmpty())
        digests.append(options.sDigest);
    updater.Setup(&manager, ticket, options.sDownloads, digests, options.sBaseUrl);
    // Without --patch-tool, the updater keeps whatever path it has by default.
    if (!options.sPatchTool.isEmpty())
        updater.SetPatchToolPath(options.sPatchTool);
    updater.SetGameFolder(game.absolutePath());
    // Every record is added before StartCheck, and the check covers exactly these.
    for (const FileUpdater::FileInfo& file : files)
        updater.AddFile(file);

    // The driver follows every progress signal on the main thread; so does
    // the bench (the receiver makes the connections queued, as there).
    QObject receiver;
    // Written by the handlers below through captured references. They stay valid because the loop
    // that delivers the signals runs inside this function.
    qint64 checked = 0;
    qint64 downloaded = 0;
    qint64 extracted = 0;
    qint64 patched = 0;
    qint64 progressSteps = 0;
    qint64 fallbacks = 0;
    // With --ignore-check-progress nothing is connected, so "checked" stays 0; the bench does not
    // compare it in that case.
    if (!options.bIgnoreCheckProgress) {
        QObject::connect(&updater, &FileUpdater::checkProgress, &receiver,
                         [&](const QString&, qint64 amount) {
                             // Only positive amounts are added, so zero or negative reports leave
                             // the total unchanged.
                             if (amount > 0)
                                 checked += amount;
                         });
    }
    QObject::connect(&updater, &FileUpdater::progress, &receiver,
                     [&](qint64, qint64, qint64) { ++progressSteps; });
    QObject::connect(&updater, &FileUpdater::downloadProgress, &receiver,
                     [&](qint64 amount) { downloaded += amount; });
    QObject::connect(&updater, &FileUpdater::extractProgress, &receiver,
                     [&](qint64 amount) { extracted += amount; });
    QObject::connect(&updater, &FileUpdater::patchProgress, &receiver,
                     [&](qint64 amount) { patched += amount; });
    // Reported as "fallbacks"; the delta bench sums them over its runs.
    QObject::connect(&updater, &FileUpdater::patchFileFailed, &receiver, [&](qint64) { ++fallbacks; });

    QEventLoop loop;
    QElapsedTimer clock;
    // -1 marks a phase that did not happen. updateNs stays -1 when no update runs and is printed
    // as 0.
    qint64 checkNs = -1;
    qint64 updateNs = -1;
    qint64 toUpdate = -1;
    qint64 toDownload = -1;
    int updateFiles = 0;
    bool done = false;
    QString failure;
    // At the end of the check, records its time and the amounts it announces. It then either stops
    // (no --update, or nothing to update) or starts the update in the same loop, so check and
    // update share one clock.
    QObject::connect(&updater, &FileUpdater::checkComplete, &loop, [&](qint64 update, qint64 download) {
        checkNs = clock.nsecsElapsed();
        toUpdate = update;
        toDownload = download;
        updateFiles = updater.GetUpdateList().size();
        if (!options.bUpdate || updateFiles == 0) {
            done = true;
            loop.quit();
            return;
        }
        updater.StartUpdate();
    });
    // update_us counts from the end of the check to completion; total_us is read separately after
    // the loop.
    QObject::connect(&updater, &FileUpdater::complete, &loop, [&] {
        updateNs = clock.nsecsElapsed() - checkNs;
        done = true;
        loop.quit();
    });
    // An error quits the loop with done still false, and Main then fails with the error's text.
    QObject::connect(&updater, &FileUpdater::error, &loop, [&](const QString& text) {
        failure = text;
        loop.quit();
    });
    // Watchdog is in milliseconds, so the text shows 1800 s. Quitting with a failure ends a stuck
    // run with exit code 1, rather than leaving the parent, which waits without limit, blocked.
    QTimer::singleShot(Watchdog, &loop, [&] {
        failure = QStringLiteral("no end after %1 s").arg(Watchdog / 1000);
        loop.quit();
    });

    // Taken after the table and records exist, so heap_before_kb and heap_after_kb bracket the
    // updater's own run.
    const qint64 heapBeforeKb = HeapInUseKb();
    clock.start();
    updater.StartCheck(!options.bQuick);
    // StartCheck may finish before it returns, having already set done and quit a loop that was
    // not yet running. exec would then wait for the watchdog, so it is entered only while the run
    // is still going.
    if (!done)
        loop.exec();
    const qint64 totalNs = clock.nsecsElapsed();
    // A failure text fails the run even when done is set.
    if (!done || !failure.isEmpty()) {
        updater.Discard();
        return Fail(failure.isEmpty() ? QStringLiteral("stopped early") : failure);
    }
    // Only after an update, since only then does the updater leave a version file behind as
    // ".temp". This comes after the clock is read, so it is not timed.
    if (options.bUpdate)
        MoveVersionFileIntoPlace(options.sGame);
    // What the run still holds once objects scheduled for deletion are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qint64 heapAfterKb = HeapInUseKb();

    // RUSAGE_CHILDREN covers processes this child started and waited for, such as the patch tool.
    // Its ru_maxrss is the largest peak among them, in kB on Linux.
    rusage self{};
    rusage tools{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &tools);
    const QList<QPair<const char*, qint64>> values = {
        {"files", files.size()},
        {"bytes", bytes},
        {"check_us", checkNs / 1000},
        {"update_us", updateNs < 0 ? 0 : updateNs / 1000},
        {"total_us", totalNs / 1000},
        {"to_update", toUpdate},
        {"to_download", toDownload},
        {"update_files", updateFiles},
        {"checked", checked},
        {"downloaded", downloaded},
        {"extracted", extracted},
        {"patched", patched},
        {"progress_steps", progressSteps},
        {"fallbacks", fallbacks},
        {"hwm_kb", ProcessStatus::Kb("VmHWM:")},
        {"rss_kb", ProcessStatus::Kb("VmRSS:")},
        {"heap_before_kb", heapBeforeKb},
        {"heap_after_kb", heapAfterKb},
        {"user_us", Microseconds(self.ru_utime)},
        {"sys_us", Microseconds(self.ru_stime)},
        {"tool_maxrss_kb", tools.ru_maxrss},
        {"toc_us", tocNs / 1000},
        {"toc_heap_kb", tocHeapKb},
        {"toc_rss_kb", tocRssKb},
    };
    // One line: "RESULT" followed by " key=value" for each entry, e.g. "RESULT files=3000
    // bytes=1073741824 ...". Run in the parent splits it back into values.
    QByteArray line("RESULT");
    for (const auto& value : values)
        line += ' ' + QByteArray(value.first) + '=' + QByteArray::number(value.second);
    std::printf("%s\n", line.constData());
    // Flushed before Main returns, so the whole line is in the pipe when the parent reads it.
    std::fflush(stdout);
    return 0;
}

} // namespace UpdaterChild
