// FileUpdater benchmarks, each against reference tools run in the same run.
//
//   bench_fileupdater check|install|delta|scale|all [options]  (all: the first three)
//
//   check    full check (every file read and hashed) of an intact game of
//            about 1 GB in 3000 files, against md5sum over the same files;
//            both start from a warm page cache.
//   install  fresh install of a game of 2000 files / 500 MB from a local
//            nginx, driven like the update driver (check, then update),
//            against curl --parallel followed by unzip per file, and
//            followed by one Python process extracting with zipfile.
//   scale    games of N small files (2-6 KiB, half text, half random bytes,
//            100 to a folder) for each N of --files-list: fresh install
//            against curl --parallel + one Python zipfile process (wall time
//            and CPU per file), full check against md5sum, quick check, the
//            time and heap of reading the table of contents and building the
//            file list, and the updater's peak RSS during the install.
//   delta    update of the sample game from step 0 to step 1 with deltas:
//            bytes downloaded against the sizes the patch manifest and the
//            table of contents announce, and wall time.
//
// Every FileUpdater run is a child process of its own (the bench runs itself
// in a hidden mode), so its peak resident size is that run's alone; each
// bench shows it for two game sizes. Every install is verified against the
// table of contents; a run that fails verification voids its figure.
//
// Options: --runs N (best of N, default 2), --mb N and --files N (size of
// the check or install game), --scheme http|https|both (install, default
// http), --delta-sizes small,large, --files-list 16000,64000 (scale),
// --workdir DIR (temporary folder is made below it, default the system's).
// BENCH_PERF=<folder> records every updater run with perf.

#include "BenchSupport.h"
#include "NginxServer.h"
#include "SampleGame.h"
#include "SitePublisher.h"
#include "TestCertificate.h"
#include "UpdaterChild.h"
#include "platform/Environment.h"
#include "update/LatestFiles.h"
#include "update/Version.h"
#include "util/Utils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>

#include <sys/resource.h>

using Bench::Out;
using Bench::Step;

namespace {

// Same values as in the updater child, so versions built here resolve to the same
// table-of-contents and patch paths the child reads.
const QString GameKey = QStringLiteral("tessaryonline");
const QString Platform = QStringLiteral("macosx");

// Options of the whole bench, filled in main and passed to every bench function.
struct Settings
{
    QString sWork;
    int iRuns = 2;
    int iFiles = -1;    // -1: the bench's default
    qint64 iBytes = -1; // -1: the bench's default
    // Each scheme is its own install row; only "https" selects TLS in BenchInstall.
    QStringList schemes{QStringLiteral("http")};
    // Names of sample-game sizes for BenchDelta: "large" selects the large game, and any other
    // word the small one.
    QStringList deltaSizes{QStringLiteral("small"), QStringLiteral("large")};
    // Default file counts of BenchScale. main clears this list and refills it from --files-list,
    // whose default is the same.
    QList<int> scaleFiles{16000, 64000};
};

// Builds a Version from "A.B.C.D" with the bench's key and platform.
Version GameVersion(const QString& text)
{
    return Version::FromShortString(text, GameKey, Platform);
}

// Fixed width for the result tables: 3.14159 gives "   3.14 s". Inline uses call trimmed().
QString Seconds(double seconds)
{
    return QStringLiteral("%1 s").arg(seconds, 7, 'f', 2);
}

// No decimals: 0.0123 s gives "12 ms".
QString Milliseconds(double seconds)
{
    return QStringLiteral("%1 ms").arg(seconds * 1000.0, 0, 'f', 0);
}

// Two decimals: 0.9512 gives "0.95".
QString Ratio(double value)
{
    return QString::number(value, 'f', 2);
}

// kB in, MiB out with one decimal: 2048 gives "2.0 MiB".
QString MiB(qint64 kb)
{
    return QStringLiteral("%1 MiB").arg(double(kb) / 1024.0, 0, 'f', 1);
}

// A game's sizes as the updater children see it: every entry of the table, or
// every second one (about half the bytes).
struct Size
{
    // Shown in the results.
    const char* name;
    // Passed as the child's iEvery and to Subset.
    int iEvery;
};
// Half first, then full. BenchCheck names row i by Sizes[i], and BenchInstall stores per-size
// figures at index s, so the reports depend on this order.
const Size Sizes[] = {{"half", 2}, {"full", 1}};

// The entries an updater child with `every` takes, in the table's order.
QMap<QString, TTocFile> Subset(const QMap<QString, TTocFile>& files, int every)
{
    // Same rule as the child's loop: keep the entries at indices 0, every, 2·every, ... in key
    // order. With keys a, b, c, d, e and every 2, the subset is a, c, e. Both sides iterate the
    // same parsed table in key order, so they pick the same keys.
    QMap<QString, TTocFile> subset;
    int index = 0;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it, ++index) {
        if (index % every == 0)
            subset.insert(it.key(), it.value());
    }
    return subset;
}

QString WithoutZip(QString key)
{
    // Table-of-contents keys carry ".zip" after the file's path. chop(4) removes the last four
    // characters without checking them: "data/a.pak.zip" gives "data/a.pak".
    key.chop(4);
    return key;
}

QMap<QString, QString> Digests(const QMap<QString, TTocFile>& files)
{
    // Maps each file's path below the game folder, as Verify and md5sum see it, to the MD5 the
    // table expects of the installed file.
    QMap<QString, QString> digests;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        digests.insert(WithoutZip(it.key()), it.value().m_sLatestMd5Hash);
    return digests;
}

qint64 Bytes(const QMap<QString, TTocFile>& files)
{
    // Sums the unzipped sizes (m_iFileSize), the figure that MB/s and the child's "checked"
    // counter are compared with.
    qint64 bytes = 0;
    for (const TTocFile& file : files)
        bytes += file.m_iFileSize;
    return bytes;
}

// Publishes one version of a game folder into the site with SitePublisher; deltasFrom is passed
// through unchanged. summary is set only on success.
bool Publish(const QString& site, const QString& version, const QString& game, int deltasFrom,
             QString& summary, QString& error)
{
    SitePublisher publisher;
    QElapsedTimer shown;
    shown.start();
    // Prints a stage when at least 5 s have passed since the last print, or when it reports all
    // its files done. Long publishes show progress without flooding the output.
    publisher.SetProgressFunction([&shown](const SitePublisher::Progress& progress) {
        if (shown.elapsed() < 5000 && progress.iFilesDone < progress.iFilesTotal)
            return;
        shown.restart();
        Out() << "    " << progress.sStage << ": " << progress.iFilesDone << " of " << progress.iFilesTotal
              << Qt::endl;
    });
    if (!publisher.PublishGame(site, version, game, deltasFrom, error))
        return false;
    summary = publisher.SummaryText();
    return true;
}

// Reads a site as the child does: the patch manifest first when from is given, then the table of
// contents. Returns false at the first failure, with error set.
bool ReadTable(const QString& site, const QString& latest, const QString& from, LatestFiles& table,
               QString& error)
{
    const Version latestVersion = GameVersion(latest);
    if (!from.isEmpty()) {
        const Version fromVersion = GameVersion(from);
        if (!table.ParsePatchManifest(Utils::AppendPath(site, fromVersion.GetPatchUrl(latestVersion)),
                                      fromVersion, latestVersion, error))
            return false;
    }
    return table.ParseToc(Utils::AppendPath(site, latestVersion.GetTocUrl()), error);
}

// ------------------------------------------------------------------ check

