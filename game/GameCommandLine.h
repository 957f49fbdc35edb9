#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

class UnityPlayerPrefs;

// The game's command line and the program it starts, decided without a window
// so that every combination of settings can be checked against a table. The
// window gathers the inputs (from the game's preference store, the launcher
// settings and the screen) and starts the process.
namespace GameCommandLine {

// Everything the argument list depends on. Preference values are empty when
// the game's store lacks the key.
struct Inputs
{
    std::optional<int> displayMode;             // "DisplayMode": 0 fullscreen, 1 windowed
    std::optional<int> screenWidth;             // "Screenmanager Resolution Width"
    std::optional<int> screenHeight;            // "Screenmanager Resolution Height"
    int graphicsApi = 0;                        // launcher setting "graphicsapi"
    QString language = QStringLiteral("EN-US"); // launcher setting "language"
    bool steam = false;
    QString loginServer; // host:port of the selected server
    // Every mode the main display offers, unfiltered, and the primary
    // screen's size (invalid when there is none).
    QVector<QSize> displayModes;
    QSize primaryScreenSize;
};

// Fills the preference part of `inputs` from the game's store.
void ReadPreferences(const UnityPlayerPrefs& prefs, Inputs& inputs);

// The size the game is told to open with: the stored one when both keys are
// there, else the first supported mode, else the primary screen's size (a
// 5:4 or small screen offers no supported mode). Invalid when none is known.
QSize ScreenSize(const Inputs& inputs);

// The arguments, without the program name. The display arguments carry
// literal double quotes (`"-screen-fullscreen`, `1"`): the game reads them
// that way, and no shell is involved that would take them off. Without any
// known screen size the size arguments are left out and the game keeps its
// own.
QStringList GetGameCommandLine(const Inputs& inputs);

// Mends a stored "PixelLightCount" of 0 to 12 and saves the store at once; a
// missing key or any other value is left alone. True when nothing needed
// mending or the save succeeded.
bool RepairPixelLightCount(UnityPlayerPrefs& prefs);

// The game's executable relative to its folder: the current bundle name, or
// the older "Tessary Online Client" when only that one is present.
QString ExecutablePath(const QString& gameFolder);

} // namespace GameCommandLine
