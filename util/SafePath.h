#pragma once

#include <QString>

// The one rule for paths that arrive from the network (table-of-contents
// keys, patch-manifest paths, zip entry names): whether such a path, joined to
// a folder, names something inside that folder.
//
// A relative path is accepted when it
//  - is not empty and holds no NUL or other control character,
//  - holds no backslash (never a separator here, and a Windows tool would
//    read it as one) and no drive letter ("C:..."),
//  - does not start with "/" (absolute) or ":" (a Qt resource path),
//  - has no ".." step,
//  - names something below the folder once cleaned ("", "." and "./" do not).
// Doubled slashes and "." steps are allowed and cleaned away, so "Data//x"
// and "Data/./x" name the same file as "Data/x".
namespace SafePath {

// The cleaned form of `relative` ("Data//x" gives "Data/x"), or an empty text
// when the path does not stay inside the folder it is joined to.
QString Normalized(const QString& relative);

inline bool IsContained(const QString& relative)
{
    return !Normalized(relative).isEmpty();
}

// `folder` joined with `relative` and cleaned, or an empty text when
// `relative` does not stay inside `folder`.
QString Join(const QString& folder, const QString& relative);

} // namespace SafePath
