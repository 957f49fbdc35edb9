/*
 * Checks where the launcher's resolution list comes from in each build. In the X build,
 * X11MainDisplayModes must report the xvfb screen. The list must equal Resolutions::FromModes of
 * those modes, and every entry must pass IsResolutionAllowed. A missing, silent or malformed
 * DISPLAY must yield no modes. In the offscreen build, the list must come from Qt's primary screen
 * alone.
 */
#include "game/Resolutions.h"
#include "game/Settings.h"
#include "platform/DisplayModes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

// Built twice: on the X server that xvfb-run starts, and with the offscreen
// platform while that server is still there to be (wrongly) asked.
class TestDisplayModes : public QObject
{
    Q_OBJECT

private slots:
#ifdef TESSARY_OFFSCREEN
    void otherPlatformsUseQtScreen()
    {
        QCOMPARE(QGuiApplication::platformName(), "offscreen");
        // DISPLAY still names the live X server, so the comparison below checks that the offscreen
        // list is built from the screen size and not from it.
        QVERIFY(!qEnvironmentVariableIsEmpty("DISPLAY"));
        const QSize size = QGuiApplication::primaryScreen()->size();
        QCOMPARE(Settings::GetSupportedScreenResolutions(), Resolutions::FromModes({size}));
    }
#else
    void modesOfTheXServer()
    {
        QCOMPARE(QGuiApplication::platformName(), "xcb");
        const QVector<QSize> modes = Platform::X11MainDisplayModes();
        qDebug() << modes;
        // xvfb-run's screen is 1920 x 1080.
        QVERIFY(modes.contains(QSize(1920, 1080)));

        const QStringList resolutions = Settings::GetSupportedScreenResolutions();
        qDebug() << resolutions;
        QCOMPARE(resolutions, Resolutions::FromModes(modes));
        QVERIFY(resolutions.contains("1920 x 1080"));
        for (const QString& text : resolutions) {
            // Each entry has the form "W x H": "1920 x 1080" splits into "1920" and "1080", which
            // must then pass the settings' own check.
            const QStringList parts = text.split(" x ");
            QCOMPARE(parts.size(), 2);
            QVERIFY2(Settings::IsResolutionAllowed(parts[0].toInt(), parts[1].toInt()), qPrintable(text));
        }
    }

    void noXServer_data()
    {
        QTest::addColumn<QByteArray>("display");
        QTest::newRow("unset") << QByteArray();
        QTest::newRow("nobody listening") << QByteArray(":4711");
        QTest::newRow("malformed") << QByteArray("not a display");
    }
    void noXServer()
    {
        QFETCH(QByteArray, display);
        const QByteArray saved = qgetenv("DISPLAY");
        if (display.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", display);
        const QVector<QSize> modes = Platform::X11MainDisplayModes();
        // DISPLAY is put back before any check, because a failing QVERIFY returns at once and
        // would leave the changed value for later tests.
        qputenv("DISPLAY", saved);
        QVERIFY(modes.isEmpty());
        // Qt's own connection is untouched.
        QVERIFY(!Settings::GetSupportedScreenResolutions().isEmpty());
    }
#endif
};

QTEST_MAIN(TestDisplayModes)
#include "tst_displaymodes.moc"
