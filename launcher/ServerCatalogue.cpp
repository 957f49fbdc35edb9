/*
 * Holds the launcher's table of game servers and lets a JSON file replace their fields at
 * start-up. Built-in rows come from CompiledRows and are copied once into a function-local vector
 * that Storage returns. LoadOverrides reads the file and passes its bytes to ApplyOverrides, which
 * checks each row with ApplyRow on a copy and keeps only rows that pass. The result replaces the
 * stored vector, which Rows, IndexOfKey and Choices then read. So LoadOverrides must run before
 * anything caches a reference or an index into the catalogue.
 */
#include "ServerCatalogue.h"

#include "log/QsLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

// Organisation given only to the rows that also carry kDigests; nightly and local leave it empty.
const QString kOrganisation = QStringLiteral("Quillmark GmbH");
// Shared by the live, staging and playground rows; nightly and local get an empty list.
const QStringList kDigests{
    QStringLiteral("b5869ef1c345eeb34a992b3166b4e679c08b679fa8468aa4d031d9246d229268"),
    QStringLiteral("d4c45f143d17619dc5aff46ccb6f9cad8de6723ae93c7cd6cf2fc3e245739b92")};

// Builds a compiled-in row by appending the fixed path parts to a bare host or site base given
// without a trailing slash.
ServerEntry Row(const QString& key, const QString& name, const QString& updateHost, const QString& siteBase,
                const QString& gameFolder, const QString& loginServer, const QStringList& digests,
                const QString& statusFile, const QString& serverStatus, bool developerOnly,
                const QString& organisation)
{
    ServerEntry row;
    row.m_sKey = key;
    row.m_sName = name;
    row.m_sUpdateUrl = updateHost + QStringLiteral("/autoupdate/");
    row.m_sLauncherUrl = siteBase + QStringLiteral("/launcher/");
    row.m_sNewsboxUrl = siteBase + QStringLiteral("/launcher_newsbox/");
    row.m_sGameFolder = gameFolder;
    row.m_sLoginServer = loginServer;
    row.m_lsDigests = digests;
    row.m_sStatusFileUrl = statusFile;
    row.m_sServerStatusUrl = serverStatus;
    row.m_bDeveloperOnly = developerOnly;
    row.m_sOrganisation = organisation;
    return row;
}

