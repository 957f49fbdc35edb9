#pragma once

#include "QsLogDest.h"

#include <QFile>
#include <QSharedPointer>
#include <QTextStream>

namespace QsLogging {

class RotationStrategy
{
public:
    virtual ~RotationStrategy() = default;

    virtual void setInitialInfo(const QFile& file) = 0;
    virtual void includeMessageInCalculation(const QString& message) = 0;
    virtual bool shouldRotate() = 0;
    virtual void rotate() = 0;
    virtual QIODevice::OpenMode recommendedOpenModeFlag() = 0;
};
using RotationStrategyPtr = QSharedPointer<RotationStrategy>;

// The file is emptied when it is opened and then grows without limit.
class NullRotationStrategy : public RotationStrategy
{
public:
    void setInitialInfo(const QFile&) override {}
    void includeMessageInCalculation(const QString&) override {}
    bool shouldRotate() override { return false; }
    void rotate() override {}
    QIODevice::OpenMode recommendedOpenModeFlag() override { return QIODevice::Truncate; }
};

// Starts a new file once the running size passes a threshold, keeping at most
// a given number of numbered old files (name.1 is the newest).
class SizeRotationStrategy : public RotationStrategy
{
public:
    static const int MaxBackupCount;

    void setInitialInfo(const QFile& file) override;
    void includeMessageInCalculation(const QString& message) override;
    bool shouldRotate() override;
    void rotate() override;
    QIODevice::OpenMode recommendedOpenModeFlag() override { return QIODevice::Append; }

    void setMaximumSizeInBytes(qint64 size) { maxSizeInBytes = size; }
    void setBackupCount(int backups);

private:
    QString fileName;
    qint64 currentSizeInBytes = 0;
    qint64 maxSizeInBytes = 0;
    int backupsCount = 0;
};

class FileDestination : public Destination
{
public:
    FileDestination(const QString& filePath, RotationStrategyPtr rotationStrategy);
    void write(const QString& message, Level level) override;
    bool isValid() override;

private:
    QFile mFile;
    QTextStream mOutputStream;
    QSharedPointer<RotationStrategy> mRotationStrategy;
};

} // namespace QsLogging
