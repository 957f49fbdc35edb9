#pragma once

#include <QDir>
#include <QString>

#include <memory>

class QLockFile;

// The one folder all downloads of the update pipeline land in, and the
// disk-space checks made before it is chosen.
//
// The system variant lives in a private base folder of this user, by default
// "tessary-<uid>" in the system's temporary location, made 0700 and refused
// when it is a link or belongs to someone else: a shared /tmp lets any user
// plant names there. Each running launcher makes its own folder
// "<application name>-XXXXXX" in the base and holds a lock file in it while it
// runs. At start the folders of earlier runs are removed, but never one whose
// lock a living process holds, and never anything through a link.
//
// The local variant is the folder "temp" beside the executable; it is reused
// across runs and never emptied here. It is taken when asked for, and when the
// system variant cannot be set up.
class TempFolder
{
public:
    static constexpr qint64 RequiredMegabytes = 1300;

    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder the private base is made in (default: the system's temporary
    // location) and the local variant's folder (default: "temp" beside the
    // executable). Tests point both into their own folders.
    void SetSystemParent(const QString& parent) { m_sSystemParent = parent; }
    void SetLocalFolder(const QString& path) { m_sLocalFolder = path; }

    // Chooses and prepares the folder and its "downloads" folder. With
    // `useLocal` false the system variant is tried first. False, with `error`
    // set, when no folder could be prepared: nothing may then be downloaded.
    bool Setup(bool useLocal, QString& error);

    bool IsSet() const { return m_bSet; }
    // The local variant is in use, asked for or fallen back to; the launcher
    // keeps this choice for its next start.
    bool UsesLocal() const { return m_bLocal; }
    QDir Folder() const { return QDir(m_sFolder); }
    QString Path() const { return m_sFolder; }
    QString DownloadsPath() const;
    // The private base of the system variant ("" before Setup has chosen one).
    QString BasePath() const { return m_sBase; }

    // Removes the whole folder when the launcher closes and the player asked
    // for that. True when something was removed.
    bool Cleanup(bool onClose, bool cleanTempOnClose);

    // Whether the volume of the system's temporary location has room; when
    // it has not, the launcher takes the local variant.
    bool SystemLocationHasSpace() const
    {
        return CheckDiskSpaceOnStorage(m_sSystemParent, RequiredMegabytes);
    }
    // Whether `bytesAvailable` holds `requiredMegabytes` of 1,000,000 bytes.
    static bool HasEnoughSpace(qint64 bytesAvailable, qint64 requiredMegabytes);
    // Checks the volume holding `path`; false (and a warning in the log) when
    // it is short of space, or cannot be queried.
    static bool CheckDiskSpaceOnStorage(const QString& path, qint64 requiredMegabytes);

    // The name of the lock file a running launcher holds in its folder.
    static QString LockFileName();
    // "<application name>-": how this program's folders in the base begin.
    static QString FolderPrefix();

private:
    bool SetupSystem(QString& error);
    bool SetupLocal(QString& error);
    bool MakeDownloads(QString& error);
    void SweepOldFolders() const;
    void Forget();

    QString m_sSystemParent;
    QString m_sLocalFolder;
    QString m_sBase;
    QString m_sFolder;
    bool m_bSet = false;
    bool m_bLocal = false;
    std::unique_ptr<QLockFile> m_pLock;
};