bool IsWebUrl(const QString& text)
{
    // StrictMode makes malformed text invalid rather than silently corrected, so such an address
    // fails here.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool IsPlainFolderName(const QString& name)
{
    // Rejecting separators, ".", ".." and NUL keeps the name one child of whatever folder it is
    // joined to.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool IsLoginServer(const QString& text)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || text.contains(QLatin1Char(' ')))
        return false;
    bool ok = false;
    // toInt fails on non-digits, and the range check then drops 0 and anything above 65535, such
    // as "host:70000".
    const int port = text.mid(colon + 1).toInt(&ok, 10);
    return ok && port > 0 && port <= 65535;
}

// Applies one row object to `entry`. False, with the reason, when any field is
// wrong; `entry` is then left half-written and must be dropped.
bool ApplyRow(const QJsonObject& object, ServerEntry& entry, QString& reason)
{
    static const QRegularExpression digestPattern(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    // Table of the five URL fields, reached through member pointers so one loop validates and
    // writes them all; folder URLs must also end in "/".
    struct UrlField
    {
        const char* name;
        QString ServerEntry::*field;
        bool folder; // the launcher appends paths to it
    };
    static const UrlField urlFields[] = {
        {"update", &ServerEntry::m_sUpdateUrl, true},
        {"launcher", &ServerEntry::m_sLauncherUrl, true},
        {"newsbox", &ServerEntry::m_sNewsboxUrl, true},
        {"statusfile", &ServerEntry::m_sStatusFileUrl, false},
        {"serverstatus", &ServerEntry::m_sServerStatusUrl, false},
    };
    static const QSet<QString> known{
        QStringLiteral("key"),          QStringLiteral("name"),          QStringLiteral("update"),
        QStringLiteral("launcher"),     QStringLiteral("newsbox"),       QStringLiteral("gamefolder"),
        QStringLiteral("loginserver"),  QStringLiteral("digests"),       QStringLiteral("statusfile"),
        QStringLiteral("serverstatus"), QStringLiteral("developeronly"), QStringLiteral("organisation")};

    // Any unrecognised name, such as a misspelt field, refuses the whole row before a single field
    // is checked. "key" is accepted here but is read by the caller, not applied.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!known.contains(it.key())) {
            reason = QStringLiteral("unknown field \"%1\"").arg(it.key());
            return false;
        }
    }
    // Reports an absent field as success with present false. A present non-string value, including
    // JSON null, fails with a reason.
    auto stringField = [&](const char* name, QString& out, bool& present) {
        const QJsonValue value = object.value(QLatin1String(name));
        present = !value.isUndefined();
        if (!present)
            return true;
        if (!value.isString()) {
            reason = QStringLiteral("\"%1\" is not a text").arg(QLatin1String(name));
            return false;
        }
        out = value.toString();
        return true;
    };

    bool present = false;
    QString text;
    if (!stringField("name", text, present))
        return false;
    if (present)
        entry.m_sName = text;

    for (const UrlField& url : urlFields) {
        if (!stringField(url.name, text, present))
            return false;
        if (!present)
            continue;
        if (!IsWebUrl(text)) {
            reason = QStringLiteral("\"%1\" is not an http or https address with a host: %2")
                         .arg(QLatin1String(url.name), text);
            return false;
        }
        if (url.folder && !text.endsWith(QLatin1Char('/'))) {
            reason = QStringLiteral("\"%1\" does not end with \"/\": %2").arg(QLatin1String(url.name), text);
            return false;
        }
        // Written at once, so a later failing field leaves earlier URLs already set in `entry`.
        // The caller passes a copy, so nothing reaches the catalogue.
        entry.*url.field = text;
    }

    if (!stringField("gamefolder", text, present))
        return false;
    if (present) {
        if (!IsPlainFolderName(text)) {
            reason = QStringLiteral("\"gamefolder\" is not one plain folder name: %1").arg(text);
            return false;
        }
        entry.m_sGameFolder = text;
    }

    if (!stringField("loginserver", text, present))
        return false;
    if (present) {
        if (!IsLoginServer(text)) {
            reason = QStringLiteral("\"loginserver\" is not host:port: %1").arg(text);
            return false;
        }
        entry.m_sLoginServer = text;
    }

    if (!stringField("organisation", text, present))
        return false;
    if (present)
        entry.m_sOrganisation = text;

    const QJsonValue developerOnly = object.value(QLatin1String("developeronly"));
    // Only a JSON boolean is accepted; 0, 1 or "true" are refused.
    if (!developerOnly.isUndefined()) {
        if (!developerOnly.isBool()) {
            reason = QStringLiteral("\"developeronly\" is not true or false");
            return false;
        }
        entry.m_bDeveloperOnly = developerOnly.toBool();
    }

    const QJsonValue digests = object.value(QLatin1String("digests"));
    // Replaces the whole list rather than merging. An empty array is accepted and yields an empty
    // list.
    if (!digests.isUndefined()) {
        if (!digests.isArray()) {
            reason = QStringLiteral("\"digests\" is not a list");
            return false;
        }
        QStringList list;
        for (const QJsonValue& digest : digests.toArray()) {
            // Each element must be a string of exactly 64 hex digits in either case; one bad
            // element refuses the row.
            if (!digest.isString() || !digestPattern.match(digest.toString()).hasMatch()) {
                reason = QStringLiteral("\"digests\" holds an entry that is not 64 hex digits");
                return false;
            }
            list.append(digest.toString());
        }
        entry.m_lsDigests = list;
    }
    return true;
}

