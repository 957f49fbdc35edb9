/*
 * Sends Qt's own debug, info, warning, critical and fatal messages into the QsLog logger at a
 * matching level, drops those below the logger's current level, and appends the source file, line
 * and function.
 */
#include "MessageHandler.h"

#include "log/QsLog.h"

void customMessageOutput(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    QsLogging::Level level;
    switch (type) {
    case QtDebugMsg:
        level = QsLogging::DebugLevel;
        break;
    case QtInfoMsg:
        level = QsLogging::InfoLevel;
        break;
    case QtWarningMsg:
        level = QsLogging::WarnLevel;
        break;
    case QtCriticalMsg:
        level = QsLogging::ErrorLevel;
        break;
    case QtFatalMsg:
        level = QsLogging::FatalLevel;
        break;
    // Any other message type is not logged at all.
    default:
        return;
    }

    if (QsLogging::Logger::instance().loggingLevel() > level)
        return;

    // For example "socket closed (net.cpp:42, connect)\n"; a missing file or function leaves its
    // slot empty.
    const QString text = QStringLiteral("%1 (%2:%3, %4)\n")
                             .arg(QString::fromLocal8Bit(msg.toLocal8Bit()),
                                  context.file ? QString::fromLocal8Bit(context.file) : QString(),
                                  QString::number(context.line),
                                  context.function ? QString::fromLocal8Bit(context.function) : QString());
    QsLogging::Logger::Helper(level).stream() << text;
}
