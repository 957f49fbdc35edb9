#include "TestUtils.h"
#include "update/Version.h"

#include <QTemporaryDir>
#include <QtTest>

// This lets QTest::addColumn and QFETCH hold Version values.
Q_DECLARE_METATYPE(Version)

namespace {

// Fills in the platform and application most rows share. Note the argument order differs from the
// constructor, which takes the application first.
Version V(int major, int minor, int revision, int build, const char* platform = "macosx",
          const char* application = "tessaryonline")
{
    return Version(QLatin1String(application), QLatin1String(platform), major, minor, revision, build);
}

} // namespace

class TestVersion : public QObject
{
    Q_OBJECT

private slots:
    void textForms_data()
    {
        QTest::addColumn<Version>("version");
        QTest::addColumn<QString>("longPadded");
        QTest::addColumn<QString>("longPlain");
        QTest::addColumn<QString>("shortPadded");
        // The padded form writes the revision with at least three digits: 3 becomes "003", while
        // 1234 is written in full. The long form is application, platform, "full", then the four
        // numbers, joined by dashes.
        QTest::newRow("short revision") << V(1, 2, 3, 4) << "tessaryonline-macosx-full-1.2.003.4"
                                        << "tessaryonline-macosx-full-1.2.3.4"
                                        << "1.2.003.4";
        QTest::newRow("long revision") << V(1, 2, 1234, 4) << "tessaryonline-macosx-full-1.2.1234.4"
                                       << "tessaryonline-macosx-full-1.2.1234.4"
                                       << "1.2.1234.4";
        QTest::newRow("installer") << V(10, 0, 0, 12, "macosx", "installer")
                                   << "installer-macosx-full-10.0.000.12"
                                   << "installer-macosx-full-10.0.0.12"
                                   << "10.0.000.12";
    }
    void textForms()
    {
        QFETCH(Version, version);
        QFETCH(QString, longPadded);
        QFETCH(QString, longPlain);
        QFETCH(QString, shortPadded);
        QCOMPARE(version.toString(true), longPadded);
        QCOMPARE(version.toString(false), longPlain);
        QCOMPARE(version.toShortString(true), shortPadded);
        // Both long forms read back to an equal version with the same words.
        for (const QString& text : {longPadded, longPlain}) {
            const Version parsed = Version::FromString(text);
            // Parsing either long form and printing it padded must give the padded form, so
            // reading is not affected by the padding.
            QCOMPARE(parsed.toString(true), longPadded);
        }
    }

    void updateSitePaths()
    {
        const Version from = V(1, 2, 3, 4);
        // The target has another platform and application, yet the expected strings use only the
        // source's, taking just the numbers from the target.
        const Version to = V(1, 2, 4, 0, "other", "other");
        QCOMPARE(from.toPatchString(to, true),
                 QStringLiteral("tessaryonline-macosx-patch-1.2.003.4-to-1.2.004.0"));
        QCOMPARE(from.toPatchString(to, false),
                 QStringLiteral("tessaryonline-macosx-patch-1.2.3.4-to-1.2.4.0"));
        // The contents path uses the platform and the padded short form, and each *UrlPath form is
        // its URL without the file name.
        QCOMPARE(from.GetTocUrl(), QStringLiteral("perfileupdate/macosx_1.2.003.4/toc_macosx.xml"));
        QCOMPARE(from.GetTocUrlPath(), QStringLiteral("perfileupdate/macosx_1.2.003.4/"));
        QCOMPARE(
            from.GetPatchUrl(to),
            QStringLiteral("perfileupdate/tessaryonline-macosx-patch-1.2.003.4-to-1.2.004.0/manifest.xml"));
        QCOMPARE(from.GetPatchUrlPath(to),
                 QStringLiteral("perfileupdate/tessaryonline-macosx-patch-1.2.003.4-to-1.2.004.0/"));
    }

    void comparisons_data()
    {
        QTest::addColumn<Version>("a");
        QTest::addColumn<Version>("b");
        QTest::addColumn<bool>("equal");
        QTest::addColumn<bool>("aLess");
        QTest::addColumn<bool>("bLess");
        // Equality ignores revision and application but compares the platform.
        QTest::newRow("revision ignored") << V(1, 2, 3, 4) << V(1, 2, 9, 4) << true << false << false;
        QTest::newRow("application ignored")
            << V(1, 2, 3, 4, "macosx", "installer") << V(1, 2, 3, 4) << true << false << false;
        QTest::newRow("platform compared")
            << V(1, 2, 3, 4) << V(1, 2, 3, 4, "win") << false << false << false;
        QTest::newRow("build") << V(1, 2, 3, 4) << V(1, 2, 3, 5) << false << true << false;
        // The rows expect < to hold when any one of major, minor or build is smaller. So here a <
        // b holds (minor 0 < 5), and so does b < a (major 1 < 2).
        QTest::newRow("not an ordering") << V(2, 0, 0, 0) << V(1, 5, 0, 0) << false << true << true;
        // Likewise, build 1 < 7 gives a < b, and minor 2 < 9 gives b < a.
        QTest::newRow("mixed") << V(1, 9, 0, 1) << V(1, 2, 0, 7) << false << true << true;
        QTest::newRow("empty") << Version() << Version() << true << false << false;
    }
    void comparisons()
    {
        QFETCH(Version, a);
        QFETCH(Version, b);
        QFETCH(bool, equal);
        QFETCH(bool, aLess);
        QFETCH(bool, bLess);
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
        QCOMPARE(a != b, !equal);
        QCOMPARE(a < b, aLess);
        QCOMPARE(b < a, bLess);
    }

