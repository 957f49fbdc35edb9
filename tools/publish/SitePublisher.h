#pragma once

#include "update/Version.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// Publishes game and launcher versions into an update-site folder: the
// per-file zips and table of contents of a game version, patch folders with
// zipped xdelta3 deltas from earlier versions, the "-full-" and "-patch-"
// archives, the launcher installer, and finally "manifest.xml".
//
// The site is checked before anything is written; a refused publish leaves it
// as it was. New files are made in a staging folder inside the site and moved
// into place, and "manifest.xml" is replaced last, so a client never sees a
// manifest that names files not yet there.
class SitePublisher
{
public:
    struct Progress
    {
        QString sStage;
        int iFilesDone = 0;
        int iFilesTotal = 0;
        qint64 iBytesDone = 0;
        qint64 iBytesTotal = 0;
    };
    using ProgressFunction = std::function<void(const Progress&)>;

    struct PatchSummary
    {
        Version from;
        int iChangedFiles = 0;
        int iDeltas = 0;
        qint64 iZippedFileBytes = 0;  // zipped sizes of the files that got a delta
        qint64 iZippedDeltaBytes = 0; // zipped sizes of their deltas
        qint64 iArchiveBytes = 0;
        // Files whose delta failed the check decode, with the reason; they
        // are served whole.
        QList<QPair<QString, QString>> refusedDeltas;
    };

    struct Summary
    {
        int iFiles = 0;
        qint64 iBytes = 0;
        qint64 iZippedBytes = 0;
        qint64 iFullArchiveBytes = 0;
        QList<PatchSummary> patches;
        QString sInstaller; // the launcher's installer as named on the site
    };

    // The application and platform words of everything this publisher writes.
    static const QString GameKey;
    static const QString LauncherKey;
    static const QString Platform;

    SitePublisher();

    // The xdelta3 to encode with; by default the one the build found.
    void SetDeltaTool(const QString& path) { m_sDeltaTool = path; }
    // Called on the calling thread about twice a second while work runs.
    void SetProgressFunction(ProgressFunction function) { m_Progress = std::move(function); }

    // `deltasFrom` < 0 makes patches from every earlier version, else from the
    // newest `deltasFrom` of them.
    bool PublishGame(const QString& site, const QString& version, const QString& gameFolder, int deltasFrom,
                     QString& error);
    bool PublishLauncher(const QString& site, const QString& version, const QString& installer,
                         QString& error);

    const Summary& GetSummary() const { return m_Summary; }
    QString SummaryText() const;

    // Strict "A.B.C.D": four decimal numbers, nothing else.
    static bool ParseVersion(const QString& text, const QString& application, Version& version);
    // Number by number, revision included: <0, 0 or >0.
    static int Compare(const Version& a, const Version& b);

private:
    QString m_sDeltaTool;
    ProgressFunction m_Progress;
    Summary m_Summary;
};
