#include "Settings.h"

#include "Resolutions.h"
#include "platform/DisplayModes.h"

#include <QGuiApplication>
#include <QScreen>

QStringList Settings::GetSupportedScreenResolutions()
{
    // RandR is asked only when the launcher itself draws on X11 (or has no
    // window system of its own yet); with another platform plugin, such as
    // offscreen or wayland, the screen Qt shows on is not necessarily X's.
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QVector<QSize> modes;
    if (!app || QGuiApplication::platformName() == QLatin1String("xcb"))
        modes = Platform::X11MainDisplayModes();
    if (modes.isEmpty() && app) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            modes.append(screen->size());
    }
    return Resolutions::FromModes(modes);
}

bool Settings::IsResolutionAllowed(int width, int height)
{
    return Resolutions::IsAllowed(width, height);
}
