// The game engine's preference file, which the game writes and the launcher
// reads and merges its settings into: loaded, read, and saved back over the
// file as it is.

#include "FuzzSupport.h"
#include "game/UnityPlayerPrefs.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The store finds its file below the home folder.
    static const bool home = qputenv("HOME", QFile::encodeName(FuzzSupport::Root()));
    (void)home;

    UnityPlayerPrefs prefs(QStringLiteral("Quillmark"), QStringLiteral("Tessary"));
    const QString path = prefs.FilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    FuzzSupport::WriteInput(path, data, size);

    if (prefs.Load()) {
        for (const QString& key :
             {QStringLiteral("Screenmanager Resolution Width"),
              QStringLiteral("Screenmanager Fullscreen mode"), QStringLiteral("UnityGraphicsQuality")}) {
            volatile bool exists = prefs.KeyExists(key);
            volatile int number = prefs.GetInt(key);
            volatile float real = prefs.GetFloat(key);
            volatile int text = prefs.GetString(key).size();
            (void)exists, (void)number, (void)real, (void)text;
        }
    }
    prefs.SetInt(QStringLiteral("Screenmanager Resolution Width"), 1920);
    prefs.SetString(QStringLiteral("tessary language"), QStringLiteral("en"));
    prefs.Save();

    FuzzSupport::ExpectOnlyInRoot({QStringLiteral("Library")}, "the store wrote beside its file");
    return 0;
}
