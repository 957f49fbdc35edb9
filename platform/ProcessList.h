#pragma once

#include <QString>

// Questions about the running processes of this machine, answered from /proc
// without starting any tool. Processes that end while they are looked at, or
// that belong to users whose processes cannot be read, are passed over.
namespace ProcessList {

// Whether a process other than this one runs the executable at
// `executablePath`: the same file (also under another name, a hard link), or a
// file that stood at that path and was since deleted or replaced, as an
// updated launcher leaves its predecessor running.
bool IsOtherInstanceOf(const QString& executablePath);

// Whether any process runs an executable that lies inside `folder` (at any
// depth). Only the executable counts: a process that merely names the folder
// in its arguments or has files open there does not.
bool IsAnyProcessInside(const QString& folder);

} // namespace ProcessList