// md5sum over the files, many paths per run; fails unless every digest
// matches the table.
double RunMd5sum(const QString& game, const QMap<QString, QString>& digests, QString& error)
{
    // Sorted paths (QMap keys), relative to the game folder, which is md5sum's working folder.
    const QStringList paths = digests.keys();
    // At most 500 paths per md5sum process keeps each command line short: 3000 files make 6
    // processes.
    constexpr int Batch = 500;
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    for (int first = 0; first < paths.size(); first += Batch) {
        // "--" keeps a path that starts with '-' from being read as an option.
        if (!Bench::Run(QStringLiteral("md5sum"), QStringList{QStringLiteral("--")} + paths.mid(first, Batch),
                        game, &output, error))
            return -1;
    }
    // Taken before the output is parsed, so only the md5sum processes are timed.
    const double seconds = clock.nsecsElapsed() / 1e9;
    int matched = 0;
    for (const QByteArray& line : output.split('\n')) {
        // md5sum prints "<32 hex digits>  <path>". A line counts only when the two spaces sit at
        // 32, the path after them (from 34) is a listed file, and its digest is the expected one.
        // Short lines and unlisted paths count nothing.
        const int gap = line.indexOf("  ");
        if (gap == 32 && digests.value(QString::fromUtf8(line.mid(34))) == QLatin1String(line.left(32)))
            ++matched;
    }
    // Every listed file must match; a missing or wrong file voids the timing (-1).
    if (matched != digests.size()) {
        error = QStringLiteral("md5sum matched %1 of %2 files").arg(matched).arg(digests.size());
        return -1;
    }
    return seconds;
}

// Writes a game and its table of contents directly, without publishing. An intact game downloads
// nothing, so the base URL given to the child serves only to build the records. For each size it
// runs md5sum, the updater's full check and the same check with its progress unconnected, each
// after warming the page cache, and prints the best of each.
int BenchCheck(const Settings& settings)
{
    // Defaults: 3000 files and 1 GiB (1024^3 bytes), seed 1, no version file.
    const int fileCount = settings.iFiles > 0 ? settings.iFiles : 3000;
    const qint64 totalBytes = settings.iBytes > 0 ? settings.iBytes : 1024LL * 1024 * 1024;
    const QString folder = Utils::AppendPath(settings.sWork, QStringLiteral("check"));
    const QString game = Utils::AppendPath(folder, QStringLiteral("game"));
    const QString site = Utils::AppendPath(folder, QStringLiteral("site"));
    const QString latest = QStringLiteral("1.0.0.0");
    QString error;

    Out() << Qt::endl << "== check: full check of an intact game against md5sum" << Qt::endl;
    Step(QStringLiteral("writing %1 files, %2, into %3").arg(fileCount).arg(Bench::Mb(totalBytes), game));
    QList<Bench::GameFile> files;
    if (!Bench::WriteGame(game, fileCount, totalBytes, 1, QString(), files, error)) {
        Out() << error << Qt::endl;
        return 1;
    }
    const QString toc = Utils::AppendPath(site, GameVersion(latest).GetTocUrl());
    // The table's folder below the site is made here, before the table is written to it.
    QDir().mkpath(QFileInfo(toc).absolutePath());
    if (!Bench::WriteToc(toc, files, error)) {
        Out() << error << Qt::endl;
        return 1;
    }
    LatestFiles table;
    // Read back through LatestFiles, so Subset, Digests and the child all work from the same
    // parsed table.
    if (!ReadTable(site, latest, QString(), table, error)) {
        Out() << error << Qt::endl;
        return 1;
    }

    // One row per size; the lists hold one figure per run, in run order.
    struct Row
    {
        int iFiles = 0;
        qint64 iBytes = 0;
        QList<double> md5sum;
        QList<double> updater;
        QList<double> unfollowed; // the check with its progress left unconnected
        // Highest peak over the followed runs.
        qint64 iPeakKb = 0;
        // Lowest CPU time over the followed runs; -1 until the first one.
        qint64 iCpuUs = -1;
    };
    QList<Row> rows;
    for (const Size& size : Sizes) {
        const QMap<QString, TTocFile> subset = Subset(table.Files(), size.iEvery);
        const QMap<QString, QString> digests = Digests(subset);
        const QStringList paths = digests.keys();
        Row row;
        row.iFiles = subset.size();
        row.iBytes = Bytes(subset);
        for (int run = 0; run < settings.iRuns; ++run) {
            // Rotate the order so that no contender always runs first.
            for (int side = 0; side < 3; ++side) {
                // Run 0 goes md5sum, FileUpdater, unfollowed; run 1 FileUpdater, unfollowed,
                // md5sum; run 2 unfollowed, md5sum, FileUpdater; then the cycle repeats.
                const int contender = (side + run) % 3; // md5sum, FileUpdater, FileUpdater unfollowed
                const bool md5sum = contender == 0;
                const bool unfollowed = contender == 2;
                Step(QStringLiteral("%1 game, run %2: warming the page cache, then %3")
                         .arg(QLatin1String(size.name))
                         .arg(run + 1)
                         .arg(md5sum       ? QStringLiteral("md5sum")
                              : unfollowed ? QStringLiteral("FileUpdater check, its progress not followed")
                                           : QStringLiteral("FileUpdater check")));
                // Each contender reads the same files just before its own run, so none profits
                // from another's reads or suffers from their eviction.
                Bench::WarmCache(game, paths);
                if (md5sum) {
                    const double seconds = RunMd5sum(game, digests, error);
                    if (seconds < 0) {
                        Out() << "md5sum: " << error << Qt::endl;
                        return 1;
                    }
                    row.md5sum.append(seconds);
                    continue;
                }
                UpdaterChild::Options options;
                options.sGame = game;
                options.sSite = site;
                options.sLatest = latest;
                options.sBaseUrl = QStringLiteral("http://127.0.0.1/");
                options.sDownloads = Utils::AppendPath(folder, QStringLiteral("downloads"));
                options.sLog = Utils::AppendPath(folder, QStringLiteral("launcher.log"));
                options.iEvery = size.iEvery;
                // The unfollowed run is the same check, with --ignore-check-progress.
                options.bIgnoreCheckProgress = unfollowed;
                const UpdaterChild::Result result = UpdaterChild::Run(options);
                if (!result.bOk) {
                    Out() << result.sError << Qt::endl;
                    return 1;
                }
                // An intact game: nothing to update, and every byte was hashed.
                if (result.Value(QStringLiteral("to_update")) != 0 ||
                    (!unfollowed && result.Value(QStringLiteral("checked")) != row.iBytes) ||
                    result.Value(QStringLiteral("files")) != row.iFiles) {
                    Out() << "the check did not report an intact game: to_update "
                          << result.Value(QStringLiteral("to_update")) << ", checked "
                          << result.Value(QStringLiteral("checked")) << " of " << row.iBytes << Qt::endl;
                    return 1;
                }
                // Unfollowed runs give only a time; peak and CPU come from the followed ones.
                if (unfollowed) {
                    row.unfollowed.append(result.Seconds(QStringLiteral("check_us")));
                    continue;
                }
                row.updater.append(result.Seconds(QStringLiteral("check_us")));
                // hwm_kb is the child's peak resident size; the row keeps the highest over the
                // runs.
                row.iPeakKb = qMax(row.iPeakKb, result.Value(QStringLiteral("hwm_kb")));
                const qint64 cpu =
                    result.Value(QStringLiteral("user_us")) + result.Value(QStringLiteral("sys_us"));
                // Keeps the smallest user plus system CPU over the runs, like the best time.
                row.iCpuUs = row.iCpuUs < 0 ? cpu : qMin(row.iCpuUs, cpu);
            }
        }
        rows.append(row);
    }

    Out() << Qt::endl
          << "check results (best of " << settings.iRuns << " runs, warm page cache, MB = 10^6 bytes)"
          << Qt::endl;
    // Rows were appended in the order of Sizes, so Sizes[i] names row i.
    for (int i = 0; i < rows.size(); ++i) {
        const Row& row = rows.at(i);
        const double md5sum = Bench::Best(row.md5sum);
        const double updater = Bench::Best(row.updater);
        Out() << QStringLiteral("  %1: %2 files, %3")
                     .arg(QLatin1String(Sizes[i].name))
                     .arg(row.iFiles)
                     .arg(Bench::Mb(row.iBytes))
              << Qt::endl;
        Out() << QStringLiteral("    md5sum             %1  %2 MB/s")
                     .arg(Seconds(md5sum))
                     .arg(row.iBytes / 1e6 / md5sum, 7, 'f', 1)
              << Qt::endl;
        Out() << QStringLiteral("    FileUpdater check  %1  %2 MB/s  peak RSS %3, CPU %4 s")
                     .arg(Seconds(updater))
                     .arg(row.iBytes / 1e6 / updater, 7, 'f', 1)
                     .arg(MiB(row.iPeakKb))
                     .arg(row.iCpuUs / 1e6, 0, 'f', 2)
              << Qt::endl;
        // md5sum's time over FileUpdater's, i.e. the ratio of their speeds: 2.0 s against 2.1 s
        // gives 0.95, the target.
        Out() << "    throughput ratio FileUpdater / md5sum: " << Ratio(md5sum / updater)
              << " (target >= 0.95)" << Qt::endl;
        // Same ratio for the check that nobody follows, shown beside the followed one to show what
        // following costs.
        const double unfollowed = Bench::Best(row.unfollowed);
        Out() << QStringLiteral("    without anyone following its progress: %1  ratio %2")
                     .arg(Seconds(unfollowed).trimmed(), Ratio(md5sum / unfollowed))
              << Qt::endl;
        QStringList runs;
        // One "md5sum / FileUpdater / unfollowed" triple per run; value() gives 0 where a list has
        // fewer entries.
        for (int run = 0; run < row.md5sum.size(); ++run)
            runs.append(QStringLiteral("%1 / %2 / %3 s")
                            .arg(row.md5sum.value(run), 0, 'f', 2)
                            .arg(row.updater.value(run), 0, 'f', 2)
                            .arg(row.unfollowed.value(run), 0, 'f', 2));
        Out() << "    runs (md5sum / FileUpdater / progress not followed): "
              << runs.join(QStringLiteral(", ")) << Qt::endl;
    }
    // The check's folder is removed once its results are printed.
    Utils::rmDir(folder);
    return 0;
}

