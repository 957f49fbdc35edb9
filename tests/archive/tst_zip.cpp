#include "ArchiveFixtures.h"
#include "TestUtils.h"
#include "archive/Zip.h"

#include <QDirIterator>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

using ArchiveFixtures::ReadTree;

namespace {

QVariantMap Tree(const QMap<QString, QByteArray>& files)
{
    QVariantMap tree;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        tree.insert(it.key(), it.value());
    return tree;
}

// Every file and folder below `root`, relative to it.
QStringList AllEntries(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(root).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

} // namespace

class TestZip : public QObject
{
    Q_OBJECT

    QTemporaryDir m_fixtures;
    QString m_src;           // the tree the Info-ZIP archives are made from
    QString m_zips;          // every archive of the tests
    QString m_absoluteEntry; // where the absolute entry would land

    QString Zips(const QString& name) const { return m_zips + QLatin1Char('/') + name; }

    void MakeInfoZip(const QString& name, const QStringList& arguments, const QString& workingDir)
    {
        QString output;
        QVERIFY2(ArchiveFixtures::Run(QStringLiteral("zip"), QStringList{QStringLiteral("-q")} << arguments,
                                      workingDir, &output),
                 qPrintable(name + QLatin1Char(' ') + output));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_fixtures.isValid());
        m_src = m_fixtures.filePath(QStringLiteral("src"));
        m_zips = m_fixtures.filePath(QStringLiteral("zips"));
        m_absoluteEntry = m_fixtures.filePath(QStringLiteral("outside/abs.txt"));
        QVERIFY(QDir().mkpath(m_zips));
        // The folder exists, so only the name check keeps the entry out.
        QVERIFY(QDir().mkpath(QFileInfo(m_absoluteEntry).absolutePath()));

