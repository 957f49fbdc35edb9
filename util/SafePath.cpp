/*
 * Normalized checks a network-supplied relative path and returns its cleaned form, or an empty
 * text when it could leave its folder; Join relies on it, so both keep the same rules.
 */
#include "SafePath.h"

#include <QDir>
#include <QStringList>

namespace SafePath {

QString Normalized(const QString& relative)
{
    if (relative.isEmpty())
        return QString();
    for (const QChar c : relative) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('\\'))
            return QString();
    }
    if (relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char(':')))
        return QString();
    if (relative.size() >= 2 && relative.at(1) == QLatin1Char(':') && relative.at(0).isLetter())
        return QString();
    const QStringList parts = relative.split(QLatin1Char('/'));
    // Checked on the raw steps before cleaning, since cleanPath would fold "a/../b" into "b" and
    // hide the step.
    if (parts.contains(QStringLiteral("..")))
        return QString();
    const QString clean = QDir::cleanPath(relative);
    // "." and "./" clean to "." and are rejected here.
    if (clean.isEmpty() || clean == QLatin1String(".") || clean.startsWith(QLatin1Char('/')) ||
        clean.startsWith(QLatin1String("../")))
        return QString();
    return clean;
}

QString Join(const QString& folder, const QString& relative)
{
    const QString clean = Normalized(relative);
    if (clean.isEmpty())
        return QString();
    return QDir::cleanPath(folder + QLatin1Char('/') + clean);
}

} // namespace SafePath