// ------------------------------------------------------------------ install

struct Reference
{
    // curl's config file of url/output pairs.
    QString sCurlConfig;
    QStringList zips;       // downloaded archive of each file
    QStringList folders;    // where each one is extracted
    QString sPythonListing; // "archive<TAB>folder" lines
};

// curl's config file: one url/output pair per file, as strings in quotes.
QString CurlQuoted(QString text)
{
    // Backslashes are escaped before quotes, so the backslash added before a quote is not doubled:
    // a"b\c becomes "a\"b\\c".
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Builds the reference's lists from the same records the child builds (MakeFileInfo), so curl
// fetches the same URLs. Each zip lands below downloads under its table key and is extracted to
// the path the updater would write. reference is reset first; if a write fails, error is set and
// false returned.
bool MakeReference(const QMap<QString, TTocFile>& files, const QString& baseUrl, const QString& latest,
                   const QString& dest, const QString& downloads, const QString& folder, Reference& reference,
                   QString& error)
{
    reference = Reference();
    QByteArray config;
    QByteArray listing;
    const QDir game(dest);
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        // Same base URL and version as the child, so remote URLs and relative paths agree.
        const FileUpdater::FileInfo info =
            LatestFiles::MakeFileInfo(it.key(), it.value(), game, baseUrl, GameVersion(latest));
        const QString zip = Utils::AppendPath(downloads, it.key());
        const QString target = Utils::AppendPath(dest, info.m_sRelPath);
        // toEncoded percent-encodes what a URL cannot hold raw, such as spaces, before the
        // quoting.
        config +=
            "url = " + CurlQuoted(QString::fromLatin1(QUrl(info.m_sRemoteFileUrl).toEncoded())).toUtf8() +
            "\noutput = " + CurlQuoted(zip).toUtf8() + '\n';
        // One Python listing line: archive path, a tab, then the extraction target.
        listing += zip.toUtf8() + '\t' + target.toUtf8() + '\n';
        reference.zips.append(zip);
        reference.folders.append(target);
    }
    reference.sCurlConfig = Utils::AppendPath(folder, QStringLiteral("curl.config"));
    reference.sPythonListing = Utils::AppendPath(folder, QStringLiteral("zips.txt"));
    QFile configFile(reference.sCurlConfig);
    QFile listingFile(reference.sPythonListing);
    // Both files are truncated and must be written in full; any short write fails the whole
    // reference.
    if (!configFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        configFile.write(config) != config.size() ||
        !listingFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        listingFile.write(listing) != listing.size()) {
        error = QStringLiteral("could not write the reference's lists");
        return false;
    }
    return true;
}

// The system's interpreter rather than a wrapper script in front of one (such
// as pyenv's shim), so that the reference pays no start-up that is not Python's.
QString PythonInterpreter()
{
    // Searches /usr/bin only. When nothing is found there, "python3" is left for the process start
    // to look up on PATH.
    const QString system =
        QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    return system.isEmpty() ? QStringLiteral("python3") : system;
}

struct ReferenceTimes
{
    double dDownload = -1;
    double dTotal = -1;
};

// Times a reference install. curl downloads every zip in parallel; then either one Python process
// extracts all of them (when python is given) or unzip runs once per file. dDownload is set after
// curl and dTotal after extraction. On a failure the later ones stay -1 and error says why, so
// callers test dTotal.
ReferenceTimes RunReference(const Reference& reference, const QString& python, const QString& caFile,
                            QString& error)
{
    ReferenceTimes times;
    QElapsedTimer clock;
    clock.start();
    // -s is silent while -S still shows errors, -f fails on HTTP errors, up to 50 transfers run at
    // once, output folders are made as needed, and the pairs come from the config file (-K).
    QStringList curl{QStringLiteral("-s"),
                     QStringLiteral("-S"),
                     QStringLiteral("-f"),
                     QStringLiteral("--parallel"),
                     QStringLiteral("--parallel-max"),
                     QStringLiteral("50"),
                     QStringLiteral("--create-dirs"),
                     QStringLiteral("-K"),
                     reference.sCurlConfig};
    // HTTPS runs give curl the bench's certificate to trust.
    if (!caFile.isEmpty())
        curl << QStringLiteral("--cacert") << caFile;
    if (!Bench::Run(QStringLiteral("curl"), curl, QString(), nullptr, error))
        return times;
    times.dDownload = clock.nsecsElapsed() / 1e9;
    if (!python.isEmpty()) {
        // EXTRACT_ZIPS_SCRIPT is a script path fixed at build time; the script gets the listing.
        if (!Bench::Run(python, {QStringLiteral(EXTRACT_ZIPS_SCRIPT), reference.sPythonListing}, QString(),
                        nullptr, error))
            return times;
    } else {
        for (int i = 0; i < reference.zips.size(); ++i) {
            // unzip makes only the last folder of -d.
            QDir().mkpath(reference.folders.at(i));
            // -o overwrites without asking and -q is quiet; one process per zip, in the listing's
            // order.
            if (!Bench::Run(QStringLiteral("unzip"),
                            {QStringLiteral("-o"), QStringLiteral("-q"), reference.zips.at(i),
                             QStringLiteral("-d"), reference.folders.at(i)},
                            QString(), nullptr, error))
                return times;
        }
    }
    // Covers download and extraction together.
    times.dTotal = clock.nsecsElapsed() / 1e9;
    return times;
}

