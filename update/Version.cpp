/*
 * Parses version text from "version.txt" or from manifest attributes into a Version, and turns a
 * Version back into the names and relative URLs of the update site. Both parsers split text and
 * require exactly four parts. On failure they answer the default Version, which has no platform.
 * The renderers pad the revision to three digits when asked. The URL builders always use the
 * padded form.
 */
#include "Version.h"

#include "util/Utils.h"

#include <QFile>

namespace {

// Every site path built in this file begins with this folder.
const QLatin1String kUpdateFolder("perfileupdate");

// A part that is not a number reads as 0; the version is still accepted.
bool ParseNumbers(const QString& text, int (&numbers)[4])
{
    // KeepEmptyParts makes "1..2.3" four parts, and its empty part reads as 0. "1.2.3" has three
    // parts and is rejected.
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        numbers[i] = parts.at(i).toInt(nullptr, 10);
    return true;
}

} // namespace

Version::Version(QString application, QString platform, int major, int minor, int revision, int build)
    : m_sPlatform(std::move(platform))
    , m_sApplication(std::move(application))
    , m_iMajor(major)
    , m_iMinor(minor)
    , m_iRevision(revision)
    , m_iBuild(build)
{}

Version Version::FromDirectory(QDir dir)
{
    return FromFile(Utils::AppendPath(dir.absolutePath(), QStringLiteral("version.txt")));
}

Version Version::FromFile(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Version();
    QByteArray content = file.readAll();
    // Everything from the first NUL byte on is dropped before the text is parsed.
    const int nul = content.indexOf('\0');
    if (nul >= 0)
        content.truncate(nul);
    return FromString(QString::fromLocal8Bit(content));
}

Version Version::FromString(QString text)
{
    const QStringList parts = text.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    if (parts.size() != 4 || parts.at(2) != QLatin1String("full"))
        return Version();
    int numbers[4];
    if (!ParseNumbers(parts.at(3), numbers))
        return Version();
    return Version(parts.at(0), parts.at(1), numbers[0], numbers[1], numbers[2], numbers[3]);
}

Version Version::FromShortString(QString numbers, QString application, QString platform)
{
    int values[4];
    if (!ParseNumbers(numbers, values))
        return Version();
    return Version(application, platform, values[0], values[1], values[2], values[3]);
}

QString Version::Revision(bool padded) const
{
    // Revision 7 gives "007". The width is a minimum, so 1234 stays "1234".
    return padded ? QStringLiteral("%1").arg(m_iRevision, 3, 10, QLatin1Char('0'))
                  : QString::number(m_iRevision);
}

QString Version::toString(bool padded) const
{
    // The application comes before the platform, as FromString expects, so a padded revision such
    // as "007" still reads back as 7.
    return QStringLiteral("%1-%2-full-%3.%4.%5.%6")
        .arg(m_sApplication, m_sPlatform, QString::number(m_iMajor), QString::number(m_iMinor),
             Revision(padded), QString::number(m_iBuild));
}

QString Version::toPatchString(Version const& to, bool padded) const
{
    return QStringLiteral("%1-%2-patch-%3-to-%4")
        .arg(m_sApplication, m_sPlatform, toShortString(padded), to.toShortString(padded));
}

QString Version::toShortString(bool padded) const
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(QString::number(m_iMajor), QString::number(m_iMinor), Revision(padded),
             QString::number(m_iBuild));
}

QString Version::GetTocUrl() const
{
    // The platform appears twice: in the folder name and in the file name.
    return QStringLiteral("%1/%2_%3/toc_%4.xml")
        .arg(kUpdateFolder, m_sPlatform, toShortString(true), m_sPlatform);
}

QString Version::GetTocUrlPath() const
{
    return QStringLiteral("%1/%2_%3/").arg(kUpdateFolder, m_sPlatform, toShortString(true));
}

// The application and platform of this version name both ends. `to` contributes only its numbers.
QString Version::GetPatchUrl(Version const& to) const
{
    return QStringLiteral("%1/%2/%3")
        .arg(kUpdateFolder, toPatchString(to, true), QStringLiteral("manifest.xml"));
}

QString Version::GetPatchUrlPath(Version const& to) const
{
    return QStringLiteral("%1/%2/").arg(kUpdateFolder, toPatchString(to, true));
}

bool Version::operator==(Version const& other) const
{
    return m_sPlatform == other.m_sPlatform && m_iMajor == other.m_iMajor && m_iMinor == other.m_iMinor &&
           m_iBuild == other.m_iBuild;
}

bool Version::operator!=(Version const& other) const
{
    return !(*this == other);
}

bool Version::operator<(Version const& other) const
{
    return m_iMajor < other.m_iMajor || m_iMinor < other.m_iMinor || m_iBuild < other.m_iBuild;
}
