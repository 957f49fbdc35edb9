#pragma once

#include <QStringList>

// The launcher's settings dialog. For now it carries the screen-resolution
// rules, which the game's command line needs as well.
class Settings
{
public:
    // The resolutions offered for the main display, largest first (see
    // Resolutions::FromModes). On X11 the modes come from RandR; elsewhere,
    // or when RandR has none, from the size Qt reports for the primary screen.
    static QStringList GetSupportedScreenResolutions();
    static bool IsResolutionAllowed(int width, int height);
};
