#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// One measured FileUpdater run in a process of its own, so that its peak
// resident size belongs to that run alone. The bench starts itself with the
// mode word below; the child reads the table of contents (and the patch
// manifest) from the site folder, builds the records as the update driver
// does, runs the full check and, when asked, the update, and prints one
// "RESULT key=value ..." line.
namespace UpdaterChild {

extern const char* const Mode;

struct Options
{
    QString sGame;      // the game folder the updater works on
    QString sSite;      // local copy of the update site: table of contents and patch manifest
    QString sLatest;    // version of the table of contents, "A.B.C.D"
    QString sFrom;      // installed version with a patch to the latest; empty: none
    QString sBaseUrl;   // update base URL, ending with "/"
    QString sDownloads; // the updater's download folder
    QString sLog;       // launcher log file of the run
    QString sCaFile;    // certificate the child trusts (HTTPS)
    QString sDigest;    // pinned SHA-256 digest (HTTPS)
    QString sPatchTool; // xdelta3
    int iEvery = 1;     // take every n-th entry of the table only: a smaller game
    bool bUpdate = false;
    bool bQuick = false; // the quick check (sizes only) instead of the full one
    // Leaves the check's progress unconnected, unlike the driver: shows what
    // following it costs.
    bool bIgnoreCheckProgress = false;
};

struct Result
{
    bool bOk = false;
    QString sError;
    QMap<QString, qint64> values;

    qint64 Value(const QString& key) const { return values.value(key, -1); }
    double Seconds(const QString& key) const { return double(values.value(key, -1)) / 1e6; }
};

// Parent side: runs one child and waits for it. With BENCH_PERF set to a
// folder the child runs under `perf record -g`, one data file per run.
Result Run(const Options& options);

// Child side: `arguments` are the process's arguments.
int Main(const QStringList& arguments);

} // namespace UpdaterChild