    void fromString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // padded long form, empty for the empty version
        QTest::newRow("plain") << "tessaryonline-macosx-full-1.2.3.4"
                               << "tessaryonline-macosx-full-1.2.003.4";
        // A part that is not a number reads as 0 instead of refusing the whole text.
        QTest::newRow("non-number part") << "tessaryonline-macosx-full-1.x.3.4"
                                         << "tessaryonline-macosx-full-1.0.003.4";
        QTest::newRow("three numbers") << "tessaryonline-macosx-full-1.2.3"
                                       << "";
        QTest::newRow("five numbers") << "tessaryonline-macosx-full-1.2.3.4.5"
                                      << "";
        // Exactly four dash-separated parts are needed, so a dash inside the application name is
        // refused.
        QTest::newRow("five dash parts") << "tessary-online-macosx-full-1.2.3.4"
                                         << "";
        QTest::newRow("patch word") << "tessaryonline-macosx-patch-1.2.3.4"
                                    << "";
        // The word "full" is matched case-sensitively, and "patch" is refused.
        QTest::newRow("upper case FULL") << "tessaryonline-macosx-FULL-1.2.3.4"
                                         << "";
        // A trailing newline, as a line read from a file would have, is accepted.
        QTest::newRow("trailing newline") << "tessaryonline-macosx-full-1.2.3.4\n"
                                          << "tessaryonline-macosx-full-1.2.003.4";
        QTest::newRow("arbitrary") << "hello world"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fromString()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const Version v = Version::FromString(text);
        if (expected.isEmpty()) {
            // Null strings, not merely empty ones, mark the empty version.
            QVERIFY(v.m_sApplication.isNull());
            QVERIFY(v.m_sPlatform.isNull());
            QCOMPARE(v.toShortString(false), QStringLiteral("0.0.0.0"));
        } else {
            QCOMPARE(v.toString(true), expected);
        }
    }

    void fromShortString()
    {
        const Version v = Version::FromShortString(QStringLiteral("1.2.003.4"),
                                                   QStringLiteral("tessaryonline"), QStringLiteral("macosx"));
        // The short string may be padded; the plain long form prints the revision as 3.
        QCOMPARE(v.toString(false), QStringLiteral("tessaryonline-macosx-full-1.2.3.4"));
        const Version bad = Version::FromShortString(QStringLiteral("1.2.3"), QStringLiteral("tessaryonline"),
                                                     QStringLiteral("macosx"));
        QVERIFY(bad.m_sApplication.isNull());
        QVERIFY(bad.m_sPlatform.isNull());
        // Three numbers give the empty version, equal to a default-constructed one.
        QCOMPARE(bad, Version());
    }

    void fromFile_data()
    {
        // "<missing>" is a marker, not file content: for that row no version.txt is written.
        QTest::addColumn<QByteArray>("content"); // "<missing>" writes no file
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QByteArray("<missing>") << "";
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("arbitrary text") << QByteArray("not a version\n\x01\xff") << "";
        QTest::newRow("padded") << QByteArray("tessaryonline-macosx-full-1.2.003.4")
                                << "tessaryonline-macosx-full-1.2.003.4";
        // The explicit length of 41 keeps the NUL and what follows: 33 characters of version text,
        // one NUL and seven more. Without it QByteArray would stop at the NUL. Parsing must stop
        // there too.
        QTest::newRow("stops at NUL") << QByteArray("tessaryonline-macosx-full-1.2.3.4\0garbage", 41)
                                      << "tessaryonline-macosx-full-1.2.003.4";
    }
    void fromFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        if (content != "<missing>")
            QVERIFY(TestUtils::WriteFile(dir.filePath(QStringLiteral("version.txt")), content));
        // FromDirectory must give the same version as reading version.txt in that folder, in every
        // row, the missing file included.
        const Version fromFile = Version::FromFile(dir.filePath(QStringLiteral("version.txt")));
        const Version fromDir = Version::FromDirectory(QDir(dir.path()));
        QCOMPARE(fromFile.toString(true), fromDir.toString(true));
        if (expected.isEmpty()) {
            QVERIFY(fromFile.m_sApplication.isNull());
            QCOMPARE(fromFile, Version());
        } else {
            QCOMPARE(fromFile.toString(true), expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"
