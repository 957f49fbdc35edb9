/*
 * Drives the QsLogging logger and its destinations through their public interface. init() resets
 * the Logger singleton before each test, and most tests attach a functor destination that records
 * each formatted line and its level into the two global lists. They then check the line layout,
 * level filtering, lazy evaluation of disabled statements and the mapping between level texts and
 * levels. File destinations are exercised directly for truncation, an unopenable path, rotation
 * order and the backup cap, and the last two tests cover queued delivery to a slot and lines
 * written from four threads at once.
 */
#include "TestUtils.h"
#include "log/QsLog.h"
#include "log/QsLogDestFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

using namespace QsLogging;

namespace {

// Shared sink of the functor destination; init() clears it together with g_levels, so each test
// sees only its own lines, in the order they were written.
QStringList g_lines;
QList<Level> g_levels;

// Passed to MakeFunctorDestination; it appends message and level together, so g_lines.at(i) and
// g_levels.at(i) always belong to the same line.
void collect(const QString& message, Level level)
{
    g_lines.append(message);
    g_levels.append(level);
}

// Regex for the timestamp the logger puts after the level field: a four-digit year, two-digit date
// and time fields joined by T, and exactly three digits of fractional seconds.
const QString kTimestamp = QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}");

} // namespace

// Slot target for the QObject form of the functor destination; received grows by one per delivered
// line, and the int argument is ignored.
class Receiver : public QObject
{
    Q_OBJECT
public:
    QStringList received;
public slots:
    void onLine(const QString& line, int) { received.append(line); }
};

