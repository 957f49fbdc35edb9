/*
 * Reads one application's entries from the manifest XML with a streaming reader and collects them
 * into a ManifestApplication. Two flags track whether the platform element and the application
 * element are open, and only elements read while both are open are kept. The first entry that
 * breaks a rule ends the read with a message in `error`. ReadGame runs ReadApplication and then
 * also requires a latest version. The stored-time pair keeps the accepted manifest's time as text
 * between runs.
 */
#include "UpdateManifest.h"

#include "util/SafePath.h"
#include "util/Utils.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>

namespace {

// A decimal byte count; missing, negative or not a number gives 0. Read as
// 64 bits: full archives pass 2 GB.
qint64 SizeAttribute(QXmlStreamAttributes const& attributes, QString const& name)
{
    bool ok = false;
    const qint64 value = attributes.value(name).toLongLong(&ok);
    // A literal 0 also gives 0, so a size of zero cannot be told apart from a missing one.
    return ok && value > 0 ? value : 0;
}

// A path from the manifest is appended to the update base URL; it must stay
// below the site and must not carry URL syntax that would fetch another file.
bool IsSitePath(QString const& path)
{
    // The characters '?', '#' and '%' are refused anywhere in the path, so percent-encoded names
    // are rejected rather than decoded.
    return SafePath::IsContained(path) && !path.contains(QLatin1Char('?')) &&
           !path.contains(QLatin1Char('#')) && !path.contains(QLatin1Char('%'));
}

// A version attribute in the four-number form; the empty version when the
// text does not hold four numbers.
Version VersionAttribute(QXmlStreamAttributes const& attributes, QString const& name, QString const& key,
                         QString const& platform)
{
    return Version::FromShortString(attributes.value(name).toString(), key, platform);
}

bool IsEmpty(Version const& version)
{
    // Only the platform is tested. Versions built here always take the caller's platform, so only
    // a failed parse of the four numbers leaves it empty.
    return version.m_sPlatform.isEmpty();
}

// Stores the message and answers false, so each failure path can be a single `return Fail(...)`.
bool Fail(QString& error, QString const& text)
{
    error = text;
    return false;
}

} // namespace

// This is a linear search using Version's equality, so a listed patch whose ends differ from the
// arguments only in revision or application word still matches.
bool ManifestApplication::HasPatch(Version const& from, Version const& to) const
{
    for (TPatch const& patch : m_Patches) {
        if (patch.from == from && patch.to == to)
            return true;
    }
    return false;
}