QVector<ServerEntry>& Storage()
{
    // Initialised from CompiledRows on the first call only; later calls return the same vector,
    // which LoadOverrides overwrites.
    static QVector<ServerEntry> rows = ServerCatalogue::CompiledRows();
    return rows;
}

} // namespace

QVector<ServerEntry> ServerCatalogue::CompiledRows()
{
    return {
        Row(QStringLiteral("live"), QStringLiteral("Tessary (Live)"),
            QStringLiteral("https://update.live.tessary.invalid"),
            QStringLiteral("https://www.tessary.invalid"), QStringLiteral("game"),
            QStringLiteral("login.live.tessary.invalid:5055"), kDigests,
            QStringLiteral("https://status.tessary.invalid/status_live.txt"),
            QStringLiteral("http://status.live.tessary.invalid:80"), false, kOrganisation),
        Row(QStringLiteral("staging"), QStringLiteral("Test Server (Staging)"),
            QStringLiteral("https://staging.tessary.invalid"),
            QStringLiteral("https://staging.tessary.invalid"), QStringLiteral("staging"),
            QStringLiteral("login.staging.tessary.invalid:5055"), kDigests,
            QStringLiteral("https://status.tessary.invalid/status_staging.txt"),
            QStringLiteral("http://status.staging.tessary.invalid:80"), false, kOrganisation),
        Row(QStringLiteral("playground"), QStringLiteral("Playground"),
            QStringLiteral("https://playground.tessary.invalid"),
            QStringLiteral("https://playground.tessary.invalid"), QStringLiteral("playground"),
            QStringLiteral("login.playground.tessary.invalid:5055"), kDigests,
            QStringLiteral("https://status.tessary.invalid/status_playground.txt"),
            QStringLiteral("http://status.playground.tessary.invalid:80"), true, kOrganisation),
        Row(QStringLiteral("nightly"), QStringLiteral("Nightly"),
            QStringLiteral("https://nightly-client.tessary.invalid"),
            QStringLiteral("https://nightly-client.tessary.invalid"), QStringLiteral("nightly"),
            QStringLiteral("10.20.0.15:5055"), QStringList(),
            QStringLiteral("https://nightly-client.tessary.invalid/status.txt"),
            QStringLiteral("https://nightly-client.tessary.invalid:80/"), true, QString()),
        Row(QStringLiteral("local"), QStringLiteral("Local"), QStringLiteral("http://127.0.0.1"),
            QStringLiteral("http://127.0.0.1"), QStringLiteral("local"), QStringLiteral("127.0.0.1:5055"),
            QStringList(), QStringLiteral("http://127.0.0.1/status.txt"),
            QStringLiteral("http://127.0.0.1:80/"), true, QString()),
    };
}

