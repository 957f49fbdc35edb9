/*
 * Writes lines to a UTF-8 text file and asks a rotation strategy before each write whether to
 * start a new file. The size strategy counts the file's size at open plus each message's UTF-8
 * bytes, and on rotation shifts the numbered backups. FileDestination closes the file around
 * rotate() and reopens the same name. Problems go to standard error, not to the log.
 */
#include "QsLogDestFile.h"

#include <QTextCodec>
#include <QtGlobal>

#include <cstdio>

namespace QsLogging {

// setBackupCount cuts larger requests to this.
const int SizeRotationStrategy::MaxBackupCount = 10;

namespace {

void printToStderr(const char* prefix, const QString& name)
{
    std::fputs(prefix, stderr);
    std::fputs(name.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

void SizeRotationStrategy::setInitialInfo(const QFile& file)
{
    fileName = file.fileName();
    currentSizeInBytes = file.size();
}

void SizeRotationStrategy::includeMessageInCalculation(const QString& message)
{
    // The newline written after each message is not counted.
    currentSizeInBytes += message.toUtf8().size();
}

bool SizeRotationStrategy::shouldRotate()
{
    // Checked after the new message is counted, so the line that crosses the limit goes into the
    // new file, and setInitialInfo then restarts the total without it.
    return currentSizeInBytes > maxSizeInBytes;
}

void SizeRotationStrategy::setBackupCount(int backups)
{
    backupsCount = qMin(backups, MaxBackupCount);
}

// Shifts name.N to name.N+1 from the oldest down, dropping the oldest when the
// backup count is reached, then moves the log file itself to name.1.
void SizeRotationStrategy::rotate()
{
    // With no backups kept, the log is deleted and reopened empty.
    if (!backupsCount) {
        if (!QFile::remove(fileName))
            printToStderr("QsLog: backup delete failed ", fileName);
        return;
    }

    const QString logNamePattern = fileName + QLatin1String(".%1");
    int lastExistingBackupIndex = 0;
    // Finds the highest existing backup, capped at backupsCount - 1: with 3 allowed and name.1 to
    // name.3 present the index is 2, so name.2 replaces name.3, name.1 becomes name.2 and the log
    // becomes name.1.
    for (int i = 1; i <= backupsCount; ++i) {
        const QString backupFileName = logNamePattern.arg(i);
        if (!QFile::exists(backupFileName))
            break;
        lastExistingBackupIndex = qMin(i, backupsCount - 1);
    }

    for (int i = lastExistingBackupIndex; i >= 1; --i) {
        const QString oldName = logNamePattern.arg(i);
        const QString newName = logNamePattern.arg(i + 1);
        // QFile::rename does not overwrite an existing file, so the target is removed first.
        QFile::remove(newName);
        if (!QFile::rename(oldName, newName))
            printToStderr("QsLog: could not rename backup ", oldName + QLatin1String(" to ") + newName);
    }

    const QString newName = logNamePattern.arg(1);
    if (QFile::exists(newName))
        QFile::remove(newName);
    if (!QFile::rename(fileName, newName))
        printToStderr("QsLog: could not rename log ", fileName + QLatin1String(" to ") + newName);
}

FileDestination::FileDestination(const QString& filePath, RotationStrategyPtr rotationStrategy)
    : mRotationStrategy(rotationStrategy)
{
    mFile.setFileName(filePath);
    // Append keeps an existing log and counts its size; Truncate empties it.
    if (!mFile.open(QFile::WriteOnly | QFile::Text | mRotationStrategy->recommendedOpenModeFlag()))
        printToStderr("QsLog: could not open log file ", filePath);
    mOutputStream.setDevice(&mFile);
    // Set explicitly so the file is UTF-8 whatever the locale.
    mOutputStream.setCodec(QTextCodec::codecForName("UTF-8"));
    mRotationStrategy->setInitialInfo(mFile);
}

void FileDestination::write(const QString& message, Level)
{
    mRotationStrategy->includeMessageInCalculation(message);
    if (mRotationStrategy->shouldRotate()) {
        // Detaching flushes the stream into the file before it is closed and renamed.
        mOutputStream.setDevice(nullptr);
        mFile.close();
        mRotationStrategy->rotate();
        if (!mFile.open(QFile::WriteOnly | QFile::Text | mRotationStrategy->recommendedOpenModeFlag()))
            printToStderr("QsLog: could not reopen log file ", mFile.fileName());
        mRotationStrategy->setInitialInfo(mFile);
        mOutputStream.setDevice(&mFile);
        // Rebinding the device resets the codec.
        mOutputStream.setCodec(QTextCodec::codecForName("UTF-8"));
    }

    // Lines are dropped here if the file could not be opened or reopened.
    if (!mFile.isOpen())
        return;
    mOutputStream << message << Qt::endl;
    mOutputStream.flush();
}

bool FileDestination::isValid()
{
    return mFile.isOpen();
}

} // namespace QsLogging
