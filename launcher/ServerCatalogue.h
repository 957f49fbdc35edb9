#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// One game environment the launcher can serve.
struct ServerEntry
{
    QString m_sKey;             // used in settings, command-line words and logs
    QString m_sName;            // text of the server combo box
    QString m_sUpdateUrl;       // update site, ends in "/autoupdate/"
    QString m_sLauncherUrl;     // launcher web pages, ends in "/launcher/"
    QString m_sNewsboxUrl;      // page of the news view, ends in "/launcher_newsbox/"
    QString m_sGameFolder;      // one folder name inside the launcher's data folder
    QString m_sLoginServer;     // "host:port"
    QStringList m_lsDigests;    // accepted SHA-256 certificate digests; empty: no check
    QString m_sStatusFileUrl;   // plain-text status file
    QString m_sServerStatusUrl; // status service, probed first
    bool m_bDeveloperOnly = false;
    QString m_sOrganisation; // organisation the certificate must name; empty: no check
};

// What the server combo box lists: the display name, and the row's key as the
// item's data. The window maps a choice back through the key, never through
// the item's position, because a studio's rows may be listed out of order.
struct ServerChoice
{
    QString m_sName;
    QString m_sKey;
};

// The servers the launcher knows. The compiled-in rows can be replaced field by
// field from a JSON file at start-up:
//   {"servers": [ {"key": "staging", "update": "https://...", ...}, ... ]}
// A row names the key of a compiled-in row and any of "name", "update",
// "launcher", "newsbox", "gamefolder", "loginserver", "digests",
// "statusfile", "serverstatus", "developeronly", "organisation".
class ServerCatalogue
{
public:
    static QVector<ServerEntry> CompiledRows();

    // `rows` with the rows of `json` applied. A file that is not such a
    // document changes nothing; a row with a bad field is refused whole and
    // the others still apply; a row for an unknown key is skipped. Reasons are
    // appended to `errors` (file or row refused) and `warnings` (row skipped).
    static QVector<ServerEntry> ApplyOverrides(const QVector<ServerEntry>& rows, const QByteArray& json,
                                               QStringList& errors, QStringList& warnings);

    // The catalogue in use: the compiled-in rows, with whatever LoadOverrides
    // applied. Not to be modified after start-up.
    static const QVector<ServerEntry>& Rows();

    // Applies the rows of the file at `path` to the catalogue in use and logs
    // every reason (error and warning lines). False, with the reasons in
    // `error`, when the file cannot be read or anything in it was refused; the
    // rows that were good are applied all the same. Call once at start-up,
    // before the window reads the catalogue.
    static bool LoadOverrides(const QString& path, QString& error);

    static int IndexOfKey(const QString& key);
    static int IndexOfKey(const QVector<ServerEntry>& rows, const QString& key);

    // The update URL with a leading "http://" removed (any case); https
    // addresses keep their scheme.
    static QString UpdateAddress(const QString& updateUrl);

    // The rows the server combo box offers, in catalogue order: developer-only
    // rows only in developer mode.
    static QVector<ServerChoice> Choices(const QVector<ServerEntry>& rows, bool developerMode);
};
