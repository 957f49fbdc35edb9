#pragma once

#include <QMap>
#include <QString>
#include <QXmlStreamAttributes>

// Helpers shared by the publisher and update-site tests.
namespace SiteFixture {

// Relative path of every file and folder below `root` mapped to its kind,
// size, modification time and MD5: equal snapshots mean nothing changed.
QMap<QString, QString> Snapshot(const QString& root);

// Relative path of every file below `root` mapped to its MD5.
QMap<QString, QString> Digests(const QString& root);

// The attributes of every start element named `element` in an XML file, in
// document order; `inside` lists elements that must all be open around it.
QList<QXmlStreamAttributes> Elements(const QString& path, const QString& element,
                                     const QStringList& inside = QStringList());

// Writes sample-game steps 0..versions.size()-1 below `folder`/<version>.
bool WriteSampleGames(const QString& folder, const QStringList& versions);

} // namespace SiteFixture
