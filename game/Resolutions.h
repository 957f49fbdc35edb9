#pragma once

#include <QSize>
#include <QStringList>
#include <QVector>

// The screen sizes the game may be started with, chosen from the modes a
// display offers. Free of any window system so that it can be checked against
// tables of modes.
namespace Resolutions {

// At least 1024 x 720, and a shape from 4:3 up to 43:18, both included.
bool IsAllowed(int width, int height);

// The allowed modes, largest pixel count first, without those of 2:1 or
// wider, formatted "<width> x <height>", each text once. The first entry is
// the largest allowed mode narrower than 2:1.
QStringList FromModes(const QVector<QSize>& modes);

} // namespace Resolutions
