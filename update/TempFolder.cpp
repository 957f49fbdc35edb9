/*
 * Chooses the folder for downloads. SetupSystem prepares a private per-user base, sweeps out the
 * folders of ended runs, makes a fresh folder with a unique name and holds a lock file in it for
 * as long as the object keeps m_pLock. SetupLocal reuses one fixed folder instead. Setup tries the
 * system variant first unless told otherwise and falls back to the local one, with Forget()
 * between attempts so that no path or lock of a failed attempt survives. Both variants need a
 * "downloads" folder that is not a link. m_bSet marks a usable folder, and the held lock is what
 * keeps other launchers' sweeps away from it.
 */
#include "TempFolder.h"

#include "log/QsLog.h"
#include "util/Utils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes the private base folder, or accepts the one there when it is a real
// folder (not a link) of this user; its mode is narrowed to 0700.
bool PreparePrivateBase(const QString& path, QString& error)
{
    // lstat, not stat, so a link at this path is seen as a link and is never followed.
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0) {
        // The base is made with mode 0700 and then examined with a second lstat, so the checks
        // below also apply to a folder that was just made.
        if (::mkdir(name.constData(), 0700) != 0 || ::lstat(name.constData(), &info) != 0) {
            error = QStringLiteral("Can't create temp folder: %1").arg(path);
            return false;
        }
    }
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
        error = QStringLiteral("Temp base is not a folder of its own: %1").arg(path);
        return false;
    }
    // The owner is compared with the effective uid, the same id that names the base in
    // SetupSystem.
    if (info.st_uid != ::geteuid()) {
        error = QStringLiteral("Temp base belongs to another user: %1").arg(path);
        return false;
    }
    // All permission and special bits are compared, so a base with mode 0755 becomes 0700, and a
    // base already at 0700 is left untouched.
    if ((info.st_mode & 07777) != 0700 && ::chmod(name.constData(), 0700) != 0) {
        error = QStringLiteral("Can't restrict access to the temp base: %1").arg(path);
        return false;
    }
    return true;
}