bool UpdateManifest::ReadApplication(QString const& path, QString const& key, QString const& platform,
                                     ManifestApplication& application, QString& error)
{
    // The output starts from scratch. After a failed read it can still hold the entries stored
    // before the entry that failed.
    application = ManifestApplication();
    application.m_sKey = key;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));

    QXmlStreamReader reader(&file);
    bool inPlatform = false;
    bool inApplication = false;
    bool found = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // A closing tag clears its flag, so entries that follow are ignored until that element
        // opens again.
        if (token == QXmlStreamReader::EndElement) {
            if (reader.name() == platform)
                inPlatform = false;
            else if (reader.name() == key)
                inApplication = false;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = reader.name();
        // The opening tag sets its flag before the test below, so an entry is read only once both
        // elements are open.
        if (name == platform) {
            inPlatform = true;
        } else if (name == key) {
            inApplication = true;
            found = true;
        }
        if (!inPlatform || !inApplication)
            continue;

        const QXmlStreamAttributes attributes = reader.attributes();
        // A second "fullinstall" inside the span replaces the first one's file, version and size.
        // The forced flag keeps its earlier value when the later element omits it.
        if (name == QLatin1String("fullinstall")) {
            if (!attributes.hasAttribute(QLatin1String("file")) ||
                !attributes.hasAttribute(QLatin1String("version")))
                return Fail(
                    error,
                    QStringLiteral("%1: \"fullinstall\" of %2 lacks \"file\" or \"version\"").arg(path, key));
            const QString fullFile = attributes.value(QLatin1String("file")).toString();
            // An empty file name is accepted and stored as it is. Only a non-empty path must pass
            // IsSitePath.
            if (!fullFile.isEmpty() && !IsSitePath(fullFile))
                return Fail(error, QStringLiteral("%1: full download of %2 leaves the update site: %3")
                                       .arg(path, key, fullFile));
            application.m_sFullDownloadFile = fullFile;
            // The application key and platform come from the call, not from the file.
            application.m_Latest = VersionAttribute(attributes, QStringLiteral("version"), key, platform);
            if (IsEmpty(application.m_Latest))
                return Fail(error, QStringLiteral("%1: \"fullinstall\" of %2 has no version of four numbers")
                                       .arg(path, key));
            // A missing or bad "filesize" leaves 0 instead of failing the read.
            application.m_iFullDownloadSize = SizeAttribute(attributes, QStringLiteral("filesize"));
            if (attributes.hasAttribute(QLatin1String("forceexplicitversion"))) {
                application.m_bHasForceExplicitVersion = true;
                // Any other text, such as "true", gives false. The flag still counts as present,
                // so it overrides the launcher's own setting.
                application.m_bForceExplicitVersion =
                    attributes.value(QLatin1String("forceexplicitversion")) == QLatin1String("True");
            }
        } else if (name == QLatin1String("update")) {
            if (!attributes.hasAttribute(QLatin1String("file")) ||
                !attributes.hasAttribute(QLatin1String("fromversion")) ||
                !attributes.hasAttribute(QLatin1String("toversion")))
                return Fail(
                    error,
                    QStringLiteral("%1: \"update\" of %2 lacks \"file\", \"fromversion\" or \"toversion\"")
                        .arg(path, key));
            TPatch patch;
            patch.from = VersionAttribute(attributes, QStringLiteral("fromversion"), key, platform);
            patch.to = VersionAttribute(attributes, QStringLiteral("toversion"), key, platform);
            // Both ends must parse. For example, fromversion "1.2.3" has only three parts and
            // fails the whole read.
            if (IsEmpty(patch.from) || IsEmpty(patch.to))
                return Fail(error,
                            QStringLiteral("%1: \"update\" of %2 has a version that is not four numbers")
                                .arg(path, key));
            patch.m_sFile = attributes.value(QLatin1String("file")).toString();
            patch.m_iFileSize = SizeAttribute(attributes, QStringLiteral("filesize"));
            if (!patch.m_sFile.isEmpty() && !IsSitePath(patch.m_sFile))
                return Fail(error, QStringLiteral("%1: patch of %2 leaves the update site: %3")
                                       .arg(path, key, patch.m_sFile));
            // Duplicate patches are kept, and patches pile up in document order.
            application.m_Patches.append(patch);
        }
    }
    // A parse error stops the loop because atEnd turns true. It is reported here, after any
    // entries before it were already stored.
    if (reader.hasError())
        return Fail(
            error,
            QStringLiteral("%1: line %2: %3").arg(path).arg(reader.lineNumber()).arg(reader.errorString()));
    // `found` is set even when no platform element encloses the application element, so such a
    // file passes with no entries.
    if (!found)
        return Fail(error, QStringLiteral("%1 has no entries for %2").arg(path, key));
    return true;
}

bool UpdateManifest::ReadGame(QString const& path, QString const& platform, ManifestApplication& game,
                              QString& error)
{
    if (!ReadApplication(path, GameKey, platform, game, error))
        return false;
    // ReadApplication can succeed without a "fullinstall" for this platform. Here the empty latest
    // version turns that into a failure.
    if (game.m_Latest.m_sPlatform.isEmpty())
        return Fail(error, QStringLiteral("%1 names no latest version of %2").arg(path, GameKey));
    return true;
}

QDateTime UpdateManifest::ReadStoredTime(QString const& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QDateTime();
    // The text is decoded in the local 8-bit encoding, the same one WriteStoredTime uses to encode
    // it.
    return QDateTime::fromString(QString::fromLocal8Bit(file.readAll()), Qt::TextDate);
}

bool UpdateManifest::WriteStoredTime(QString const& path, QDateTime const& time, QString& error)
{
    // QSaveFile replaces `path` only on commit, so a failed write leaves the earlier time in
    // place.
    QSaveFile file(path);
    // The steps run in order and the first failure skips the rest. For example, a failed write
    // never reaches commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(time.toString(Qt::TextDate).toLocal8Bit()) < 0 ||
        !file.commit())
        return Fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return true;
}
