// Extraction throughput of Zip on a few hundred MB of single-file archives of
// mixed sizes, against unzip run per archive and against one Python process
// extracting them all with zipfile, on the same archives in the same run.
//
//   bench_zip [--mb N] [--rounds R] [--workdir DIR]
#include "archive/Zip.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

// Shared stdout stream for all output in this file; Qt::endl flushes it, so lines show up while
// long steps run.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Peak resident set size of this process so far, in KiB.
qint64 PeakRssKiB()
{
    // Reads Linux's /proc/self/status and returns -1 where it is missing or has no VmHWM line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmHWM:    51200 kB" becomes "51200 kB" after the prefix is cut and
        // trimmed, and the first space-separated field gives 51200.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Waits with no timeout and forwards the child's stderr. A program that cannot start, crashes or
// exits non-zero counts as a failure and is printed with its arguments.
bool Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        out() << "failed: " << program << ' ' << arguments.join(QLatin1Char(' ')) << Qt::endl;
        return false;
    }
    return true;
}

// Counts regular files in every subfolder of `root` and adds up their sizes. `files` is reset
// first, so each call reports one tree.
qint64 TreeBytes(const QString& root, int& files)
{
    qint64 bytes = 0;
    files = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
        ++files;
    }
    return bytes;
}

// Times one extraction of every archive into a fresh `dest`; -1 on failure.
qint64 TimeOnce(const QString& dest, const std::function<bool()>& extract)
{
    // Each contender starts from an empty `dest`. The sync runs before the timer starts, so
    // flushing the previous contender's output is not charged to this one.
    QDir(dest).removeRecursively();
    QDir().mkpath(dest);
    Run(QStringLiteral("sync"), {}); // no write-back of an earlier round in this one
    QElapsedTimer timer;
    timer.start();
    if (!extract())
        return -1;
    return timer.elapsed();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("mb"), QStringLiteral("Megabytes of uncompressed data."),
                      QStringLiteral("N"), QStringLiteral("300")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Rounds; the best of each is kept."),
                      QStringLiteral("R"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("workdir"), QStringLiteral("Folder for archives and output."),
                      QStringLiteral("DIR")});
    parser.process(app);

    // The template's XXXXXX gives each run its own folder, and QTemporaryDir removes it with
    // everything inside when main returns.
    QTemporaryDir tempDir(parser.isSet(QStringLiteral("workdir"))
                              ? parser.value(QStringLiteral("workdir")) + QStringLiteral("/bench_zip-XXXXXX")
                              : QDir::tempPath() + QStringLiteral("/bench_zip-XXXXXX"));
    if (!tempDir.isValid())
        return 1;
    const QString archivesDir = tempDir.filePath(QStringLiteral("archives"));
    const QString dest = tempDir.filePath(QStringLiteral("out"));

    out() << "making archives with Python's zipfile..." << Qt::endl;
    // The Python script builds the archives in `archivesDir` from the --mb value; without them
    // there is nothing to time.
    if (!Run(QStringLiteral("python3"),
             {QStringLiteral(MAKE_BENCH_ZIPS_SCRIPT), archivesDir, parser.value(QStringLiteral("mb"))}))
        return 1;

    QStringList archives;
    qint64 compressed = 0;
    for (const QFileInfo& info :
         QDir(archivesDir).entryInfoList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name)) {
        archives.append(info.absoluteFilePath());
        compressed += info.size();
        QFile file(info.absoluteFilePath()); // read once so every contender starts from the page cache
        if (file.open(QIODevice::ReadOnly))
            while (!file.read(1 << 20).isEmpty()) {
            }
    }
    // Writes one archive path per line so the Python contender can extract them all in a single
    // process.
    const QString listFile = tempDir.filePath(QStringLiteral("archives.txt"));
    {
        QFile list(listFile);
        if (!list.open(QIODevice::WriteOnly))
            return 1;
        list.write(archives.join(QLatin1Char('\n')).toUtf8());
    }

    // Each archive into its own folder, as the file updater does.
    auto zipAll = [&] {
        for (int i = 0; i < archives.size(); ++i) {
            QString error;
            Zip zip(archives.at(i));
            // Each archive gets a new Zip object, because one object serves one extraction. An
            // empty singleFileName keeps the names stored in the archive.
            if (!zip.ExtractAll(QDir(dest + QStringLiteral("/%1").arg(i)), error, QString())) {
                out() << "Zip failed: " << error << Qt::endl;
                return false;
            }
        }
        return true;
    };
    auto unzipAll = [&] {
        for (int i = 0; i < archives.size(); ++i) {
            // -o overwrites without prompting and -qq silences output, so unzip neither stops for
            // input nor pays for printing.
            if (!Run(QStringLiteral("unzip"), {QStringLiteral("-qq"), QStringLiteral("-o"), archives.at(i),
                                               QStringLiteral("-d"), dest + QStringLiteral("/%1").arg(i)}))
                return false;
        }
        return true;
    };
    auto pythonAll = [&] {
        return Run(QStringLiteral("python3"), {QStringLiteral(EXTRACT_ALL_SCRIPT), listFile, dest});
    };

    // At least one round; a non-numeric value gives toInt() 0, which becomes 1.
    const int rounds = qMax(1, parser.value(QStringLiteral("rounds")).toInt());
    // Taken before any extraction. Zip runs inside this process while unzip and Python run as
    // children, so the difference in VmHWM reflects this process only.
    const qint64 rssBefore = PeakRssKiB();
    qint64 best[3] = {-1, -1, -1};
    qint64 bytes[3] = {0, 0, 0};
    int files[3] = {0, 0, 0};
    // The order here fixes the indexes of best, bytes and files: 0 is Zip, 1 unzip, 2 Python.
    const std::function<bool()> contenders[3] = {zipAll, unzipAll, pythonAll};
    for (int round = 0; round < rounds; ++round) {
        for (int c = 0; c < 3; ++c) {
            const qint64 ms = TimeOnce(dest, contenders[c]);
            if (ms < 0)
                return 1;
            // Keeps the fastest round; the first round replaces the -1 placeholder.
            best[c] = best[c] < 0 ? ms : std::min(best[c], ms);
            // Counted after every run, but only the last round's counts survive to the check
            // below.
            bytes[c] = TreeBytes(dest, files[c]);
        }
    }
    const qint64 rssAfter = PeakRssKiB();
    QDir(dest).removeRecursively();

    // Outputs are compared by total bytes and file count only, not by content.
    if (bytes[0] != bytes[1] || bytes[0] != bytes[2] || files[0] != files[1] || files[0] != files[2]) {
        out() << "outputs differ: " << bytes[0] << ' ' << bytes[1] << ' ' << bytes[2] << Qt::endl;
        return 1;
    }
    // MiB per second from the best time, clamped to at least 1 ms. For example, 300 MiB in 1500 ms
    // gives 200.0.
    auto rate = [&](int c) { return bytes[c] / 1048576.0 / (std::max<qint64>(best[c], 1) / 1000.0); };
    out() << archives.size() << " archives, " << bytes[0] / 1048576 << " MB unpacked from "
          << compressed / 1048576 << " MB, best of " << rounds << " rounds" << Qt::endl;
    out() << QStringLiteral("Zip                   %1 ms  %2 MB/s").arg(best[0], 6).arg(rate(0), 7, 'f', 1)
          << Qt::endl;
    out() << QStringLiteral("unzip per archive     %1 ms  %2 MB/s").arg(best[1], 6).arg(rate(1), 7, 'f', 1)
          << Qt::endl;
    out() << QStringLiteral("Python zipfile        %1 ms  %2 MB/s").arg(best[2], 6).arg(rate(2), 7, 'f', 1)
          << Qt::endl;
    // Above 1 means Zip was faster. For example, Python at 3000 ms and Zip at 1500 ms gives 2.00.
    out() << QStringLiteral("ratio Zip / Python zipfile: %1")
                 .arg(double(best[2]) / std::max<qint64>(best[0], 1), 0, 'f', 2)
          << Qt::endl;
    out() << QStringLiteral("ratio Zip / unzip:          %1")
                 .arg(double(best[1]) / std::max<qint64>(best[0], 1), 0, 'f', 2)
          << Qt::endl;
    out() << "peak RSS (VmHWM) before extracting " << rssBefore << " KiB, after " << rssAfter << " KiB"
          << Qt::endl;
    return 0;
}