        // Text compresses (deflate), random bytes do not (Info-ZIP stores them).
        QByteArray noise(300 * 1024, Qt::Uninitialized);
        quint32 seed = 12345;
        for (char& c : noise) {
            seed = seed * 1103515245u + 12345u;
            c = static_cast<char>(seed >> 24);
        }
        const QByteArray text = QByteArray("the quick brown fox jumps over the lazy dog\n").repeated(2000);
        QVERIFY(TestUtils::WriteFile(m_src + QStringLiteral("/a.txt"), text));
        QVERIFY(TestUtils::WriteFile(m_src + QStringLiteral("/bin/noise.bin"), noise));
        QVERIFY(TestUtils::WriteFile(m_src + QStringLiteral("/bin/empty.dat"), QByteArray()));
        QVERIFY(TestUtils::WriteFile(m_src + QStringLiteral("/deep/er/z.txt"), "deep\n"));
        QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), m_fixtures.filePath(QStringLiteral("link"))));

        MakeInfoZip(QStringLiteral("infozip"),
                    {QStringLiteral("-r"), Zips(QStringLiteral("infozip.zip")), QStringLiteral(".")}, m_src);
        MakeInfoZip(QStringLiteral("stored"),
                    {QStringLiteral("-r0"), Zips(QStringLiteral("stored.zip")), QStringLiteral(".")}, m_src);
        MakeInfoZip(QStringLiteral("nodirs"),
                    {QStringLiteral("-D"), Zips(QStringLiteral("nodirs.zip")), QStringLiteral("a.txt"),
                     QStringLiteral("deep/er/z.txt")},
                    m_src);
        MakeInfoZip(QStringLiteral("one"), {Zips(QStringLiteral("one.zip")), QStringLiteral("a.txt")}, m_src);
        MakeInfoZip(QStringLiteral("encrypted"),
                    {QStringLiteral("-P"), QStringLiteral("secret"), Zips(QStringLiteral("encrypted.zip")),
                     QStringLiteral("a.txt")},
                    m_src);
        MakeInfoZip(QStringLiteral("bzip2"),
                    {QStringLiteral("-Z"), QStringLiteral("bzip2"), Zips(QStringLiteral("bzip2.zip")),
                     QStringLiteral("a.txt")},
                    m_src);
        MakeInfoZip(QStringLiteral("symlink"),
                    {QStringLiteral("-y"), Zips(QStringLiteral("symlink.zip")), QStringLiteral("link")},
                    m_fixtures.path());

        QString output;
        QVERIFY2(ArchiveFixtures::Run(QStringLiteral("python3"),
                                      {QStringLiteral(MAKE_ZIPS_SCRIPT), m_zips, m_absoluteEntry},
                                      m_fixtures.path(), &output),
                 qPrintable(output));
    }

    // Every row extracts into base/x/y/dest; afterwards the destination holds
    // exactly `expected`, and nothing at all exists beside it below base.
    void extractAll_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("singleFileName");
        QTest::addColumn<QString>("existingFolder");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QVariantMap>("expected");

        const QVariantMap src = Tree(ReadTree(m_src));
        const QByteArray aText = src.value(QStringLiteral("a.txt")).toByteArray();
        const QByteArray checked = QByteArray("checked data ").repeated(5000);

        QTest::newRow("Info-ZIP deflate with folder entries") << "infozip.zip"
                                                              << ""
                                                              << "" << true << "" << src;
        QTest::newRow("Info-ZIP stored") << "stored.zip"
                                         << ""
                                         << "" << true << "" << src;
        QTest::newRow("no folder entries, folder missing")
            << "nodirs.zip"
            << ""
            << "" << false << "failed to write file deep/er/z.txt" << QVariantMap{{"a.txt", aText}};
        QTest::newRow("no folder entries, folder present")
            << "nodirs.zip"
            << ""
            << "deep/er" << true << ""
            << QVariantMap{{"a.txt", aText}, {"deep/er/z.txt", QByteArray("deep\n")}};
        QTest::newRow("one entry, renamed") << "one.zip"
                                            << "renamed.bin"
                                            << "" << true << "" << QVariantMap{{"renamed.bin", aText}};
        QTest::newRow("one entry, stored name") << "one.zip"
                                                << ""
                                                << "" << true << "" << QVariantMap{{"a.txt", aText}};
        QTest::newRow("folder and file keep stored names")
            << "two.zip"
            << "renamed.bin"
            << "" << true << "" << QVariantMap{{"d/f.txt", QByteArray("in a folder\n")}};
        QTest::newRow("DOS folder attribute")
            << "dosdir.zip"
            << ""
            << "" << true << "" << QVariantMap{{"dosdir/f.txt", QByteArray("below a DOS folder\n")}};
        QTest::newRow("empty archive") << "empty.zip"
                                       << ""
                                       << "" << true << "" << QVariantMap();
        QTest::newRow("zero-length entries")
            << "zero.zip"
            << ""
            << "" << true << ""
            << QVariantMap{{"zero-stored.txt", QByteArray()}, {"zero-deflated.txt", QByteArray()}};
        // The mismatch shows only once all data is through; the file keeps it.
        QTest::newRow("damaged CRC, stored")
            << "badcrc-stored.zip"
            << ""
            << "" << false << "failed to write file checked.bin" << QVariantMap{{"checked.bin", checked}};
        QTest::newRow("damaged CRC, deflate")
            << "badcrc-deflate.zip"
            << ""
            << "" << false << "failed to write file checked.bin" << QVariantMap{{"checked.bin", checked}};
        QTest::newRow("encrypted (zip -P)") << "encrypted.zip"
                                            << ""
                                            << "" << false << "failed to write file a.txt" << QVariantMap();
        QTest::newRow("bzip2 (zip -Z bzip2)") << "bzip2.zip"
                                              << ""
                                              << "" << false << "failed to write file a.txt" << QVariantMap();

        // Hostile names: refused before anything of the archive is written.
        QTest::newRow("traversal") << "traversal.zip"
                                   << ""
                                   << "" << false << "failed to write file ../evil.txt" << QVariantMap();
        QTest::newRow("nested traversal")
            << "nested-traversal.zip"
            << ""
            << "" << false << "failed to write file a/../../evil.txt" << QVariantMap();
        QTest::newRow("backslash traversal")
            << "backslash-traversal.zip"
            << ""
            << "" << false << "failed to write file ..\\evil.txt" << QVariantMap();
        QTest::newRow("folder traversal")
            << "dir-traversal.zip"
            << ""
            << "" << false << "failed to write file ../evildir/" << QVariantMap();
        QTest::newRow("absolute name")
            << "absolute.zip"
            << ""
            << "" << false << QStringLiteral("failed to write file ") + m_absoluteEntry << QVariantMap();
        QTest::newRow("absolute name, one entry renamed")
            << "absolute.zip"
            << "safe.txt"
            << "" << true << "" << QVariantMap{{"safe.txt", QByteArray("escaped\n")}};
        QTest::newRow("traversal as single-file name")
            << "one.zip"
            << "../evil.txt"
            << "" << false << "failed to write file a.txt" << QVariantMap();
        QTest::newRow("symlink (zip -y)") << "symlink.zip"
                                          << ""
                                          << "" << false << "failed to write file link" << QVariantMap();
        QTest::newRow("symlink, then a file through it")
            << "symlink-escape.zip"
            << ""
            << "" << false << "failed to write file ln" << QVariantMap();
    }
    void extractAll()
    {
        QFETCH(QString, archive);
        QFETCH(QString, singleFileName);
        QFETCH(QString, existingFolder);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        QFETCH(QVariantMap, expected);

        QTemporaryDir base;
        const QString dest = base.filePath(QStringLiteral("x/y/dest"));
        if (!existingFolder.isEmpty())
            QVERIFY(QDir(dest).mkpath(existingFolder));

        Zip zip(Zips(archive));
        QString text = QStringLiteral("untouched");
        QCOMPARE(zip.ExtractAll(QDir(dest), text, singleFileName), ok);
        QCOMPARE(text, ok ? QStringLiteral("untouched") : error);

        QCOMPARE(Tree(ReadTree(dest)), expected);
        for (const QString& entry : AllEntries(base.path()))
            QVERIFY2(QStringLiteral("x/y/dest").startsWith(entry) ||
                         entry.startsWith(QStringLiteral("x/y/dest/")),
                     qPrintable(entry));
        QVERIFY(!QFile::exists(m_absoluteEntry));
    }

    void openAndFolderFailures()
    {
        QTemporaryDir base;
        const QString missing = base.filePath(QStringLiteral("missing.zip"));
        const QString dest = base.filePath(QStringLiteral("dest"));
        QString error;
        QVERIFY(!Zip(missing).ExtractAll(QDir(dest), error, QString()));
        QCOMPARE(error, QStringLiteral("could not open zip file ") + missing);
        QVERIFY(!QFile::exists(dest));

        // A zero-byte download is no archive.
        const QString emptyFile = base.filePath(QStringLiteral("zero.zip"));
        QVERIFY(QFile(emptyFile).open(QIODevice::WriteOnly));
        QVERIFY(!Zip(emptyFile).ExtractAll(QDir(dest), error, QString()));
        QCOMPARE(error, QStringLiteral("could not open zip file ") + emptyFile);

        const QString belowFile = emptyFile + QStringLiteral("/dest");
        QVERIFY(!Zip(Zips(QStringLiteral("one.zip"))).ExtractAll(QDir(belowFile), error, QString()));
        QCOMPARE(error, QStringLiteral("could not create dir ") + belowFile);
    }

    void progressSignals()
    {
        QTemporaryDir base;
        Zip zip(Zips(QStringLiteral("big.zip")));
        QSignalSpy progress(&zip, &Zip::progress);
        QSignalSpy delta(&zip, &Zip::deltaprogress);
        QString error;
        QVERIFY(zip.ExtractAll(QDir(base.path()), error, QString()));

        qint64 total = 0;
        for (const QByteArray& content : ReadTree(base.path()))
            total += content.size();
        QVERIFY(progress.count() > 3);
        QCOMPARE(progress.count(), delta.count());
        qint64 previous = 0;
        qint64 sumOfDeltas = 0;
        for (int i = 0; i < progress.count(); ++i) {
            const qint64 current = progress.at(i).at(0).toLongLong();
            QCOMPARE(progress.at(i).at(1).toLongLong(), total);
            QCOMPARE(delta.at(i).at(0).toLongLong(), current - previous);
            QVERIFY(delta.at(i).at(1).toLongLong() >= 0);
            sumOfDeltas += delta.at(i).at(0).toLongLong();
            previous = current;
        }
        QCOMPARE(previous, total);
        QCOMPARE(sumOfDeltas, total);
    }

    // Terminate() from another thread ends the extraction at the next chunk.
    void terminateFromAnotherThread()
    {
        QTemporaryDir base;
        Zip zip(Zips(QStringLiteral("big.zip")));
        const qint64 firstSize = QByteArray("complete before the big one\n").size();
        QSemaphore inBigEntry;
        QSemaphore resume;
        QSignalSpy progress(&zip, &Zip::progress);
        bool paused = false;
        connect(
            &zip, &Zip::progress, &zip,
            [&](qint64 current, qint64) {
                if (!paused && current > firstSize) {
                    paused = true;
                    inBigEntry.release();
                    resume.acquire();
                }
            },
            Qt::DirectConnection);

        QString error;
        QFuture<bool> result =
            QtConcurrent::run([&] { return zip.ExtractAll(QDir(base.path()), error, QString()); });
        QVERIFY(inBigEntry.tryAcquire(1, 60000));
        zip.Terminate();
        resume.release();
        QVERIFY(!result.result());
        QCOMPARE(error, QStringLiteral("failed to write file big.bin"));

        // first.txt complete, one chunk of big.bin, nothing of last.txt.
        const QMap<QString, QByteArray> tree = ReadTree(base.path());
        QCOMPARE(tree.keys(), (QStringList{QStringLiteral("big.bin"), QStringLiteral("first.txt")}));
        QCOMPARE(tree.value(QStringLiteral("first.txt")).size(), firstSize);
        QCOMPARE(progress.count(), 2);
        QCOMPARE(tree.value(QStringLiteral("big.bin")).size(),
                 progress.last().at(0).toLongLong() - firstSize);
    }
};

QTEST_GUILESS_MAIN(TestZip)
#include "tst_zip.moc"
