#pragma once

#include <QString>
#include <QStringList>

// Writes version folders of a fake game bundle for tests, benchmarks and the
// demo: Tessary-Online.app with its version file, an executable that records
// how it was started, and data files of mixed sizes, among them files that
// begin like gzip, bzip2 and xz data. The same seed always gives the same
// bytes. Each later step changes the game the way real releases do: small
// edits inside the large files (so that deltas pay off), some files
// rewritten, one added, one removed and one renamed.
class SampleGame
{
public:
    enum class Size
    {
        Small, // about 8 MB: tests run in seconds
        Large  // about 120 MB with files of tens of MB: demo and benchmarks
    };

    struct Options
    {
        quint64 iSeed = 1;
        Size size = Size::Small;
        // A program copied as the bundle's executable instead of the shell
        // script that records its arguments; empty: the script.
        QString sExecutableFrom;
    };

    // Writes step `step` (0 = the first release) as version `version`
    // ("A.B.C.D") into `folder`, which must be missing or empty.
    static bool Write(const QString& folder, const QString& version, int step, const Options& options,
                      QString& error);

    // The files of that step, relative to the folder, sorted.
    static QStringList Files(int step, const Options& options);

    // Where the bundle's executable writes its arguments when started: the
    // file named by this environment variable, else tessary-online-args.txt
    // in the temporary folder.
    static const char* const ArgumentsFileVariable;
};