bool IsLink(const QString& path)
{
    struct stat info;
    // False for a missing path as well as for a real file or folder.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace

TempFolder::TempFolder()
    : m_sSystemParent(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
    , m_sLocalFolder(Utils::AppendPath(QCoreApplication::applicationDirPath(), QStringLiteral("temp")))
{}

TempFolder::~TempFolder() = default;

QString TempFolder::LockFileName()
{
    return QStringLiteral("launcher.lock");
}

QString TempFolder::FolderPrefix()
{
    QString name = QCoreApplication::applicationName();
    // A fallback name, so the prefix is never a bare "-".
    if (name.isEmpty())
        name = QStringLiteral("tessary");
    return name + QLatin1Char('-');
}

QString TempFolder::DownloadsPath() const
{
    // Empty until a Setup succeeds, so nothing is downloaded into a half-prepared folder.
    return m_bSet ? Utils::AppendPath(m_sFolder, QStringLiteral("downloads")) : QString();
}

bool TempFolder::Setup(bool useLocal, QString& error)
{
    // Forget() first releases the lock and paths of any earlier setup, so Setup may be called
    // again.
    Forget();
    m_bLocal = useLocal;
    if (!m_bLocal) {
        QString systemError;
        if (SetupSystem(systemError))
            return true;
        QLOG_WARN()
            << QStringLiteral("System temp folder not usable, taking the local one: %1").arg(systemError);
        // The failed system attempt may have set m_sBase; clearing it keeps BasePath() from
        // reporting a base that is not in use.
        Forget();
        m_bLocal = true;
    }
    return SetupLocal(error);
}

bool TempFolder::SetupSystem(QString& error)
{
    if (m_sSystemParent.isEmpty()) {
        error = QStringLiteral("No system temp location");
        return false;
    }
    // One base per effective uid, so two users never share one.
    m_sBase = Utils::AppendPath(m_sSystemParent, QStringLiteral("tessary-%1").arg(::geteuid()));
    if (!PreparePrivateBase(m_sBase, error))
        return false;

    // The sweep runs only after the base has passed its checks, so it never works inside a link or
    // a folder owned by another user.
    SweepOldFolders();

    // QTemporaryDir replaces XXXXXX with random characters and creates a new folder with a unique
    // name.
    QTemporaryDir dir(Utils::AppendPath(m_sBase, FolderPrefix() + QStringLiteral("XXXXXX")));
    if (!dir.isValid()) {
        error = QStringLiteral("Can't create temp folder in %1: %2").arg(m_sBase, dir.errorString());
        return false;
    }
    // Auto-remove is off because the folder must outlive this local object; only Cleanup or a
    // later sweep removes it.
    dir.setAutoRemove(false);
    m_pLock.reset(new QLockFile(Utils::AppendPath(dir.path(), LockFileName())));
    m_pLock->setStaleLockTime(0);
    // tryLock(0) does not wait: a folder that was just made should be free, so any failure
    // abandons the folder and removes it.
    if (!m_pLock->tryLock(0)) {
        error = QStringLiteral("Can't lock temp folder %1").arg(dir.path());
        m_pLock.reset();
        Utils::rmDir(dir.path());
        return false;
    }
    m_sFolder = dir.path();
    if (!MakeDownloads(error)) {
        m_pLock.reset();
        // The lock is released before the folder is removed, so the lock object does not outlive
        // its file.
        Utils::rmDir(m_sFolder);
        return false;
    }
    m_bSet = true;
    QLOG_INFO() << QStringLiteral("Temp folder: %1").arg(m_sFolder);
    return true;
}

bool TempFolder::SetupLocal(QString& error)
{
    const QFileInfo local(m_sLocalFolder);
    // An existing folder is reused as it is. Only a missing one is made, and mkdir does not create
    // missing parents.
    if (!local.isDir() && !QDir().mkdir(m_sLocalFolder)) {
        error = QStringLiteral("Can't create temp folder: %1").arg(m_sLocalFolder);
        QLOG_ERROR() << error;
        return false;
    }
    // Stored as an absolute path, so a relative local path stays valid if the working directory
    // changes.
    m_sFolder = QDir(m_sLocalFolder).absolutePath();
    if (!MakeDownloads(error)) {
        QLOG_ERROR() << error;
        // Cleared so that Path() is empty after a failed local setup, while m_bSet stays false.
        m_sFolder.clear();
        return false;
    }
    m_bSet = true;
    QLOG_INFO() << QStringLiteral("Local temp folder: %1").arg(m_sFolder);
    return true;
}

bool TempFolder::MakeDownloads(QString& error)
{
    const QString downloads = Utils::AppendPath(m_sFolder, QStringLiteral("downloads"));
    // A link named "downloads" is refused even when it points at a folder, and a plain file of
    // that name makes mkdir fail. An existing real folder is reused.
    if (IsLink(downloads) || (!QFileInfo(downloads).isDir() && !QDir().mkdir(downloads))) {
        error = QStringLiteral("Can't create temp folder: %1").arg(downloads);
        return false;
    }
    return true;
}

// Everything in the base was made by this user's launchers; what another
// launcher still holds stays. A lock is only taken over when its process is
// gone (no age limit: a launcher may run for days).
void TempFolder::SweepOldFolders() const
{
    const QString prefix = FolderPrefix();
    const QFileInfoList entries =
        QDir(m_sBase).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Only entries with this program's prefix are touched; anything else in the base is left
        // alone.
        if (!entry.fileName().startsWith(prefix))
            continue;
        const QString path = entry.absoluteFilePath();
        if (entry.isSymLink()) {
            // Only the link goes, never what it points at.
            QFile::remove(path);
            continue;
        }
        if (!entry.isDir())
            continue;
        // A folder with no lock file counts as free, because tryLock creates the file and
        // succeeds, so such a folder is removed.
        QLockFile lock(Utils::AppendPath(path, LockFileName()));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0)) {
            QLOG_DEBUG() << QStringLiteral("Temp folder in use, left alone: %1").arg(path);
            continue;
        }
        // Its owner is gone; a second launcher sweeping at the same moment
        // could only remove the same leftover.
        lock.unlock();
        if (!Utils::rmDir(path)) {
            QLOG_WARN() << QStringLiteral("Could not remove old temp folder %1").arg(path);
        }
    }
}

void TempFolder::Forget()
{
    // The lock is released, but the folder itself stays, and a later sweep can remove it once no
    // process holds it.
    m_pLock.reset();
    m_sFolder.clear();
    m_sBase.clear();
    m_bSet = false;
}

bool TempFolder::Cleanup(bool onClose, bool cleanTempOnClose)
{
    // Nothing happens unless both flags are set and a folder is in use; when they are, the local
    // variant is removed as well.
    if (!onClose || !cleanTempOnClose || !m_bSet)
        return false;
    const QString folder = m_sFolder;
    // m_bSet is cleared even when the removal fails, so DownloadsPath() is empty afterwards.
    m_pLock.reset();
    m_bSet = false;
    QLOG_INFO() << QStringLiteral("Removing temp folder %1").arg(folder);
    return Utils::rmDir(folder);
}

bool TempFolder::HasEnoughSpace(qint64 bytesAvailable, qint64 requiredMegabytes)
{
    // Integer division rounds down: 1,299,999,999 bytes give 1299, which is short of 1300.
    return bytesAvailable / 1000000 >= requiredMegabytes;
}

bool TempFolder::CheckDiskSpaceOnStorage(const QString& path, qint64 requiredMegabytes)
{
    QLOG_DEBUG() << QStringLiteral("Checking diskspace on %1").arg(path);
    const QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady()) {
        QLOG_WARN() << QStringLiteral("storage not valid or ready, ") + path;
        return false;
    }
    if (!HasEnoughSpace(Utils::BytesAvailable(storage), requiredMegabytes)) {
        QLOG_WARN() << QStringLiteral(
                           "There is not enough disk space where your temporary folder is located - "
                           "please free up %1 MB on '%2 (%3)'")
                           .arg(requiredMegabytes)
                           .arg(storage.displayName(), storage.rootPath());
        return false;
    }
    return true;
}