// Publishes a generated game to a local site served by nginx. For each scheme and run it installs
// the game with FileUpdater (half and full game) and with both references, each into emptied
// folders. Every install is verified, and the best times are printed.
int BenchInstall(const Settings& settings)
{
    // Defaults: 2000 files and 500 MB in decimal (500·10^6 bytes), seed 2. Unlike the check game,
    // this one includes the version file.
    const int fileCount = settings.iFiles > 0 ? settings.iFiles : 2000;
    const qint64 totalBytes = settings.iBytes > 0 ? settings.iBytes : 500LL * 1000 * 1000;
    const QString folder = Utils::AppendPath(settings.sWork, QStringLiteral("install"));
    const QString source = Utils::AppendPath(folder, QStringLiteral("source"));
    const QString site = Utils::AppendPath(folder, QStringLiteral("site"));
    const QString dest = Utils::AppendPath(folder, QStringLiteral("game"));
    const QString downloads = Utils::AppendPath(folder, QStringLiteral("downloads"));
    const QString latest = QStringLiteral("1.0.0.0");
    QString error;

    Out() << Qt::endl
          << "== install: fresh install from a local nginx against curl + unzip and curl + Python"
          << Qt::endl;
    Step(QStringLiteral("writing %1 files, %2, into %3").arg(fileCount).arg(Bench::Mb(totalBytes), source));
    QList<Bench::GameFile> files;
    if (!Bench::WriteGame(source, fileCount, totalBytes, 2, GameVersion(latest).toString(true), files,
                          error)) {
        Out() << error << Qt::endl;
        return 1;
    }
    Step(QStringLiteral("publishing version %1 into %2").arg(latest, site));
    QString summary;
    if (!Publish(site, latest, source, 0, summary, error)) {
        Out() << "publish: " << error << Qt::endl;
        return 1;
    }
    Out() << "    " << summary << Qt::endl;
    // The source is not needed once published; every install comes from the site.
    Utils::rmDir(source);
    LatestFiles table;
    if (!ReadTable(site, latest, QString(), table, error)) {
        Out() << error << Qt::endl;
        return 1;
    }
    // Sum of the zipped sizes, used only in the results heading.
    qint64 zipped = 0;
    for (const TTocFile& file : table.Files())
        zipped += file.m_iCompressedFileSize;

    // nginx.Start takes the certificate, so it is made even when only HTTP runs are asked for.
    TestCertificate certificate;
    if (!TestCertificate::Make(folder, QStringLiteral("server"),
                               QStringLiteral("/O=Quillmark GmbH/CN=127.0.0.1"), certificate, error)) {
        Out() << error << Qt::endl;
        return 1;
    }
    NginxServer nginx;
    Step(QStringLiteral("starting nginx on loopback over %1").arg(site));
    if (!nginx.Start(site, certificate, error)) {
        Out() << error << Qt::endl;
        return 1;
    }

    struct Row
    {
        QString sScheme;
        QList<double> updater;
        QList<double> unzip;
        QList<double> python;
        QList<double> curl;
        // Indexed like Sizes: [0] the half game, [1] the full one.
        qint64 iPeakKb[2] = {0, 0};
        qint64 iHeapKb[2] = {0, 0}; // still allocated at the end of the run
        qint64 iBytes[2] = {0, 0};
        int iFiles[2] = {0, 0};
        // From the most recent full-game run.
        qint64 iDownloaded = 0;
    };
    const QString interpreter = PythonInterpreter();
    QList<Row> rows;
    for (const QString& scheme : settings.schemes) {
        const bool https = scheme == QLatin1String("https");
        const QString baseUrl =
            (https ? nginx.HttpsUrl(QStringLiteral("/")) : nginx.HttpUrl(QStringLiteral("/"))).toString();
        Reference reference;
        // One reference per scheme, since the URLs differ.
        if (!MakeReference(table.Files(), baseUrl, latest, dest, downloads, folder, reference, error)) {
            Out() << error << Qt::endl;
            return 1;
        }
        Row row;
        row.sScheme = scheme;
        for (int run = 0; run < settings.iRuns; ++run) {
            for (int side = 0; side < 3; ++side) {
                // Same rotation as in the check: run 0 starts with FileUpdater, run 1 with curl +
                // unzip, run 2 with curl + Python.
                const int contender = (side + run) % 3; // 0 FileUpdater, 1 curl + unzip, 2 curl + Python
                // Every contender installs into empty game and download folders, so each run is a
                // fresh install and no zip of an earlier run is reused.
                if (!Bench::FreshFolder(dest) || !Bench::FreshFolder(downloads)) {
                    Out() << "could not empty " << dest << Qt::endl;
                    return 1;
                }
                // Flushes the last run's writes, so this run does not pay for them.
                Bench::Settle();
                if (contender == 0) {
                    for (int s = 0; s < 2; ++s) {
                        const Size& size = Sizes[s];
                        // The full game gets empty folders again after the half game; the results
                        // of these two calls are not checked.
                        if (s > 0) {
                            Bench::FreshFolder(dest);
                            Bench::FreshFolder(downloads);
                            Bench::Settle();
                        }
                        Step(QStringLiteral("%1, run %2: FileUpdater install of the %3 game")
                                 .arg(scheme)
                                 .arg(run + 1)
                                 .arg(QLatin1String(size.name)));
                        UpdaterChild::Options options;
                        options.sGame = dest;
                        options.sSite = site;
                        options.sLatest = latest;
                        options.sBaseUrl = baseUrl;
                        options.sDownloads = downloads;
                        options.sLog = Utils::AppendPath(folder, QStringLiteral("launcher.log"));
                        options.iEvery = size.iEvery;
                        options.bUpdate = true;
                        if (https) {
                            options.sCaFile = certificate.certificatePath;
                            options.sDigest = certificate.Sha256();
                        }
                        const UpdaterChild::Result result = UpdaterChild::Run(options);
                        if (!result.bOk) {
                            Out() << result.sError << Qt::endl;
                            return 1;
                        }
                        // The half game holds only its subset, so it is verified against that
                        // subset's digests.
                        const QMap<QString, TTocFile> subset = Subset(table.Files(), size.iEvery);
                        if (!Bench::Verify(dest, Digests(subset), error)) {
                            Out() << "FileUpdater install void: " << error << Qt::endl;
                            return 1;
                        }
                        // Highest peak and highest heap left at the end, per size, over the runs.
                        row.iPeakKb[s] = qMax(row.iPeakKb[s], result.Value(QStringLiteral("hwm_kb")));
                        row.iHeapKb[s] = qMax(row.iHeapKb[s], result.Value(QStringLiteral("heap_after_kb")));
                        // Same in every run, as the subset does not change.
                        row.iBytes[s] = result.Value(QStringLiteral("bytes"));
                        row.iFiles[s] = int(result.Value(QStringLiteral("files")));
                        const double cpu = double(result.Value(QStringLiteral("user_us")) +
                                                  result.Value(QStringLiteral("sys_us"))) /
                                           1e6;
                        Out() << QStringLiteral(
                                     "    %1 (check %2, update %3), downloaded %4, peak RSS %5, CPU %6")
                                     .arg(Seconds(result.Seconds(QStringLiteral("total_us"))).trimmed(),
                                          Seconds(result.Seconds(QStringLiteral("check_us"))).trimmed(),
                                          Seconds(result.Seconds(QStringLiteral("update_us"))).trimmed(),
                                          Bench::Mb(result.Value(QStringLiteral("downloaded"))),
                                          MiB(result.Value(QStringLiteral("hwm_kb"))), Seconds(cpu).trimmed())
                              << Qt::endl;
                        // Only the full game counts against the references, which always install
                        // every file.
                        if (s == 1) {
                            row.updater.append(result.Seconds(QStringLiteral("total_us")));
                            row.iDownloaded = result.Value(QStringLiteral("downloaded"));
                        }
                    }
                    continue;
                }
                const bool python = contender == 2;
                Step(QStringLiteral("%1, run %2: curl --parallel, then %3")
                         .arg(scheme)
                         .arg(run + 1)
                         .arg(python ? QStringLiteral("one Python zipfile process")
                                     : QStringLiteral("unzip per file")));
                const ReferenceTimes times =
                    RunReference(reference, python ? interpreter : QString(),
                                 https ? certificate.certificatePath : QString(), error);
                if (times.dTotal < 0) {
                    Out() << error << Qt::endl;
                    return 1;
                }
                // Reference installs are checked against every file of the table.
                if (!Bench::Verify(dest, Digests(table.Files()), error)) {
                    Out() << "reference install void: " << error << Qt::endl;
                    return 1;
                }
                Out() << QStringLiteral("    %1 (download %2)")
                             .arg(Seconds(times.dTotal).trimmed(), Seconds(times.dDownload).trimmed())
                      << Qt::endl;
                (python ? row.python : row.unzip).append(times.dTotal);
                // curl's part alone, kept from both references.
                row.curl.append(times.dDownload);
            }
        }
        rows.append(row);
    }
    // Stopped once all schemes have run.
    nginx.Stop();

    Out() << Qt::endl
          << "install results: " << table.Files().size() << " files, " << Bench::Mb(Bytes(table.Files()))
          << " (zipped " << Bench::Mb(zipped) << "), best of " << settings.iRuns << " runs" << Qt::endl;
    for (const Row& row : rows) {
        const double updater = Bench::Best(row.updater);
        const double unzip = Bench::Best(row.unzip);
        const double python = Bench::Best(row.python);
        Out() << "  over " << row.sScheme << Qt::endl;
        Out() << QStringLiteral("    FileUpdater (check + update)  %1  downloaded %2, peak RSS %3")
                     .arg(Seconds(updater), Bench::Mb(row.iDownloaded), MiB(row.iPeakKb[1]))
              << Qt::endl;
        Out() << QStringLiteral("    (a) curl + unzip per file     %1").arg(Seconds(unzip)) << Qt::endl;
        Out() << QStringLiteral("    (b) curl + Python zipfile     %1").arg(Seconds(python)) << Qt::endl;
        Out() << QStringLiteral("        curl download alone       %1").arg(Seconds(Bench::Best(row.curl)))
              << Qt::endl;
        // Below 1 means FileUpdater is faster: 10 s against 25 s gives 0.40, inside the 0.5
        // target.
        Out() << "    ratio FileUpdater / (a): " << Ratio(updater / unzip) << " (target <= 0.5)" << Qt::endl;
        Out() << "    ratio FileUpdater / (b): " << Ratio(updater / python) << " (target <= 1.0)" << Qt::endl;
        // Peak RSS and heap left at the end for each size, showing how memory grows with the game.
        for (int s = 0; s < 2; ++s)
            Out() << "    " << Sizes[s].name << " game (" << row.iFiles[s] << " files, "
                  << Bench::Mb(row.iBytes[s]) << "): updater peak RSS " << MiB(row.iPeakKb[s])
                  << ", heap still allocated at the end " << MiB(row.iHeapKb[s]) << Qt::endl;
        QStringList runs;
        // One "FileUpdater / (a) / (b)" triple per run; value() gives 0 for a missing one.
        for (int run = 0; run < row.updater.size(); ++run)
            runs.append(QStringLiteral("%1 / %2 / %3 s")
                            .arg(row.updater.value(run), 0, 'f', 2)
                            .arg(row.unzip.value(run), 0, 'f', 2)
                            .arg(row.python.value(run), 0, 'f', 2));
        Out() << "    runs (FileUpdater / (a) / (b)): " << runs.join(QStringLiteral(", ")) << Qt::endl;
    }
    Utils::rmDir(folder);
    return 0;
}

