#pragma once

#include "log/QsLogLevel.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// The launcher's command-line options. Parsing never fails the start: unknown
// options and missing values are ignored and the affected value stays empty.
class CommandLine
{
public:
    CommandLine();

    // Parses a full argument list (program name first), as QCoreApplication::arguments().
    void Parse(const QStringList& arguments);

    QString LogLevelText() const { return m_parser.value(m_logLevel); }
    bool Steam() const { return m_parser.isSet(m_steam); }
    QString GameServer() const { return m_parser.value(m_gameServer); }
    bool LocalTemp() const { return m_parser.isSet(m_localTemp); }
    bool NoUpdate() const { return m_parser.isSet(m_noUpdate); }
    // A server list to use instead of the one in the bundle's resources; empty
    // when not given.
    QString ServersFile() const { return m_parser.value(m_servers); }

    const QCommandLineParser& Parser() const { return m_parser; }

    // Empty means information level; any other text is read as a base-10
    // number, where text that is not a number gives trace level. There is no
    // range check: 6 or more silences the log, a negative value lets all through.
    static QsLogging::Level LogLevelFromText(const QString& text);

private:
    QCommandLineParser m_parser;
    QCommandLineOption m_logLevel;
    QCommandLineOption m_remoteDebuggingPort;
    QCommandLineOption m_steam;
    QCommandLineOption m_localTemp;
    QCommandLineOption m_gameServer;
    QCommandLineOption m_noUpdate;
    QCommandLineOption m_servers;
};
