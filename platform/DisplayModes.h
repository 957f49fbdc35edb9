#pragma once

#include <QSize>
#include <QVector>

namespace Platform {

// Every mode the main display offers, as the X server's RandR extension lists
// them for the primary output (or, without one, the first connected output
// that shows a picture). Opens its own connection to the display named by
// DISPLAY; empty when there is no X server, no RandR 1.2 or no such output.
QVector<QSize> X11MainDisplayModes();

} // namespace Platform