// ------------------------------------------------------------------ scale

// CPU time of the bench's children that have been waited for, in seconds.
double ChildrenCpuSeconds()
{
    rusage usage{};
    // Only children that ended and were waited for are counted, so the difference over one
    // RunReference call is the CPU of its curl and Python or unzip processes.
    getrusage(RUSAGE_CHILDREN, &usage);
    // Seconds and microseconds are added separately: 1 s + 250000 µs user plus 0 s + 500000 µs
    // system give 1.75.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Options shared by every FileUpdater run of the scale bench. The game folder is the same
// folder/game that BenchScale installs into and checks.
UpdaterChild::Options ScaleOptions(const QString& folder, const QString& site, const QString& latest,
                                   const QString& baseUrl)
{
    UpdaterChild::Options options;
    options.sGame = Utils::AppendPath(folder, QStringLiteral("game"));
    options.sSite = site;
    options.sLatest = latest;
    options.sBaseUrl = baseUrl;
    options.sDownloads = Utils::AppendPath(folder, QStringLiteral("downloads"));
    options.sLog = Utils::AppendPath(folder, QStringLiteral("launcher.log"));
    return options;
}

// For each file count: writes and publishes a game of small files and starts nginx, serving HTTP
// only. It alternates FileUpdater installs with curl + Python, verifying each. On the installed
// game it then alternates md5sum with the full check, and runs the quick check. Each count's
// folder goes before the next, and all rows are printed at the end.
int BenchScale(const Settings& settings)
{
    const QString latest = QStringLiteral("1.0.0.0");
    QString error;
    Out() << Qt::endl
          << "== scale: games of many small files (2-6 KiB): install against curl + Python, full check"
          << " against md5sum, quick check, table of contents, peak memory" << Qt::endl;

    struct Row
    {
        int iFiles = 0;
        qint64 iBytes = 0;
        qint64 iZipped = 0;
        QList<double> updater;
        QList<double> updaterCpu;
        QList<double> python;
        QList<double> pythonCpu; // curl and Python together
        QList<double> check;
        QList<double> md5sum;
        QList<double> quick;
        QList<double> toc;
        // Highest heap and resident growth while reading the table, from the FileUpdater installs.
        qint64 iTocHeapKb = 0;
        qint64 iTocRssKb = 0;
        qint64 iPeakKb = 0;
    };
    QList<Row> rows;
    const QString interpreter = PythonInterpreter();
    // Each count runs in its own folder, with its own site and server.
    for (const int fileCount : settings.scaleFiles) {
        const QString folder = Utils::AppendPath(settings.sWork, QStringLiteral("scale-%1").arg(fileCount));
        const QString source = Utils::AppendPath(folder, QStringLiteral("source"));
        const QString site = Utils::AppendPath(folder, QStringLiteral("site"));
        const QString dest = Utils::AppendPath(folder, QStringLiteral("game"));
        const QString downloads = Utils::AppendPath(folder, QStringLiteral("downloads"));

        Step(QStringLiteral("writing %1 small files into %2").arg(fileCount).arg(source));
        QList<Bench::GameFile> files;
        // The bytes depend only on the count, so equal counts give equal games.
        if (!Bench::WriteSmallFileGame(source, fileCount, GameVersion(latest).toString(true), files, error)) {
            Out() << error << Qt::endl;
            return 1;
        }
        Step(QStringLiteral("publishing version %1 into %2").arg(latest, site));
        QString summary;
        if (!Publish(site, latest, source, 0, summary, error)) {
            Out() << "publish: " << error << Qt::endl;
            return 1;
        }
        Out() << "    " << summary << Qt::endl;
        Utils::rmDir(source);
        LatestFiles table;
        if (!ReadTable(site, latest, QString(), table, error)) {
            Out() << error << Qt::endl;
            return 1;
        }
        // Digests of the whole table, since scale installs always take every entry.
        const QMap<QString, QString> digests = Digests(table.Files());
        Row row;
        row.iFiles = table.Files().size();
        row.iBytes = Bytes(table.Files());
        for (const TTocFile& file : table.Files())
            row.iZipped += file.m_iCompressedFileSize;

        TestCertificate certificate;
        NginxServer nginx;
        Step(QStringLiteral("starting nginx on loopback over %1").arg(site));
        // nginx.Start takes a certificate, so one is made although only HTTP is used here.
        if (!TestCertificate::Make(folder, QStringLiteral("server"),
                                   QStringLiteral("/O=Quillmark GmbH/CN=127.0.0.1"), certificate, error) ||
            !nginx.Start(site, certificate, error)) {
            Out() << error << Qt::endl;
            return 1;
        }
        const QString baseUrl = nginx.HttpUrl(QStringLiteral("/")).toString();
        Reference reference;
        if (!MakeReference(table.Files(), baseUrl, latest, dest, downloads, folder, reference, error)) {
            Out() << error << Qt::endl;
            return 1;
        }

        // Fresh installs, the contenders taking turns at going first.
        for (int run = 0; run < settings.iRuns; ++run) {
            for (int side = 0; side < 2; ++side) {
                // Run 0 starts with FileUpdater, run 1 with the reference, and so on.
                const bool updater = (side + run) % 2 == 0;
                if (!Bench::FreshFolder(dest) || !Bench::FreshFolder(downloads)) {
                    Out() << "could not empty " << dest << Qt::endl;
                    return 1;
                }
                Bench::Settle();
                Step(QStringLiteral("%1 files, run %2: %3")
                         .arg(fileCount)
                         .arg(run + 1)
                         .arg(updater ? QStringLiteral("FileUpdater install")
                                      : QStringLiteral("curl --parallel, then one Python zipfile process")));
                double seconds = -1;
                double cpu = -1;
                if (updater) {
                    UpdaterChild::Options options = ScaleOptions(folder, site, latest, baseUrl);
                    options.bUpdate = true;
                    const UpdaterChild::Result result = UpdaterChild::Run(options);
                    if (!result.bOk) {
                        Out() << result.sError << Qt::endl;
                        return 1;
                    }
                    seconds = result.Seconds(QStringLiteral("total_us"));
                    cpu = double(result.Value(QStringLiteral("user_us")) +
                                 result.Value(QStringLiteral("sys_us"))) /
                          1e6;
                    // Peak and table figures come from the install runs only.
                    row.iPeakKb = qMax(row.iPeakKb, result.Value(QStringLiteral("hwm_kb")));
                    row.toc.append(result.Seconds(QStringLiteral("toc_us")));
                    row.iTocHeapKb = qMax(row.iTocHeapKb, result.Value(QStringLiteral("toc_heap_kb")));
                    row.iTocRssKb = qMax(row.iTocRssKb, result.Value(QStringLiteral("toc_rss_kb")));
                    Out() << QStringLiteral("    %1 (check %2, update %3), CPU %4, peak RSS %5")
                                 .arg(Seconds(seconds).trimmed(),
                                      Seconds(result.Seconds(QStringLiteral("check_us"))).trimmed(),
                                      Seconds(result.Seconds(QStringLiteral("update_us"))).trimmed(),
                                      Seconds(cpu).trimmed(), MiB(result.Value(QStringLiteral("hwm_kb"))))
                          << Qt::endl;
                    row.updater.append(seconds);
                    row.updaterCpu.append(cpu);
                } else {
                    // The children's CPU before the reference; the difference below is curl's and
                    // Python's. The updater's CPU comes from its own rusage instead.
                    const double cpuBefore = ChildrenCpuSeconds();
                    const ReferenceTimes times = RunReference(reference, interpreter, QString(), error);
                    if (times.dTotal < 0) {
                        Out() << error << Qt::endl;
                        return 1;
                    }
                    seconds = times.dTotal;
                    cpu = ChildrenCpuSeconds() - cpuBefore;
                    Out() << QStringLiteral("    %1 (download %2), CPU %3")
                                 .arg(Seconds(seconds).trimmed(), Seconds(times.dDownload).trimmed(),
                                      Seconds(cpu).trimmed())
                          << Qt::endl;
                    row.python.append(seconds);
                    row.pythonCpu.append(cpu);
                }
                // Checked for both sides. After the last install the game folder holds a verified
                // game, which the checks below rely on.
                if (!Bench::Verify(dest, digests, error)) {
                    Out() << (updater ? "FileUpdater" : "reference") << " install void: " << error
                          << Qt::endl;
                    return 1;
                }
            }
        }

        // The game is installed and verified: full checks against md5sum
        // from a warm page cache, then the quick check.
        const QStringList paths = digests.keys();
        for (int run = 0; run < settings.iRuns; ++run) {
            for (int side = 0; side < 2; ++side) {
                // Run 0 starts with md5sum, run 1 with the full check.
                const bool md5sum = (side + run) % 2 == 0;
                Step(QStringLiteral("%1 files, run %2: warming the page cache, then %3")
                         .arg(fileCount)
                         .arg(run + 1)
                         .arg(md5sum ? QStringLiteral("md5sum") : QStringLiteral("FileUpdater full check")));
                Bench::WarmCache(dest, paths);
                if (md5sum) {
                    const double seconds = RunMd5sum(dest, digests, error);
                    if (seconds < 0) {
                        Out() << "md5sum: " << error << Qt::endl;
                        return 1;
                    }
                    Out() << "    " << Seconds(seconds).trimmed() << Qt::endl;
                    row.md5sum.append(seconds);
                    continue;
                }
                // Neither bUpdate nor bQuick: the full check only.
                const UpdaterChild::Result result =
                    UpdaterChild::Run(ScaleOptions(folder, site, latest, baseUrl));
                if (!result.bOk) {
                    Out() << result.sError << Qt::endl;
                    return 1;
                }
                if (result.Value(QStringLiteral("to_update")) != 0) {
                    Out() << "the full check found files to update in an intact game" << Qt::endl;
                    return 1;
                }
                Out() << "    " << Seconds(result.Seconds(QStringLiteral("check_us"))).trimmed() << Qt::endl;
                row.check.append(result.Seconds(QStringLiteral("check_us")));
            }
        }
        // The quick checks follow, with no cache warming before them.
        for (int run = 0; run < settings.iRuns; ++run) {
            Step(QStringLiteral("%1 files, run %2: FileUpdater quick check").arg(fileCount).arg(run + 1));
            UpdaterChild::Options options = ScaleOptions(folder, site, latest, baseUrl);
            options.bQuick = true;
            const UpdaterChild::Result result = UpdaterChild::Run(options);
            if (!result.bOk) {
                Out() << result.sError << Qt::endl;
                return 1;
            }
            if (result.Value(QStringLiteral("to_update")) != 0) {
                Out() << "the quick check found files to update in an intact game" << Qt::endl;
                return 1;
            }
            Out() << "    " << Seconds(result.Seconds(QStringLiteral("check_us"))).trimmed() << Qt::endl;
            row.quick.append(result.Seconds(QStringLiteral("check_us")));
        }
        nginx.Stop();
        rows.append(row);
        // Removed after its row is stored, so only one count's game is on disk at a time.
        Utils::rmDir(folder);
    }

    Out() << Qt::endl
          << "scale results (best of " << settings.iRuns << " runs, each side by side)" << Qt::endl;
    // Per-file milliseconds, with qMax keeping an empty game from dividing by zero: 2.0 s over
    // 16000 files gives "0.125 ms".
    const auto perFileMs = [](double seconds, int files) {
        return QStringLiteral("%1 ms").arg(seconds * 1000.0 / qMax(1, files), 0, 'f', 3);
    };
    for (const Row& row : rows) {
        const double updater = Bench::Best(row.updater);
        const double python = Bench::Best(row.python);
        const double check = Bench::Best(row.check);
        const double md5sum = Bench::Best(row.md5sum);
        Out() << "  " << row.iFiles << " files, " << Bench::Mb(row.iBytes) << " (zipped "
              << Bench::Mb(row.iZipped) << ")" << Qt::endl;
        Out() << QStringLiteral("    fresh install  FileUpdater %1, CPU per file %2")
                     .arg(Seconds(updater), perFileMs(Bench::Best(row.updaterCpu), row.iFiles))
              << Qt::endl;
        Out() << QStringLiteral("                   curl + Python %1, CPU per file %2")
                     .arg(Seconds(python), perFileMs(Bench::Best(row.pythonCpu), row.iFiles))
              << Qt::endl;
        // Below 1 means FileUpdater installs faster than curl + Python.
        Out() << "                   ratio FileUpdater / reference: " << Ratio(updater / python)
              << " (goal <= 1.0)" << Qt::endl;
        Out() << QStringLiteral("    full check     FileUpdater %1, md5sum %2")
                     .arg(Milliseconds(check), Milliseconds(md5sum))
              << Qt::endl;
        // md5sum's time over the check's, i.e. the ratio of speeds: 80 ms against 100 ms gives
        // 0.80.
        Out() << "                   FileUpdater's speed / md5sum's: " << Ratio(md5sum / check)
              << " (goal >= 0.8)" << Qt::endl;
        Out() << QStringLiteral("    quick check    FileUpdater %1").arg(Milliseconds(Bench::Best(row.quick)))
              << Qt::endl;
        Out() << QStringLiteral("    table of contents read and file list built  %1, heap growth %2, "
                                "resident growth %3")
                     .arg(Milliseconds(Bench::Best(row.toc)), MiB(row.iTocHeapKb), MiB(row.iTocRssKb))
              << Qt::endl;
        // KiB per file: 64000 KiB over 16000 files gives 4.00.
        Out() << QStringLiteral("    peak RSS of the updater during the install  %1 (%2 KiB per file)")
                     .arg(MiB(row.iPeakKb))
                     .arg(double(row.iPeakKb) / qMax(1, row.iFiles), 0, 'f', 2)
              << Qt::endl;
        QStringList runs;
        for (int run = 0; run < row.updater.size(); ++run)
            runs.append(QStringLiteral("%1 / %2 s")
                            .arg(row.updater.value(run), 0, 'f', 2)
                            .arg(row.python.value(run), 0, 'f', 2));
        Out() << "    install runs (FileUpdater / reference): " << runs.join(QStringLiteral(", "))
              << Qt::endl;
    }
    return 0;
}

// ------------------------------------------------------------------ delta

int BenchDelta(const Settings& settings)
{
    // The sample game's step 0 is published as this version, and step 1 as latest.
    const QString from = QStringLiteral("1.0.0.0");
    const QString latest = QStringLiteral("1.0.0.1");
    QString error;
    Out() << Qt::endl << "== delta: update of the sample game from step 0 to step 1 with deltas" << Qt::endl;

    struct Row
    {
        QString sSize;
        int iFiles = 0;
        qint64 iBytes = 0;
        int iChanged = 0;
        int iDeltas = 0;
        qint64 iExpected = 0;    // zipped deltas + zipped whole files without a delta
        qint64 iFullZips = 0;    // zipped whole files of every changed file
        qint64 iDownloaded = -1; // from downloadProgress, same in every run
        qint64 iToDownload = -1; // from checkComplete
        QList<double> total;
        QList<double> check;
        QList<double> update;
        qint64 iPeakKb = 0;
        qint64 iToolKb = 0;
        qint64 iFallbacks = 0;
    };
    QList<Row> rows;
    for (const QString& sizeName : settings.deltaSizes) {
        SampleGame::Options game;
        game.size = sizeName == QLatin1String("large") ? SampleGame::Size::Large : SampleGame::Size::Small;
        const QString folder = Utils::AppendPath(settings.sWork, QStringLiteral("delta-") + sizeName);
        const QString site = Utils::AppendPath(folder, QStringLiteral("site"));
        const QString dest = Utils::AppendPath(folder, QStringLiteral("game"));
        const QString downloads = Utils::AppendPath(folder, QStringLiteral("downloads"));
        const QString v1 = Utils::AppendPath(folder, QStringLiteral("v1"));
        const QString v2 = Utils::AppendPath(folder, QStringLiteral("v2"));

        Step(QStringLiteral("%1 sample game: writing steps 0 and 1, publishing %2 and %3 (with deltas)")
                 .arg(sizeName, from, latest));
        QString summary;
        // Both steps are written, then published into the same site: step 1 with deltasFrom 1
        // where step 0 has 0. summary ends up holding the second publish's text.
        if (!SampleGame::Write(v1, from, 0, game, error) || !SampleGame::Write(v2, latest, 1, game, error) ||
            !Publish(site, from, v1, 0, summary, error) || !Publish(site, latest, v2, 1, summary, error)) {
            Out() << error << Qt::endl;
            return 1;
        }
        // Indents each line of a multi-line summary under the step.
        Out() << "    " << summary.replace(QLatin1Char('\n'), QStringLiteral("\n    ")) << Qt::endl;
        Utils::rmDir(v1);
        Utils::rmDir(v2);

        LatestFiles old;
        LatestFiles table;
        // The old table alone; the new one together with the patch manifest from the old version,
        // as the child reads it.
        if (!ReadTable(site, from, QString(), old, error) || !ReadTable(site, latest, from, table, error)) {
            Out() << error << Qt::endl;
            return 1;
        }
        Row row;
        row.sSize = sizeName;
        row.iFiles = table.Files().size();
        row.iBytes = Bytes(table.Files());
        // A file counts as changed when the old table lacks it or its MD5 differs. It adds its
        // zipped size to iFullZips, and to iExpected its delta size when it has a patch path, else
        // its zipped size. Example: a changed file with a 30,000-byte delta and a 400,000-byte
        // zip, plus a new file of 50,000 zipped, give iExpected 80,000 and iFullZips 450,000.
        for (auto it = table.Files().constBegin(); it != table.Files().constEnd(); ++it) {
            const auto before = old.Files().constFind(it.key());
            if (before != old.Files().constEnd() && before->m_sLatestMd5Hash == it->m_sLatestMd5Hash)
                continue;
            ++row.iChanged;
            row.iFullZips += it->m_iCompressedFileSize;
            if (!it->m_sPatchPath.isEmpty()) {
                ++row.iDeltas;
                row.iExpected += it->m_iPatchFileSize;
            } else {
                row.iExpected += it->m_iCompressedFileSize;
            }
        }

        TestCertificate certificate;
        NginxServer nginx;
        // Serves HTTP only; the certificate is made because nginx.Start needs one.
        if (!TestCertificate::Make(folder, QStringLiteral("server"),
                                   QStringLiteral("/O=Quillmark GmbH/CN=127.0.0.1"), certificate, error) ||
            !nginx.Start(site, certificate, error)) {
            Out() << error << Qt::endl;
            return 1;
        }
        for (int run = 0; run < settings.iRuns; ++run) {
            Step(QStringLiteral("%1 sample game, run %2: installing step 0, then FileUpdater %3 -> %4")
                     .arg(sizeName)
                     .arg(run + 1)
                     .arg(from, latest));
            // Each run starts from step 0 written straight into the game folder, not installed by
            // the updater, with empty downloads.
            if (!Bench::FreshFolder(dest) || !Bench::FreshFolder(downloads) ||
                !SampleGame::Write(dest, from, 0, game, error)) {
                Out() << "could not install step 0: " << error << Qt::endl;
                return 1;
            }
            Bench::Settle();
            UpdaterChild::Options options;
            options.sGame = dest;
            options.sSite = site;
            options.sLatest = latest;
            options.sFrom = from;
            options.sBaseUrl = nginx.HttpUrl(QStringLiteral("/")).toString();
            options.sDownloads = downloads;
            options.sLog = Utils::AppendPath(folder, QStringLiteral("launcher.log"));
            // XDELTA3 is the tool's path, fixed at build time.
            options.sPatchTool = QStringLiteral(XDELTA3);
            options.bUpdate = true;
            // sFrom makes the child read the patch manifest, so the check can choose deltas;
            // bUpdate then applies them.
            const UpdaterChild::Result result = UpdaterChild::Run(options);
            if (!result.bOk) {
                Out() << result.sError << Qt::endl;
                return 1;
            }
            if (!Bench::Verify(dest, Digests(table.Files()), error)) {
                Out() << "delta update void: " << error << Qt::endl;
                return 1;
            }
            Out() << QStringLiteral(
                         "    %1 (check %2, update %3), downloaded %4 bytes, peak RSS %5, xdelta3 %6")
                         .arg(Seconds(result.Seconds(QStringLiteral("total_us"))).trimmed(),
                              Seconds(result.Seconds(QStringLiteral("check_us"))).trimmed(),
                              Seconds(result.Seconds(QStringLiteral("update_us"))).trimmed())
                         .arg(result.Value(QStringLiteral("downloaded")))
                         .arg(MiB(result.Value(QStringLiteral("hwm_kb"))),
                              MiB(result.Value(QStringLiteral("tool_maxrss_kb"))))
                  << Qt::endl;
            // Overwritten each run, so the last run's figure is shown.
            row.iDownloaded = result.Value(QStringLiteral("downloaded"));
            row.iToDownload = result.Value(QStringLiteral("to_download"));
            row.total.append(result.Seconds(QStringLiteral("total_us")));
            row.check.append(result.Seconds(QStringLiteral("check_us")));
            row.update.append(result.Seconds(QStringLiteral("update_us")));
            row.iPeakKb = qMax(row.iPeakKb, result.Value(QStringLiteral("hwm_kb")));
            row.iToolKb = qMax(row.iToolKb, result.Value(QStringLiteral("tool_maxrss_kb")));
            // Summed over all runs.
            row.iFallbacks += result.Value(QStringLiteral("fallbacks"));
        }
        nginx.Stop();
        rows.append(row);
        Utils::rmDir(folder);
    }

    Out() << Qt::endl << "delta results (best of " << settings.iRuns << " runs)" << Qt::endl;
    for (const Row& row : rows) {
        Out() << "  " << row.sSize << " sample game: " << row.iFiles << " files, " << Bench::Mb(row.iBytes)
              << "; " << row.iChanged << " changed, " << row.iDeltas << " of them by delta" << Qt::endl;
        Out() << QStringLiteral("    downloaded by FileUpdater   %1 bytes").arg(row.iDownloaded, 12)
              << Qt::endl;
        Out() << QStringLiteral("    deltas + zips without delta %1 bytes").arg(row.iExpected, 12)
              << Qt::endl;
        Out() << QStringLiteral("    (the check announced        %1 bytes)").arg(row.iToDownload, 12)
              << Qt::endl;
        Out() << QStringLiteral("    whole zips of the changed   %1 bytes").arg(row.iFullZips, 12)
              << Qt::endl;
        // Downloaded over expected bytes, 1.000 when the updater fetched exactly what the tables
        // announce. The saving compares expected bytes with whole zips: 80,000 against 450,000
        // gives 82.2 %.
        Out() << "    ratio downloaded / announced: "
              << QString::number(double(row.iDownloaded) / row.iExpected, 'f', 3)
              << " (target 1.000); delta saves "
              << QString::number(100.0 * (1.0 - double(row.iExpected) / row.iFullZips), 'f', 1) << " %"
              << Qt::endl;
        // The phases of the run with the best total.
        const int best = int(row.total.indexOf(Bench::Best(row.total)));
        Out() << QStringLiteral("    wall time %1 (check %2, update %3)")
                     .arg(Seconds(row.total.value(best)).trimmed(), Seconds(row.check.value(best)).trimmed(),
                          Seconds(row.update.value(best)).trimmed())
              << Qt::endl;
        Out() << "    peak RSS of the updater " << MiB(row.iPeakKb) << ", of xdelta3 " << MiB(row.iToolKb)
              << "; fallbacks to whole files: " << row.iFallbacks << Qt::endl;
    }
    return 0;
}

} // namespace

