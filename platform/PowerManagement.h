#pragma once

#include <QString>

namespace Platform {

// Asks the desktop to keep the display awake. Returns an identifier for the
// release, or 0 when there is nobody to ask (no session bus, no screen saver
// service); releasing 0 does nothing.
quint32 InhibitDisplaySleep(const QString& reason);
void ReleaseDisplaySleepInhibition(quint32 id);

} // namespace Platform
