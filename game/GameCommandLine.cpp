/*
 * Builds the game's launch arguments from stored engine preferences and detected screen data,
 * repairs a stored pixel light count of zero, and picks which of two executable names to start.
 * ReadPreferences fills the display mode and stored size of Inputs from the store before
 * GetGameCommandLine reads them. ScreenSize takes the stored width and height, else the first
 * supported mode, else the primary screen's size, else no size at all.
 */
#include "GameCommandLine.h"

#include "Resolutions.h"
#include "UnityPlayerPrefs.h"
#include "log/QsLog.h"
#include "util/Utils.h"

#include <QFile>

namespace GameCommandLine {

namespace {

const QString kDisplayMode = QStringLiteral("DisplayMode");
const QString kPixelLightCount = QStringLiteral("PixelLightCount");
const QString kWidth = QStringLiteral("Screenmanager Resolution Width");
const QString kHeight = QStringLiteral("Screenmanager Resolution Height");

// An absent key gives nullopt rather than GetInt's value, so callers can tell unset from zero.
std::optional<int> ReadInt(const UnityPlayerPrefs& prefs, const QString& key)
{
    if (!prefs.KeyExists(key))
        return std::nullopt;
    return prefs.GetInt(key);
}

// "<width> x <height>" as Resolutions::FromModes writes it.
QSize ParseResolution(const QString& text)
{
    // The separator includes its spaces: "1920 x 1080" gives 1920 by 1080, while "1920x1080" is
    // one part and gives an invalid size.
    const QStringList parts = text.split(QStringLiteral(" x "));
    if (parts.size() != 2)
        return QSize();
    return QSize(parts.at(0).toInt(), parts.at(1).toInt());
}

} // namespace

void ReadPreferences(const UnityPlayerPrefs& prefs, Inputs& inputs)
{
    inputs.displayMode = ReadInt(prefs, kDisplayMode);
    inputs.screenWidth = ReadInt(prefs, kWidth);
    inputs.screenHeight = ReadInt(prefs, kHeight);
}

QSize ScreenSize(const Inputs& inputs)
{
    // Both stored dimensions are needed; one alone falls through to the supported modes.
    if (inputs.screenWidth && inputs.screenHeight)
        return QSize(*inputs.screenWidth, *inputs.screenHeight);

    const QStringList supported = Resolutions::FromModes(inputs.displayModes);
    if (!supported.isEmpty())
        return ParseResolution(supported.first());

    if (inputs.primaryScreenSize.isValid()) {
        QLOG_WARN() << QStringLiteral("No supported screen mode, using the screen size %1 x %2")
                           .arg(inputs.primaryScreenSize.width())
                           .arg(inputs.primaryScreenSize.height());
        return inputs.primaryScreenSize;
    }
    // The invalid size makes GetGameCommandLine leave out the width and height arguments.
    QLOG_WARN() << QStringLiteral("No screen size known, the game chooses its own");
    return QSize();
}

QStringList GetGameCommandLine(const Inputs& inputs)
{
    // The quotes are part of the arguments.
    const QString fullscreenFlag = QStringLiteral("\"-screen-fullscreen");
    const QString on = QStringLiteral("1\"");
    const QString off = QStringLiteral("0\"");

    QStringList args;
    // A missing mode counts as 0. Example: mode 1 with a stored 1280 by 720, no Steam and graphics
    // API 0 gives "-screen-fullscreen" with "0", then "-screen-width 1280 -screen-height 720",
    // then "+lang" and "+server" with their values. Modes other than 0 and 1 get "1" without
    // "+fullscreen".
    switch (inputs.displayMode.value_or(0)) {
    case 0:
        args << fullscreenFlag << on << QStringLiteral("+fullscreen");
        break;
    case 1:
        args << fullscreenFlag << off;
        break;
    default:
        args << fullscreenFlag << on;
        break;
    }

    const QSize size = ScreenSize(inputs);
    if (size.isValid()) {
        args << QStringLiteral("-screen-width") << QString::number(size.width())
             << QStringLiteral("-screen-height") << QString::number(size.height());
    }

    if (inputs.steam)
        args << QStringLiteral("+steam");

    // Any value other than 1 or 2 adds no graphics flag.
    if (inputs.graphicsApi == 1)
        args << QStringLiteral("-force-gfx-metal");
    else if (inputs.graphicsApi == 2)
        args << QStringLiteral("-force-glcore");

    // Language and server are always added, even when empty.
    args << QStringLiteral("+lang") << inputs.language;
    args << QStringLiteral("+server") << inputs.loginServer;
    return args;
}

bool RepairPixelLightCount(UnityPlayerPrefs& prefs)
{
    // Returns true without writing when the key is absent or nonzero; only a stored zero is
    // replaced by 12, and the result is then Save's.
    if (!prefs.KeyExists(kPixelLightCount) || prefs.GetInt(kPixelLightCount) != 0)
        return true;
    prefs.SetInt(kPixelLightCount, 12);
    return prefs.Save();
}

QString ExecutablePath(const QString& gameFolder)
{
    const QString current = QStringLiteral("Tessary-Online.app/Contents/MacOS/Tessary-Online");
    // The relative path is returned, not the joined one; the older name is returned without
    // checking that it exists.
    if (QFile::exists(Utils::AppendPath(gameFolder, current)))
        return current;
    return QStringLiteral("Tessary-Online.app/Contents/MacOS/Tessary Online Client");
}

} // namespace GameCommandLine