// Parent and child are the same program: a first argument equal to the mode word runs
// UpdaterChild::Main and nothing else. Otherwise the command line picks the benches. Returns 2 for
// usage errors, 1 when a bench fails, else 0.
int main(int argc, char** argv)
{
    // The updater runs measured here get the launcher's allocator set-up.
    Platform::LimitAllocatorArenas();
    QCoreApplication app(argc, argv);
    // Checked before the bench's own parser exists, so the child's flags never meet it.
    if (app.arguments().value(1) == QLatin1String(UpdaterChild::Mode))
        return UpdaterChild::Main(app.arguments());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("FileUpdater benchmarks against reference tools in the same run.\n"
                       "  check    full check of ~1 GB / 3000 files against md5sum\n"
                       "  install  fresh install of 2000 files / 500 MB from a local nginx against\n"
                       "           curl + unzip per file and curl + one Python zipfile process\n"
                       "  delta    sample game step 0 -> 1 with deltas: bytes downloaded, wall time\n"
                       "  scale    games of many small files (--files-list): install against curl +\n"
                       "           Python, full check against md5sum, quick check, table, peak RSS\n"
                       "  all      check, install and delta in turn\n"
                       "Every updater run is a child process; its peak RSS is shown for two game sizes.\n"
                       "BENCH_PERF=<folder> records every updater run with perf."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("bench"),
                                 QStringLiteral("check, install, delta, scale or all"));
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Runs of each contender; the best counts."),
                      QStringLiteral("N"), QStringLiteral("2")});
    parser.addOption({QStringLiteral("mb"), QStringLiteral("Size of the check or install game in MB."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("files"), QStringLiteral("Files of the check or install game."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("scheme"), QStringLiteral("install over http, https or both."),
                      QStringLiteral("http|https|both"), QStringLiteral("http")});
    parser.addOption({QStringLiteral("delta-sizes"), QStringLiteral("Sample games for delta: small,large."),
                      QStringLiteral("list"), QStringLiteral("small,large")});
    parser.addOption({QStringLiteral("files-list"), QStringLiteral("Games of the scale bench, in files."),
                      QStringLiteral("list"), QStringLiteral("16000,64000")});
    parser.addOption({QStringLiteral("workdir"),
                      QStringLiteral("Folder below which the temporary folder is made."),
                      QStringLiteral("DIR"), QDir::tempPath()});
    // process prints help and exits on --help, and on an unknown option.
    parser.process(app);
    const QString bench = parser.positionalArguments().value(0);
    // Exactly one positional word from the list; anything else prints help and exits with 2.
    if (parser.positionalArguments().size() != 1 ||
        !QStringList{QStringLiteral("check"), QStringLiteral("install"), QStringLiteral("delta"),
                     QStringLiteral("scale"), QStringLiteral("all")}
             .contains(bench)) {
        Out() << parser.helpText() << Qt::endl;
        return 2;
    }

    Settings settings;
    // At least one run; a value that is not a number gives 1.
    settings.iRuns = qMax(1, parser.value(QStringLiteral("runs")).toInt());
    if (parser.isSet(QStringLiteral("mb")))
        settings.iBytes = qint64(parser.value(QStringLiteral("mb")).toDouble() * 1e6);
    if (parser.isSet(QStringLiteral("files")))
        settings.iFiles = parser.value(QStringLiteral("files")).toInt();
    const QString scheme = parser.value(QStringLiteral("scheme"));
    // "both" gives HTTP, then HTTPS; any other word becomes the only scheme.
    settings.schemes = scheme == QLatin1String("both")
                           ? QStringList{QStringLiteral("http"), QStringLiteral("https")}
                           : QStringList{scheme};
    settings.deltaSizes =
        parser.value(QStringLiteral("delta-sizes")).split(QLatin1Char(','), Qt::SkipEmptyParts);

    // The default list is cleared first. Every comma-separated count must be a positive integer,
    // else the bench exits with 2; an empty value leaves the list empty.
    settings.scaleFiles.clear();
    for (const QString& count :
         parser.value(QStringLiteral("files-list")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int files = count.trimmed().toInt();
        if (files <= 0) {
            Out() << "--files-list takes file counts separated by commas" << Qt::endl;
            return 2;
        }
        settings.scaleFiles.append(files);
    }

    // XXXXXX is replaced by a unique suffix. QTemporaryDir removes the folder with its contents
    // when work goes out of scope at the end of main.
    QTemporaryDir work(QDir(parser.value(QStringLiteral("workdir")))
                           .absoluteFilePath(QStringLiteral("bench_fileupdater-XXXXXX")));
    if (!work.isValid()) {
        Out() << "cannot create a temporary folder: " << work.errorString() << Qt::endl;
        return 1;
    }
    settings.sWork = work.path();
    Out() << "temporary folder " << work.path() << " (removed at the end)" << Qt::endl;

    // Results are OR-ed, so any failing bench makes the exit code 1 while the later benches still
    // run.
    int result = 0;
    if (bench == QLatin1String("check") || bench == QLatin1String("all"))
        result |= BenchCheck(settings);
    if (bench == QLatin1String("install") || bench == QLatin1String("all"))
        result |= BenchInstall(settings);
    if (bench == QLatin1String("delta") || bench == QLatin1String("all"))
        result |= BenchDelta(settings);
    // scale runs only when named; "all" covers check, install and delta.
    if (bench == QLatin1String("scale"))
        result |= BenchScale(settings);
    return result;
}
