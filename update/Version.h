#pragma once

#include <QDir>
#include <QString>

// Names one build of one application on one platform, and every name and
// path under which the update site publishes that build.
class Version
{
public:
    Version() = default;
    // Application first, platform second, although the platform is stored first.
    Version(QString application, QString platform, int major, int minor, int revision, int build);

    static Version FromDirectory(QDir dir);
    static Version FromFile(QString path);
    // Long form "app-platform-full-a.b.c.d"; anything else gives the empty version.
    static Version FromString(QString text);
    static Version FromShortString(QString numbers, QString application, QString platform);

    QString toString(bool padded) const;
    QString toPatchString(Version const& to, bool padded) const;
    QString toShortString(bool padded) const;

    QString GetTocUrl() const;
    QString GetTocUrlPath() const;
    QString GetPatchUrl(Version const& to) const;
    QString GetPatchUrlPath(Version const& to) const;

    // The update decision relies on these exact rules: equality ignores the
    // application word and the revision; "less" is true when ANY of major,
    // minor or build is smaller, so it is not an ordering.
    bool operator==(Version const& other) const;
    bool operator!=(Version const& other) const;
    bool operator<(Version const& other) const;

    QString m_sPlatform;
    QString m_sApplication;
    int m_iMajor = 0;
    int m_iMinor = 0;
    int m_iRevision = 0;
    int m_iBuild = 0;

private:
    QString Revision(bool padded) const;
};