// The input rows are never modified; rows that pass every check are written into a copy, and the
// copy is returned.
QVector<ServerEntry> ServerCatalogue::ApplyOverrides(const QVector<ServerEntry>& rows, const QByteArray& json,
                                                     QStringList& errors, QStringList& warnings)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        errors.append(
            QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
        return rows;
    }
    // document.object() yields an empty object for a non-object document, so the isObject test
    // below still decides.
    const QJsonValue servers = document.object().value(QLatin1String("servers"));
    if (!document.isObject() || !servers.isArray()) {
        errors.append(QStringLiteral("no \"servers\" list"));
        return rows;
    }

    QVector<ServerEntry> result = rows;
    QSet<QString> seen;
    const QJsonArray list = servers.toArray();
    for (int i = 0; i < list.size(); ++i) {
        const QJsonObject object = list.at(i).toObject();
        const QJsonValue keyValue = object.value(QLatin1String("key"));
        // Non-object entries turn into empty objects and so also fail the key test; the reported
        // row number is the zero-based array index.
        if (!list.at(i).isObject() || !keyValue.isString()) {
            errors.append(QStringLiteral("row %1 refused: not an object with a \"key\" text").arg(i));
            continue;
        }
        const QString key = keyValue.toString();
        // Unknown keys are checked before duplicates, so an unknown key named twice only produces
        // two warnings.
        const int index = IndexOfKey(result, key);
        if (index < 0) {
            warnings.append(QStringLiteral("row %1 skipped: there is no server \"%2\"").arg(i).arg(key));
            continue;
        }
        if (seen.contains(key)) {
            errors.append(QStringLiteral("row %1 refused: server \"%2\" is named twice").arg(i).arg(key));
            continue;
        }
        // The key is marked seen before its fields are checked. A refused row therefore still
        // makes a later row with the same key count as a duplicate.
        seen.insert(key);

        ServerEntry entry = result.at(index);
        QString reason;
        if (!ApplyRow(object, entry, reason)) {
            errors.append(QStringLiteral("row %1 (\"%2\") refused: %3").arg(i).arg(key, reason));
            continue;
        }
        bool folderTaken = false;
        for (int other = 0; other < result.size(); ++other)
            folderTaken |= other != index && result.at(other).m_sGameFolder == entry.m_sGameFolder;
        if (folderTaken) {
            errors.append(
                QStringLiteral("row %1 (\"%2\") refused: game folder \"%3\" belongs to another server")
                    .arg(i)
                    .arg(key, entry.m_sGameFolder));
            continue;
        }
        // Only reached when every check passed, so a refused row leaves its previous values
        // untouched.
        result[index] = entry;
    }
    return result;
}

const QVector<ServerEntry>& ServerCatalogue::Rows()
{
    return Storage();
}

bool ServerCatalogue::LoadOverrides(const QString& path, QString& error)
{
    QFile file(path);
    // On a read failure the stored rows stay as they were, and only this one error is reported.
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Server list %1 not read: %2").arg(path, file.errorString());
        QLOG_ERROR() << error;
        return false;
    }
    QStringList errors;
    QStringList warnings;
    // The current rows are passed in before the assignment, so the new vector fully replaces them.
    // Rows that passed are kept even when other rows were refused.
    Storage() = ApplyOverrides(Storage(), file.readAll(), errors, warnings);
    for (const QString& warning : warnings)
        QLOG_WARN() << QStringLiteral("Server list %1: %2").arg(path, warning);
    for (const QString& reason : errors)
        QLOG_ERROR() << QStringLiteral("Server list %1: %2").arg(path, reason);
    if (errors.isEmpty()) {
        QLOG_INFO() << QStringLiteral("Server list %1 applied").arg(path);
    }
    // Warnings alone still return true. With several errors, `error` is their texts joined by ";
    // ".
    error = errors.join(QStringLiteral("; "));
    return errors.isEmpty();
}

int ServerCatalogue::IndexOfKey(const QString& key)
{
    return IndexOfKey(Rows(), key);
}

int ServerCatalogue::IndexOfKey(const QVector<ServerEntry>& rows, const QString& key)
{
    // Linear scan that returns the first row with the key, or -1 when none has it.
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).m_sKey == key)
            return i;
    }
    return -1;
}

QString ServerCatalogue::UpdateAddress(const QString& updateUrl)
{
    const QLatin1String plain("http://");
    if (updateUrl.startsWith(plain, Qt::CaseInsensitive))
        return updateUrl.mid(plain.size());
    return updateUrl;
}

QVector<ServerChoice> ServerCatalogue::Choices(const QVector<ServerEntry>& rows, bool developerMode)
{
    QVector<ServerChoice> choices;
    for (const ServerEntry& row : rows) {
        // Outside developer mode, rows flagged developer-only are skipped; the remaining rows keep
        // their catalogue order.
        if (row.m_bDeveloperOnly && !developerMode)
            continue;
        choices.append({row.m_sName, row.m_sKey});
    }
    return choices;
}