class TestLog : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test. Destroying the singleton drops the destinations and settings a
    // previous test added, so the next Logger::instance() starts from defaults such as InfoLevel.
    void init()
    {
        Logger::destroyInstance();
        g_lines.clear();
        g_levels.clear();
    }
    // Ensures no logger outlives the suite while still holding destinations that point at
    // test-local objects.
    void cleanupTestCase() { Logger::destroyInstance(); }

    void lineFormat()
    {
        Logger& logger = Logger::instance();
        logger.addDestination(DestinationFactory::MakeFunctorDestination(&collect));
        // A fresh instance defaults to InfoLevel, which is why the debug statement below writes
        // nothing and g_lines holds exactly one line afterwards.
        QCOMPARE(logger.loggingLevel(), InfoLevel);

        QLOG_DEBUG() << "hidden";
        // Arguments are joined with single blanks and followed by a trailing blank. The QString
        // argument is quoted, with its inner quotes and newline escaped, so the regex expects disk
        // 42 "say \"hi\"\nbye" after the level and timestamp.
        QLOG_WARN() << "disk" << 42 << QStringLiteral("say \"hi\"\nbye");
        QCOMPARE(g_lines.size(), 1);
        const QRegularExpression shape(QStringLiteral("^WARN  ") + kTimestamp +
                                       QStringLiteral(" disk 42 \"say \\\\\"hi\\\\\"\\\\nbye\" $"));
        QVERIFY2(shape.match(g_lines.first()).hasMatch(), qPrintable(g_lines.first()));
        QCOMPARE(g_levels.first(), WarnLevel);

        // With both prefixes turned off, only the message and its trailing blank remain, which
        // gives "bare ".
        logger.setIncludeLogLevel(false);
        logger.setIncludeTimestamp(false);
        QLOG_ERROR() << "bare";
        QCOMPARE(g_lines.last(), QStringLiteral("bare "));
    }

    // Settings are raw ints cast to Level. 6 is off, 9 lies above the enum and -1 below it, and
    // the expected strings show that above-off values silence everything while the negative value
    // lets every level through.
    void levelFiltering_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("expected");
        // Which of trace, debug, info, warn, error, fatal write a line.
        QTest::newRow("trace") << 0 << "TDIWEF";
        QTest::newRow("info") << 2 << "IWEF";
        QTest::newRow("fatal") << 5 << "F";
        QTest::newRow("off") << 6 << "";
        QTest::newRow("above off") << 9 << "";
        QTest::newRow("negative") << -1 << "TDIWEF";
    }
    void levelFiltering()
    {
        QFETCH(int, setting);
        QFETCH(QString, expected);
        Logger& logger = Logger::instance();
        logger.addDestination(DestinationFactory::MakeFunctorDestination(&collect));
        logger.setLoggingLevel(static_cast<Level>(setting));

        QLOG_TRACE() << "T";
        QLOG_DEBUG() << "D";
        QLOG_INFO() << "I";
        QLOG_WARN() << "W";
        QLOG_ERROR() << "E";
        QLOG_FATAL() << "F";

        QString written;
        // Each line ends with its one-letter message followed by the trailing blank, so the letter
        // sits at size() - 2. With setting 2, concatenating the letters gives "IWEF".
        for (const QString& line : qAsConst(g_lines))
            written += line.at(line.size() - 2);
        QCOMPARE(written, expected);
    }

    // The stream operands of a filtered statement must not be evaluated. The lambda's counter
    // moves only for the info line, because InfoLevel is the default.
    void disabledStatementFormatsNothing()
    {
        Logger::instance().addDestination(DestinationFactory::MakeFunctorDestination(&collect));
        int evaluated = 0;
        auto expensive = [&evaluated] { return ++evaluated; };
        QLOG_DEBUG() << expensive();
        QCOMPARE(evaluated, 0);
        QLOG_INFO() << expensive();
        QCOMPARE(evaluated, 1);
    }

    // Each text starts with the five-character level field as the logger writes it. Matching is on
    // that exact uppercase prefix, so lower case, WARNING and the empty text all give OffLevel
    // with a false flag.
    void levelTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("ok");
        QTest::newRow("trace") << "TRACE 2024" << int(TraceLevel) << true;
        QTest::newRow("debug") << "DEBUG x" << int(DebugLevel) << true;
        QTest::newRow("info") << "INFO  x" << int(InfoLevel) << true;
        QTest::newRow("warn") << "WARN  x" << int(WarnLevel) << true;
        QTest::newRow("error") << "ERROR x" << int(ErrorLevel) << true;
        QTest::newRow("fatal") << "FATAL" << int(FatalLevel) << true;
        QTest::newRow("lower case") << "warn  x" << int(OffLevel) << false;
        QTest::newRow("WARNING") << "WARNING x" << int(OffLevel) << false;
        QTest::newRow("empty") << "" << int(OffLevel) << false;
    }
    void levelTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, level);
        QFETCH(bool, ok);
        // The flag is seeded with the opposite of the expected value, so the comparison below
        // proves that the call wrote it rather than leaving it untouched.
        bool converted = !ok;
        QCOMPARE(int(Logger::levelFromLogMessage(text, &converted)), level);
        QCOMPARE(converted, ok);
        // The overload without a flag must return the same level, including OffLevel for
        // unrecognised text.
        QCOMPARE(int(Logger::levelFromLogMessage(text)), level);
        // For recognised texts the mapping round-trips: LevelToText returns the same five
        // characters, for example "WARN " with its padding blank.
        if (ok)
            QCOMPARE(QString::fromLatin1(LevelToText(static_cast<Level>(level))), text.left(5));
    }

    void outOfRangeLevelIsWrittenAsInfo()
    {
        // A level outside the enum is rendered with the info text rather than rejected.
        QCOMPARE(QString::fromLatin1(LevelToText(Level(17))), QStringLiteral("INFO "));
    }

    // Rotation is disabled while the limit is one byte. The existing file is emptied on open and
    // not rotated, however far it grows past the limit.
    void fileWithoutRotationIsTruncatedAndFlushed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("launcher.log"));
        QVERIFY(TestUtils::WriteFile(path, "old content\n"));

        DestinationPtr dest = DestinationFactory::MakeFileDestination(path, DisableLogRotation,
                                                                      MaxSizeBytes(1), MaxOldLogCount(3));
        QVERIFY(dest->isValid());
        // Opening truncates: the 12 bytes of old content are gone before anything is written.
        QCOMPARE(QFileInfo(path).size(), 0);
        dest->write(QStringLiteral("first"), InfoLevel);
        dest->write(QStringLiteral("second"), InfoLevel);
        // Each line is on disk as soon as it is written, and no rotation happened.
        QCOMPARE(TestUtils::ReadLines(path),
                 (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        // Even with MaxSizeBytes(1), no .1 backup appears, because rotation is off.
        QVERIFY(!QFile::exists(path + QStringLiteral(".1")));
    }

    // A path whose parent folders do not exist leaves the destination invalid. write() on it must
    // still return normally.
    void unopenableFileKeepsLogging()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing/folder/launcher.log"));
        DestinationPtr dest = DestinationFactory::MakeFileDestination(path);
        QVERIFY(!dest->isValid());
        dest->write(QStringLiteral("lost"), InfoLevel); // must not crash
    }

    // Max 100 bytes, 2 backups: the line that pushes the size past the limit
    // starts a fresh file, older files shift up and the oldest is dropped.
    void sizeRotationOrder()
    {
        // Each line is a two-letter tag plus 60 x's, which is 62 counted bytes, so two lines
        // together (124) exceed the 100-byte limit.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.log"));
        DestinationPtr dest = DestinationFactory::MakeFileDestination(path, EnableLogRotation,
                                                                      MaxSizeBytes(100), MaxOldLogCount(2));
        const QString filler(60, QLatin1Char('x'));
        auto line = [&](const char* tag) { dest->write(QLatin1String(tag) + filler, InfoLevel); };
        auto firstLine = [](const QString& p) { return TestUtils::ReadLines(p).value(0).left(2); };

        line("A1"); // 62 bytes counted
        QVERIFY(!QFile::exists(path + QStringLiteral(".1")));
        line("B1"); // 124 > 100: rotate before writing B1
        QCOMPARE(firstLine(path + QStringLiteral(".1")), QStringLiteral("A1"));
        QCOMPARE(firstLine(path), QStringLiteral("B1"));

        // After a rotation the count restarts without the line that caused it. C1 is therefore
        // counted alone (62) and lands beside B1, and D1 (124) rotates that file to .1 while A1's
        // moves to .2.
        line("C1");
        line("D1");
        QCOMPARE(firstLine(path + QStringLiteral(".2")), QStringLiteral("A1"));
        QCOMPARE(firstLine(path + QStringLiteral(".1")), QStringLiteral("B1"));
        QCOMPARE(firstLine(path), QStringLiteral("D1"));

        // E1 is again counted alone and joins D1. F1 rotates: the D1 file becomes .1, the B1 file
        // becomes .2, and A1's is dropped because only two backups are kept.
        line("E1");
        line("F1");
        QCOMPARE(firstLine(path + QStringLiteral(".2")), QStringLiteral("B1"));
        QCOMPARE(firstLine(path + QStringLiteral(".1")), QStringLiteral("D1"));
        QCOMPARE(firstLine(path), QStringLiteral("F1"));
        QVERIFY(!QFile::exists(path + QStringLiteral(".3")));
    }

    // Asking for 25 backups keeps only 10, the most the rotation allows.
    void backupCount_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("kept");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("three") << 3 << 3;
        QTest::newRow("capped at ten") << 25 << 10;
    }
    void backupCount()
    {
        QFETCH(int, requested);
        QFETCH(int, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.log"));
        // With a zero limit, each later line rotates the one before it out, so the newest line is
        // alone in the file and .1 holds the line before it.
        DestinationPtr dest = DestinationFactory::MakeFileDestination(
            path, EnableLogRotation, MaxSizeBytes(0), MaxOldLogCount(requested));
        for (int i = 0; i < 15; ++i)
            dest->write(QStringLiteral("line %1").arg(i), InfoLevel);
        // Checks .1 through .12: exactly the first `kept` backups exist, so a cap of ten leaves
        // .11 and .12 absent.
        for (int i = 1; i <= 12; ++i)
            QCOMPARE(QFile::exists(path + QStringLiteral(".%1").arg(i)), i <= kept);
        QCOMPARE(TestUtils::ReadLines(path), QStringList{QStringLiteral("line 14")});
        if (kept)
            QCOMPARE(TestUtils::ReadLines(path + QStringLiteral(".1")),
                     QStringList{QStringLiteral("line 13")});
    }

    // Even with the logger at TraceLevel, the receiver destination does not pass trace lines on,
    // and it delivers the others through a queued connection.
    void functorReceiverGetsQueuedNonTraceLines()
    {
        Receiver receiver;
        const QStringList& received = receiver.received;
        Logger& logger = Logger::instance();
        logger.setLoggingLevel(TraceLevel);
        DestinationPtr dest =
            DestinationFactory::MakeFunctorDestination(&receiver, SLOT(onLine(QString, int)));
        logger.addDestination(dest);

        QLOG_TRACE() << "trace";
        QLOG_INFO() << "info";
        QVERIFY(received.isEmpty()); // queued: nothing before the event loop runs
        // QTRY_COMPARE spins the event loop, which delivers the queued info line. The trace line
        // is never delivered, so the count stays at one.
        QTRY_COMPARE(received.size(), 1);
        QVERIFY(received.first().startsWith(QLatin1String("INFO ")));
    }

    // Four workers each log 2000 lines to one file destination at the same time. Each line read
    // back must match the full pattern, so a torn or merged line fails the regex and a lost line
    // fails the count.
    void threadsNeverInterleaveLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.log"));
        Logger& logger = Logger::instance();
        logger.addDestination(DestinationFactory::MakeFileDestination(path));
        const int perThread = 2000;
        QVector<int> ids{0, 1, 2, 3};
        // blockingMap returns only after all four ids have finished, so the file is complete by
        // the time it is read below.
        QtConcurrent::blockingMap(ids, [&](int id) {
            for (int i = 0; i < perThread; ++i)
                QLOG_INFO() << "thread" << id << "line" << i << "end";
        });
        const QStringList lines = TestUtils::ReadLines(path);
        QCOMPARE(lines.size(), 4 * perThread);
        const QRegularExpression shape(QStringLiteral("^INFO  ") + kTimestamp +
                                       QStringLiteral(" thread \\d line \\d+ end $"));
        for (const QString& l : lines)
            QVERIFY2(shape.match(l).hasMatch(), qPrintable(l));
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
