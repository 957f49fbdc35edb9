/*
 * Tests the resolution rules. IsAllowed accepts sizes at least 1024 wide and 720 high whose aspect
 * ratio lies between 4:3 and 43:18, both ends included. FromModes keeps only allowed modes
 * narrower than 2:1, each once, largest first, as "W x H" strings.
 */
#include "game/Resolutions.h"

#include <QtTest>

using Modes = QVector<QSize>;

class TestResolutions : public QObject
{
    Q_OBJECT

private slots:
    void isAllowed_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("4:3 lower bound") << 1024 << 768 << true;
        QTest::newRow("1280 x 720") << 1280 << 720 << true;
        QTest::newRow("1152 x 720") << 1152 << 720 << true;
        QTest::newRow("1920 x 1080") << 1920 << 1080 << true;
        // 3440 / 1440 is exactly 43 / 18, so the upper ratio is inclusive; one pixel wider, at
        // 3441, already fails.
        QTest::newRow("43:18 upper bound") << 3440 << 1440 << true;
        QTest::newRow("just wider than 43:18") << 3441 << 1440 << false;
        QTest::newRow("just narrower than 4:3") << 1024 << 769 << false;
        // 5:4 fails the 4:3 lower ratio, while 800 x 600 below fails only the size minimum.
        QTest::newRow("5:4") << 1280 << 1024 << false;
        QTest::newRow("32:9") << 5120 << 1440 << false;
        QTest::newRow("800 x 600") << 800 << 600 << false;
        QTest::newRow("too narrow") << 1023 << 720 << false;
        QTest::newRow("too low") << 1280 << 719 << false;
        QTest::newRow("zero") << 0 << 0 << false;
    }
    void isAllowed()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, allowed);
        QCOMPARE(Resolutions::IsAllowed(width, height), allowed);
    }

    void fromModes_data()
    {
        QTest::addColumn<Modes>("modes");
        QTest::addColumn<QStringList>("resolutions");
        QTest::newRow("wider than 2:1 dropped")
            << Modes{{1920, 1080}, {2560, 1080}, {1280, 800}} << QStringList{"1920 x 1080", "1280 x 800"};
        QTest::newRow("largest first, each once")
            << Modes{{1280, 720}, {2560, 1440}, {1920, 1080}, {1024, 768}, {1920, 1080}, {1600, 900}}
            << QStringList{"2560 x 1440", "1920 x 1080", "1600 x 900", "1280 x 720", "1024 x 768"};
        // 2880 x 1440 is exactly 2:1 and 3440 x 1440 passes IsAllowed, yet both are dropped,
        // because FromModes requires a ratio strictly below 2:1.
        QTest::newRow("exactly 2:1 dropped")
            << Modes{{2880, 1440}, {1920, 1200}, {3440, 1440}} << QStringList{"1920 x 1200"};
        // 1280 x 1024 and the two small modes fail IsAllowed, so only 1366 x 768 is kept.
        QTest::newRow("not allowed dropped")
            << Modes{{800, 600}, {1280, 1024}, {640, 480}, {1366, 768}} << QStringList{"1366 x 768"};
        QTest::newRow("none allowed") << Modes{{800, 600}, {5120, 1440}} << QStringList{};
        QTest::newRow("no modes") << Modes{} << QStringList{};
    }
    void fromModes()
    {
        QFETCH(Modes, modes);
        QFETCH(QStringList, resolutions);
        QCOMPARE(Resolutions::FromModes(modes), resolutions);
    }
};

QTEST_GUILESS_MAIN(TestResolutions)
#include "tst_resolutions.moc"
