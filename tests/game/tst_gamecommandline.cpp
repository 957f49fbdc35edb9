/*
 * Tests how GameCommandLine turns an Inputs value into the game's argument list, how it reads
 * stored preferences and repairs the pixel light count, and which executable it picks inside a
 * bundle folder. The table-driven commandLine case fixes the argument order: display arguments,
 * then width and height, then "+steam", then any graphics argument, then language and server.
 * preferenceStore runs against a real store file under a temporary HOME, and executablePath runs
 * against empty files in a temporary folder.
 */
#include "game/GameCommandLine.h"
#include "game/UnityPlayerPrefs.h"

#include <QtTest>

using Modes = QVector<QSize>;

namespace {

const QString kServer = QStringLiteral("login.test:7612");

// The display arguments as the game expects them, quotes included.
const QStringList kFullscreen{"\"-screen-fullscreen", "1\"", "+fullscreen"};
const QStringList kWindowed{"\"-screen-fullscreen", "0\""};
// Display modes other than 0 and 1, such as 2, keep the quoted "1" but leave out "+fullscreen".
const QStringList kOtherMode{"\"-screen-fullscreen", "1\""};

// Builds the size arguments, e.g. Size(1600, 900) gives -screen-width 1600 -screen-height 900.
QStringList Size(int width, int height)
{
    return {"-screen-width", QString::number(width), "-screen-height", QString::number(height)};
}

// The trailing language and server arguments that every expected list in this file ends with; the
// default language matches the one commandLine always sets.
QStringList Tail(const QString& language = QStringLiteral("DE-DE"))
{
    return {"+lang", language, "+server", kServer};
}

// Maps a table cell to an optional input: an invalid QVariant becomes std::nullopt, and any other
// value becomes its toInt().
std::optional<int> Optional(const QVariant& value)
{
    return value.isValid() ? std::optional<int>(value.toInt()) : std::nullopt;
}

} // namespace

class TestGameCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data()
    {
        // An invalid QVariant stands for a key missing from the game's store.
        QTest::addColumn<QVariant>("displayMode");
        QTest::addColumn<QVariant>("width");
        QTest::addColumn<QVariant>("height");
        QTest::addColumn<Modes>("modes");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("steam");
        QTest::addColumn<int>("graphicsApi");
        QTest::addColumn<QStringList>("expected");

        const QVariant none;
        // Of these modes, only 1920 x 1200 can serve as a fallback: 1280 x 1024 is 5:4, 2560 x
        // 1080 is wider than 2:1, and 1280 x 720 is smaller.
        const Modes modes{{1280, 720}, {2560, 1080}, {1920, 1200}, {1280, 1024}};
        const QSize screen(2560, 1080);

        // Graphics API 1 adds -force-gfx-metal after the size, and the stored 1920 x 1080 is used
        // even though it is not among the modes.
        QTest::newRow("fullscreen 1920 x 1080, metal")
            << QVariant(0) << QVariant(1920) << QVariant(1080) << modes << screen << false << 1
            << QStringList{"\"-screen-fullscreen",
                           "1\"",
                           "+fullscreen",
                           "-screen-width",
                           "1920",
                           "-screen-height",
                           "1080",
                           "-force-gfx-metal",
                           "+lang",
                           "DE-DE",
                           "+server",
                           kServer};
        QTest::newRow("windowed") << QVariant(1) << QVariant(1920) << QVariant(1080) << modes << screen
                                  << false << 0 << kWindowed + Size(1920, 1080) + Tail();
        QTest::newRow("display mode 2") << QVariant(2) << QVariant(1920) << QVariant(1080) << modes << screen
                                        << false << 0 << kOtherMode + Size(1920, 1080) + Tail();
        // A missing display mode is treated as fullscreen.
        QTest::newRow("display mode missing") << none << QVariant(1920) << QVariant(1080) << modes << screen
                                              << false << 0 << kFullscreen + Size(1920, 1080) + Tail();
        QTest::newRow("steam before the graphics argument")
            << QVariant(0) << QVariant(1600) << QVariant(900) << modes << screen << true << 2
            << kFullscreen + Size(1600, 900) + QStringList{"+steam", "-force-glcore"} + Tail();
        // API 3, like API 0, adds no graphics argument, while "+steam" is still written.
        QTest::newRow("graphics api 3")
            << QVariant(0) << QVariant(1600) << QVariant(900) << modes << screen << true << 3
            << kFullscreen + Size(1600, 900) + QStringList{"+steam"} + Tail();

        // Without both stored values: the largest supported mode under 2:1.
        QTest::newRow("only the width stored") << QVariant(0) << QVariant(3000) << none << modes << screen
                                               << false << 0 << kFullscreen + Size(1920, 1200) + Tail();
        // A lone stored value is ignored, whether it is 3000 wide or 2000 high: both rows fall
        // back to 1920 x 1200 from the modes.
        QTest::newRow("only the height stored") << QVariant(0) << none << QVariant(2000) << modes << screen
                                                << false << 0 << kFullscreen + Size(1920, 1200) + Tail();
        // No supported mode at all: the screen's own size.
        QTest::newRow("no modes") << QVariant(0) << none << none << Modes{} << QSize(1440, 900) << false << 0
                                  << kFullscreen + Size(1440, 900) + Tail();
        // When no mode passes Resolutions' checks, the screen size is used even if it fails them
        // itself, as 1280 x 1024 does here and 800 x 600 does below.
        QTest::newRow("5:4 screen") << QVariant(1) << none << none << Modes{{1280, 1024}} << QSize(1280, 1024)
                                    << false << 0 << kWindowed + Size(1280, 1024) + Tail();
        QTest::newRow("below the minimum")
            << QVariant(1) << none << none << Modes{{800, 600}, {640, 480}} << QSize(800, 600) << false << 0
            << kWindowed + Size(800, 600) + Tail();
        // With no modes and an invalid screen size, the size arguments are left out entirely,
        // while the graphics argument stays.
        QTest::newRow("no modes, no screen") << QVariant(0) << none << none << Modes{} << QSize() << false
                                             << 1 << kFullscreen + QStringList{"-force-gfx-metal"} + Tail();
    }
    void commandLine()
    {
        QFETCH(QVariant, displayMode);
        QFETCH(QVariant, width);
        QFETCH(QVariant, height);
        QFETCH(Modes, modes);
        QFETCH(QSize, screen);
        QFETCH(bool, steam);
        QFETCH(int, graphicsApi);
        QFETCH(QStringList, expected);

        GameCommandLine::Inputs inputs;
        inputs.displayMode = Optional(displayMode);
        inputs.screenWidth = Optional(width);
        inputs.screenHeight = Optional(height);
        inputs.displayModes = modes;
        inputs.primaryScreenSize = screen;
        inputs.steam = steam;
        inputs.graphicsApi = graphicsApi;
        inputs.language = QStringLiteral("DE-DE");
        inputs.loginServer = kServer;
        QCOMPARE(GameCommandLine::GetGameCommandLine(inputs), expected);
    }

    // With only a server and a screen size set, the defaults give fullscreen, no graphics argument
    // and "EN-US" as the language.
    void languageDefaultsToEnglish()
    {
        GameCommandLine::Inputs inputs;
        inputs.loginServer = kServer;
        inputs.primaryScreenSize = QSize(1920, 1080);
        QCOMPARE(GameCommandLine::GetGameCommandLine(inputs), kFullscreen + Size(1920, 1080) + Tail("EN-US"));
    }

    void preferenceStore_data()
    {
        QTest::addColumn<QVariant>("lightCount");
        QTest::addColumn<QVariant>("repaired");
        // The rows cover RepairPixelLightCount's three cases. Each returns true, and the result is
        // checked in a freshly loaded store, so the repair must reach the file.
        QTest::newRow("0 becomes 12") << QVariant(0) << QVariant(12);
        QTest::newRow("other value kept") << QVariant(3) << QVariant(3);
        QTest::newRow("missing stays missing") << QVariant() << QVariant();
    }
    // Reading and mending go through the real store on disk.
    void preferenceStore()
    {
        QFETCH(QVariant, lightCount);
        QFETCH(QVariant, repaired);

        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        // HOME points at the temporary folder, where UnityPlayerPrefs keeps its file, and the
        // guard restores it even when a check returns early.
        auto restoreHome = qScopeGuard([&] { qputenv("HOME", savedHome); });

        const QString company = QStringLiteral("Maker");
        const QString product = QStringLiteral("Game");
        {
            UnityPlayerPrefs prefs(company, product);
            prefs.SetInt(QStringLiteral("DisplayMode"), 1);
            prefs.SetInt(QStringLiteral("Screenmanager Resolution Width"), 1680);
            if (lightCount.isValid())
                prefs.SetInt(QStringLiteral("PixelLightCount"), lightCount.toInt());
            QVERIFY(prefs.Save());
        }

        UnityPlayerPrefs prefs(company, product);
        QVERIFY(prefs.Load());
        GameCommandLine::Inputs inputs;
        GameCommandLine::ReadPreferences(prefs, inputs);
        QCOMPARE(inputs.displayMode, std::optional<int>(1));
        QCOMPARE(inputs.screenWidth, std::optional<int>(1680));
        // Height was never stored, so ReadPreferences leaves it empty rather than zero.
        QVERIFY(!inputs.screenHeight);

        QVERIFY(GameCommandLine::RepairPixelLightCount(prefs));
        // A separate store reads the file again, so the check sees what was written and not the
        // repaired copy in memory.
        UnityPlayerPrefs onDisk(company, product);
        QVERIFY(onDisk.Load());
        QCOMPARE(onDisk.KeyExists(QStringLiteral("PixelLightCount")), repaired.isValid());
        if (repaired.isValid())
            QCOMPARE(onDisk.GetInt(QStringLiteral("PixelLightCount")), repaired.toInt());
    }

    void executablePath_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("expected");
        const QString current = QStringLiteral("Tessary-Online.app/Contents/MacOS/Tessary-Online");
        const QString older = QStringLiteral("Tessary-Online.app/Contents/MacOS/Tessary Online Client");
        // The current name wins whenever it exists; otherwise the older name is returned, even
        // when no file exists at all.
        QTest::newRow("current name") << QStringList{current} << current;
        QTest::newRow("both names") << QStringList{older, current} << current;
        QTest::newRow("only the older name") << QStringList{older} << older;
        QTest::newRow("neither") << QStringList{} << older;
    }
    void executablePath()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const QString& relative : qAsConst(present)) {
            // Creates the MacOS folder and an empty file at each present path, since only the
            // file's existence matters.
            QVERIFY(QDir(folder.path()).mkpath(QFileInfo(relative).path()));
            QFile file(folder.filePath(relative));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(GameCommandLine::ExecutablePath(folder.path()), expected);
    }
};

QTEST_GUILESS_MAIN(TestGameCommandLine)
#include "tst_gamecommandline.moc"
