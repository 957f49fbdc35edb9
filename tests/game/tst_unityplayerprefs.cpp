#include "MessageBoxRecorder.h"
#include "TestUtils.h"
#include "game/UnityPlayerPrefs.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <memory>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString kCompany = QStringLiteral("Quillmark GmbH");
const QString kProduct = QStringLiteral("Tessary Online Client");

// The keys of the fixture written by plistfixture.py whose kinds Load leaves
// in the file only.
const QStringList kSkippedKinds = {
    QStringLiteral("SkipIntroFlag"), QStringLiteral("Muted"),  QStringLiteral("Blob"),
    QStringLiteral("LastPlayed"),    QStringLiteral("Window"), QStringLiteral("RecentServers"),
};

QByteArray BigEndian(quint64 value, int width)
{
    QByteArray out(width, '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        out[i] = static_cast<char>(value & 0xff);
    return out;
}

// Object builders for binary property lists with 4-byte references.
QByteArray Ref(int index)
{
    return BigEndian(static_cast<quint64>(index), 4);
}
QByteArray Ascii(const QByteArray& text)
{
    return char(0x50 | text.size()) + text; // shorter than 15 bytes
}
QByteArray Utf16(const QString& text)
{
    QByteArray out(1, char(0x60 | text.size()));
    for (const QChar c : text)
        out += BigEndian(c.unicode(), 2);
    return out;
}
QByteArray Array(const QList<int>& refs)
{
    QByteArray out(1, char(0xa0 | refs.size()));
    for (const int ref : refs)
        out += Ref(ref);
    return out;
}
QByteArray Dict1(int key, int value)
{
    return "\xd1" + Ref(key) + Ref(value);
}
const QByteArray kInt5("\x10\x05", 2);

// A binary property list of `objects`, object 0 being the root.
QByteArray BinaryPlist(const QList<QByteArray>& objects)
{
    QByteArray out("bplist00");
    QByteArray table;
    for (const QByteArray& object : objects) {
        table += BigEndian(static_cast<quint64>(out.size()), 4);
        out += object;
    }
    const int tableOffset = out.size();
    out += table + QByteArray(6, '\0') + char(4) + char(4) +
           BigEndian(static_cast<quint64>(objects.size()), 8) + BigEndian(0, 8) +
           BigEndian(static_cast<quint64>(tableOffset), 8);
    return out;
}

// {"Deep": [[...[5]...]]} with `arrays` arrays inside the root dictionary.
QByteArray DeepBinary(int arrays)
{
    QList<QByteArray> objects{Dict1(1, 2), Ascii("Deep")};
    for (int i = 0; i < arrays; ++i)
        objects << Array({3 + i});
    objects << kInt5;
    return BinaryPlist(objects);
}
QByteArray DeepXml(int arrays)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>Deep</key>" +
           QByteArray("<array>").repeated(arrays) + "<integer>5</integer>" +
           QByteArray("</array>").repeated(arrays) +
           "<key>DisplayMode</key><integer>3</integer></dict></plist>\n";
}
QByteArray XmlDict(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
           "</dict></plist>\n";
}

} // namespace

class TestUnityPlayerPrefs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;
    QByteArray m_savedHome;
    QString m_python;

    QString prefsPath() const
    {
        return m_home->path() % QStringLiteral("/Library/Preferences/unity.") % kCompany % QLatin1Char('.') %
               kProduct % QStringLiteral(".plist");
    }

    static QString fixtureScript()
    {
        return qEnvironmentVariable("TESSARY_SOURCE_DIR") % QStringLiteral("/tests/game/plistfixture.py");
    }

    // Runs a tool and returns its standard output; fails the test when the
    // tool does not exit cleanly.
    static QByteArray run(const QString& program, const QStringList& arguments, bool* ok)
    {
        QProcess process;
        process.start(program, arguments);
        *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
              process.exitCode() == 0;
        if (!*ok)
            qWarning() << program << arguments << process.readAllStandardError();
        return process.readAllStandardOutput();
    }

    bool makeFixture(const QString& path, const QString& format)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        bool ok = false;
        run(m_python, {fixtureScript(), QStringLiteral("make"), path, format}, &ok);
        return ok;
    }

    // What plistlib reads: {"format": "binary"|"xml", "values": {key: [type, repr]}}.
    QJsonObject dump(const QString& path)
    {
        bool ok = false;
        const QByteArray out = run(m_python, {fixtureScript(), QStringLiteral("dump"), path}, &ok);
        return ok ? QJsonDocument::fromJson(out).object() : QJsonObject();
    }

    static QJsonArray entry(const QString& type, const QString& repr) { return QJsonArray{type, repr}; }

private slots:
    void initTestCase()
    {
        m_savedHome = qgetenv("HOME");
        m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        QVERIFY2(!m_python.isEmpty(), "python3 is needed to make and read independent property lists");
        QVERIFY(QFileInfo::exists(fixtureScript()));
    }

    void init()
    {
        m_home.reset(new QTemporaryDir);
        QVERIFY(m_home->isValid());
        qputenv("HOME", QFile::encodeName(m_home->path()));
    }

    void cleanupTestCase() { qputenv("HOME", m_savedHome); }

    void filePathUsesNamesAsGiven()
    {
        UnityPlayerPrefs prefs(kCompany, kProduct);
        QCOMPARE(prefs.FilePath(),
                 m_home->path() + "/Library/Preferences/unity.Quillmark GmbH.Tessary Online Client.plist");
    }

    void loadReadsIndependentFiles_data()
    {
        QTest::addColumn<QString>("producer");
        QTest::newRow("plistlib binary") << "binary";
        QTest::newRow("plistlib xml") << "xml";
        QTest::newRow("plistutil binary") << "plistutil bin";
        QTest::newRow("plistutil xml") << "plistutil xml";
    }
    void loadReadsIndependentFiles()
    {
        QFETCH(QString, producer);
        const QString path = prefsPath();
        if (producer.startsWith(QLatin1String("plistutil"))) {
            // plistutil converts a plistlib file of the other encoding.
            const bool toBinary = producer.endsWith(QLatin1String("bin"));
            const QString source = m_home->path() + "/source.plist";
            QVERIFY(makeFixture(source, toBinary ? QStringLiteral("xml") : QStringLiteral("binary")));
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            bool ok = false;
            run(QStringLiteral("plistutil"),
                {QStringLiteral("-i"), source, QStringLiteral("-o"), path, QStringLiteral("-f"),
                 toBinary ? QStringLiteral("bin") : QStringLiteral("xml")},
                &ok);
            QVERIFY(ok);
            QCOMPARE(dump(path).value("format").toString(), toBinary ? "binary" : "xml");
        } else {
            QVERIFY(makeFixture(path, producer));
        }

        UnityPlayerPrefs prefs(kCompany, kProduct);
        QVERIFY(!prefs.LastModified().isValid());
        QVERIFY(prefs.Load());
        QCOMPARE(prefs.LastModified(), QFileInfo(path).lastModified());

        // Numbers of every width and sign are held as doubles.
        QCOMPARE(prefs.GetInt("DisplayMode"), 3);
        QCOMPARE(prefs.GetString("DisplayMode"), "3");
        QCOMPARE(prefs.GetInt("Screenmanager Resolution Width"), 1920);
        QCOMPARE(prefs.GetInt("Offset"), -7);
        QCOMPARE(prefs.GetInt("Int32Max"), 2147483647);
        QCOMPARE(prefs.GetFloat("BigCounter"), 1099511627776.0f);
        QCOMPARE(prefs.GetFloat("NegativeBig"), -1099511627776.0f);
        QCOMPARE(prefs.GetFloat("Gamma"), 0.75f);
        QCOMPARE(prefs.GetFloat("Tiny"), -1.5e-3f);
        QCOMPARE(prefs.GetFloat("PixelLightCount"), 2.5f);
        QCOMPARE(prefs.GetString("TessaryLanguage"), "EN");
        QCOMPARE(prefs.GetString("PlayerName"), QString::fromUtf8("J\xc3\xbcrgen \xe6\x9d\xb1\xe4\xba\xac"));
        QVERIFY(prefs.KeyExists("Empty"));
        QVERIFY(prefs.GetString("Empty").isEmpty());
        for (const QString& key : kSkippedKinds)
            QVERIFY2(!prefs.KeyExists(key), qPrintable(key));
        QVERIFY(!prefs.KeyExists("x")); // nested keys stay inside their dictionary
        QVERIFY(prefs.GetString("Missing").isNull());
        QCOMPARE(prefs.GetInt("Missing"), 0);
        QCOMPARE(prefs.GetFloat("Missing"), 0.0f);
    }

    void loadMergesIntoMemory()
    {
        QVERIFY(makeFixture(prefsPath(), "binary"));
        UnityPlayerPrefs prefs(kCompany, kProduct);
        prefs.SetInt("OnlyInMemory", 5);
        prefs.SetInt("DisplayMode", 0);
        QVERIFY(prefs.Load());
        QCOMPARE(prefs.GetInt("OnlyInMemory"), 5);
        QCOMPARE(prefs.GetInt("DisplayMode"), 3);
    }

    // Files that are not a dictionary: nothing is read and nothing written.
    void unusableFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("DisplayMode=3\n");
        QTest::newRow("xml array root") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                      "<plist version=\"1.0\"><array><integer>1</integer>"
                                                      "</array></plist>\n");
        // plistlib.dumps("A", fmt=FMT_BINARY): a valid list whose root is a string.
        QTest::newRow("binary string root") << QByteArray::fromHex(
            "62706c69737430305141080000000000000101000000000000000100000000000000000000"
            "00000000000a");
        QTest::newRow("truncated binary") << QByteArray("bplist00\xd2\x01\x02\x03", 12);

        // Files that would crash libplist or exhaust the process when handed
        // over as they are: a start-up would end with them.
        QTest::newRow("binary nested 100000 deep") << DeepBinary(100000);
        QTest::newRow("xml nested 100000 deep") << DeepXml(100000);
        QTest::newRow("binary reference cycle") << BinaryPlist({Dict1(1, 2), Ascii("Loop"), Array({2})});
        {
            // 21 levels of arrays that hold the next level twice: two million
            // nodes once every reference is copied out.
            QList<QByteArray> objects{Dict1(1, 2), Ascii("Wide")};
            for (int level = 0; level < 21; ++level)
                objects << Array({3 + level, 3 + level});
            objects << kInt5;
            QTest::newRow("binary shared references expand") << BinaryPlist(objects);
        }
        QTest::newRow("binary utf-16 key with U+0000")
            << BinaryPlist({Dict1(1, 2), Utf16(QString(QChar(0)) + QLatin1Char('A')), kInt5});
        QTest::newRow("binary utf-16 value with U+0000")
            << BinaryPlist({Dict1(1, 2), Ascii("A"), Utf16(QLatin1Char('A') + QString(QChar(0)))});
        QTest::newRow("binary ascii value with bytes above 0x7f")
            << BinaryPlist({Dict1(1, 2), Ascii("A"), Ascii("\xff\xfe")});
        QTest::newRow("xml string with U+0000")
            << XmlDict(QByteArray("<key>A</key><string>x") + '\0' + "y</string>");
        QTest::newRow("xml cdata with U+0000")
            << XmlDict(QByteArray("<key>A</key><string><![CDATA[x") + '\0' + "y]]></string>");
        QTest::newRow("xml invalid utf-8") << XmlDict("<key>A</key><string>x\xff\xfey</string>");
        // Found by fuzzing the store: one-byte strings (a key among them)
        // holding NUL bytes, which libplist 2.2 aborts on when read.
        QTest::newRow("fuzz crash ceb8af4b: one-byte texts holding NUL") << QByteArray::fromBase64(
            "YnBsaXN0MDDYAQIDBAUGBwgJCgsMDQ4UFV8QHVNjcmUuAQAAbmFnZXIgRnVsbHNjcmVlbiBtb2RlXxAfU2NyZWVubWFuYWdl"
            "ciBSZXNvbHV0aW9uIEhlaWdodF8QHlNjcmVlbm1hbmFnZXIgUmVzb2yTdGlvbiBXaWR0aF8QFFVuaXR5R3JhcF9pY3NRdWFs"
            "aXR5WWxhc3Rsb2dpblZuZXN0ZWRfEBAAAAAAAAAAAAAAAAD4YWdlVnZvbHVtZRABEQQ4EQeAEANIAAFiaW5hcnnRDxBUbGlz"
            "dKQJERITU3R3byNACAAAAAAAAAlSZW4jP+gAKwEAAAAIGTlbfJOdpLfAw9bW1tbW1tbi6+"
            "zvAAAAAAAAAQEAAAAAAAAAFgAAAAAAAAAAAAAAAAAAAPg=");
        // A well-formed list, but past the size the store reads at all.
        QTest::newRow("larger than 16 MiB")
            << XmlDict("<key>A</key><string>a</string>" + QByteArray(16 * 1024 * 1024, ' '));
    }
    void unusableFiles()
    {
        QFETCH(QByteArray, content);
        QVERIFY(TestUtils::WriteFile(prefsPath(), content));
        UnityPlayerPrefs prefs(kCompany, kProduct);
        prefs.SetInt("DisplayMode", 1);
        QVERIFY(!prefs.Load());
        QCOMPARE(prefs.GetInt("DisplayMode"), 1);
        QVERIFY(!prefs.Save());
        QCOMPARE(TestUtils::ReadFile(prefsPath()), content);
    }

    // Qt applies the user's locale to the C library; where it writes decimal
    // commas, XML reals must still be read with a point, or a save would
    // write the game's real numbers back wrong.
    void xmlRealsIgnoreTheLocale()
    {
        QTemporaryDir locales;
        bool ok = false;
        run(QStringLiteral("localedef"),
            {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
             locales.path() + "/de_DE.UTF-8"},
            &ok);
        QVERIFY2(ok, "localedef could not build de_DE.UTF-8 (package locales)");
        const QByteArray previous = std::setlocale(LC_NUMERIC, nullptr);
        qputenv("LOCPATH", QFile::encodeName(locales.path()));
        QVERIFY(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"));
        const bool comma = QByteArray(std::localeconv()->decimal_point) == ",";

        const QString path = prefsPath();
        const bool made = makeFixture(path, "xml");
        UnityPlayerPrefs prefs(kCompany, kProduct);
        const bool loaded = prefs.Load();
        prefs.SetInt("DisplayMode", 1);
        const bool saved = prefs.Save();
        const float gamma = prefs.GetFloat("Gamma");
        std::setlocale(LC_NUMERIC, previous.constData());
        qunsetenv("LOCPATH");

        QVERIFY(comma);
        QVERIFY(made && loaded && saved);
        QCOMPARE(gamma, 0.75f);
        const QJsonObject values = dump(path).value("values").toObject();
        QCOMPARE(values.value("Gamma").toArray(), entry("float", "0.75"));
        QCOMPARE(values.value("Tiny").toArray(), entry("float", "-0.0015"));
        QCOMPARE(values.value("Huge").toArray(), entry("float", "1e+300"));
    }

    // The nesting bound leaves room for real files: 64 containers load and
    // save in either encoding, 65 do not.
    void nestingLimit_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("usable");
        QTest::newRow("binary 64") << DeepBinary(63) << true;
        QTest::newRow("binary 65") << DeepBinary(64) << false;
        QTest::newRow("xml 64") << DeepXml(63) << true;
        QTest::newRow("xml 65") << DeepXml(64) << false;
    }
    void nestingLimit()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, usable);
        QVERIFY(TestUtils::WriteFile(prefsPath(), content));
        UnityPlayerPrefs prefs(kCompany, kProduct);
        QCOMPARE(prefs.Load(), usable);
        prefs.SetInt("PixelLightCount", 4);
        QCOMPARE(prefs.Save(), usable);
        if (!usable) {
            QCOMPARE(TestUtils::ReadFile(prefsPath()), content);
            return;
        }
        UnityPlayerPrefs reread(kCompany, kProduct);
        QVERIFY(reread.Load());
        QCOMPARE(reread.GetInt("PixelLightCount"), 4);
        QCOMPARE(dump(prefsPath()).value("values").toObject().value("Deep").toArray().at(0).toString(),
                 "list");
    }

    // A file that exists but cannot be read is not a missing file: saving
    // over it would replace every setting of the game with the launcher's few.
    void saveKeepsFileItCannotRead_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("dangling link") << "link";
        if (::geteuid() != 0)
            QTest::newRow("no read permission") << "mode";
    }
    void saveKeepsFileItCannotRead()
    {
        QFETCH(QString, how);
        const QString path = prefsPath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QString target = m_home->path() + "/elsewhere.plist";
        if (how == "link") {
            QVERIFY(QFile::link(target, path));
        } else {
            QVERIFY(makeFixture(path, "binary"));
            QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        }
        const QByteArray before = how == "link" ? QByteArray() : TestUtils::ReadFile(path);

        UnityPlayerPrefs prefs(kCompany, kProduct);
        prefs.SetInt("DisplayMode", 1);
        QVERIFY(!prefs.Load());
        QVERIFY(!prefs.Save());
        QVERIFY(!QFileInfo::exists(target));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        if (how == "link")
            QCOMPARE(QFileInfo(path).symLinkTarget(), target);
        else
            QCOMPARE(TestUtils::ReadFile(path), before);
    }

    // Texts libplist would write as something else: the save is refused and
    // the file keeps what it held, rather than a file that reads back wrong.
    void saveRefusesTextsThatDoNotReadBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("U+0000 in a value") << "PlayerName" << QString::fromUtf16(u"a\u0000b", 3);
        QTest::newRow("U+0000 in a key") << QString::fromUtf16(u"Player\u0000Name", 11) << "x";
        QTest::newRow("unpaired surrogate") << "PlayerName" << QString(QChar(0xd800));
    }
    void saveRefusesTextsThatDoNotReadBack()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString path = prefsPath();
        QVERIFY(makeFixture(path, "binary"));
        const QByteArray original = TestUtils::ReadFile(path);
        UnityPlayerPrefs prefs(kCompany, kProduct);
        QVERIFY(prefs.Load());
        prefs.SetString(key, value);
        MessageBoxRecorder boxes;
        QVERIFY(!prefs.Save());
        QCOMPARE(TestUtils::ReadFile(path), original);
        QCOMPARE(boxes.Shown().size(), 1);
        QCOMPARE(boxes.Shown().at(0).title, QStringLiteral("CFPropertyListWrite"));
    }

    void loadMissingFile()
    {
        UnityPlayerPrefs prefs(kCompany, kProduct);
        QVERIFY(!prefs.Load());
        QVERIFY(!prefs.LastModified().isValid());
    }

    // The game's own keys, of every kind, come through a save untouched.
    void saveKeepsUntouchedKeys_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("binary") << "binary";
        QTest::newRow("xml") << "xml";
    }
    void saveKeepsUntouchedKeys()
    {
        QFETCH(QString, format);
        const QString path = prefsPath();
        QVERIFY(makeFixture(path, format));
        const QJsonObject before = dump(path).value("values").toObject();
        QCOMPARE(before.size(), 20);

        UnityPlayerPrefs prefs(kCompany, kProduct);
        QVERIFY(prefs.Load());
        prefs.SetInt("PixelLightCount", 12);
        MessageBoxRecorder boxes;
        QVERIFY(prefs.Save());
        QVERIFY(boxes.Shown().isEmpty());

        QVERIFY(TestUtils::ReadFile(path).startsWith("bplist00"));
        const QJsonObject after = dump(path);
        QCOMPARE(after.value("format").toString(), "binary");
        QJsonObject expected = before;
        expected.insert("PixelLightCount", entry("int", "12"));
        QCOMPARE(after.value("values").toObject(), expected);

        UnityPlayerPrefs reread(kCompany, kProduct);
        QVERIFY(reread.Load());
        QCOMPARE(reread.GetInt("PixelLightCount"), 12);
    }

    // Only changed keys are written, each by its in-memory kind; the others
    // are as the file holds them at the time of the save.
    void saveWritesChangedKeysByKind()
    {
        const QString path = prefsPath();
        QVERIFY(makeFixture(path, "binary"));
        UnityPlayerPrefs launcher(kCompany, kProduct);
        QVERIFY(launcher.Load());
        launcher.SetInt("DisplayMode", -1);
        launcher.SetInt("SkipIntroFlag", 1);
        launcher.SetString("TessaryLanguage", QString::fromUtf8("D\xc3\x89"));
        launcher.SetString("NewKey", "new");
        launcher.SetFloat("Gamma", 0.25f);
        launcher.SetBinary("Blob", "xyz");
        launcher.SetFloat("NewFloat", 1.5f);

        // The game changes a key of its own after the launcher loaded.
        UnityPlayerPrefs game(kCompany, kProduct);
        QVERIFY(game.Load());
        game.SetInt("Screenmanager Resolution Width", 2560);
        game.SetInt("DisplayMode", 7);
        QVERIFY(game.Save());

        QVERIFY(launcher.Save());
        const QJsonObject values = dump(path).value("values").toObject();
        QCOMPARE(values.size(), 21);
        QCOMPARE(values.value("DisplayMode").toArray(), entry("int", "-1"));
        QCOMPARE(values.value("SkipIntroFlag").toArray(), entry("int", "1"));
        QCOMPARE(values.value("TessaryLanguage").toArray(), entry("str", QString::fromUtf8("'D\xc3\x89'")));
        QCOMPARE(values.value("NewKey").toArray(), entry("str", "'new'"));
        QCOMPARE(values.value("Screenmanager Resolution Width").toArray(), entry("int", "2560"));
        // Floats and bytes are not written: the file keeps its values.
        QCOMPARE(values.value("Gamma").toArray(), entry("float", "0.75"));
        QCOMPARE(values.value("Blob").toArray().at(0).toString(), "bytes");
        QVERIFY(!values.contains("NewFloat"));
        QCOMPARE(launcher.GetFloat("Gamma"), 0.25f);

        // The changed keys stay changed: a later save writes them again.
        game.SetInt("DisplayMode", 7);
        QVERIFY(game.Save());
        QVERIFY(launcher.Save());
        QCOMPARE(dump(path).value("values").toObject().value("DisplayMode").toArray(), entry("int", "-1"));
    }

    void saveCreatesMissingFile()
    {
        UnityPlayerPrefs prefs(kCompany, kProduct);
        prefs.SetInt("DisplayMode", 1);
        prefs.SetFloat("Gamma", 1.0f);
        QVERIFY(prefs.Save());
        QVERIFY(QFileInfo::exists(prefsPath()));
        const QJsonObject written = dump(prefsPath());
        QCOMPARE(written.value("format").toString(), "binary");
        QCOMPARE(written.value("values").toObject(), QJsonObject({{"DisplayMode", entry("int", "1")}}));
    }

    // A write that is cut short (here by a file-size limit, which stops root
    // as it stops anyone, standing in for a full disk) must leave the old
    // preferences as they were and no temporary file behind.
    void failedWriteKeepsOldFile_data()
    {
        QTest::addColumn<int>("nameLength");
        // Small files go through the file's write buffer, large ones straight
        // to the system; either way the failure must be noticed.
        QTest::newRow("buffered") << 4096;
        QTest::newRow("unbuffered") << 40000;
    }
    void failedWriteKeepsOldFile()
    {
        QFETCH(int, nameLength);
        const QString path = prefsPath();
        QVERIFY(makeFixture(path, "binary"));
        const QByteArray original = TestUtils::ReadFile(path);
        UnityPlayerPrefs prefs(kCompany, kProduct);
        QVERIFY(prefs.Load());
        prefs.SetString("PlayerName", QString(nameLength, QLatin1Char('x')));

        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 64;
        const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved1 = prefs.Save();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, previousHandler);

        QVERIFY(!saved1);
        QCOMPARE(TestUtils::ReadFile(path), original);
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList(QFileInfo(path).fileName()));

        QVERIFY(prefs.Save()); // and the next save goes through
        QCOMPARE(dump(path).value("values").toObject().value("PlayerName").toArray().at(0).toString(), "str");
    }

    // The old file stays as it was when its folder takes no new files; the
    // store must not fall back to overwriting the file in place.
    void unwritableFolder_data()
    {
        QTest::addColumn<QString>("how");
        // An immutable folder stops root as well, where the file system and
        // the process's capabilities allow setting the flag.
        QTest::newRow("immutable folder") << "immutable";
        if (::geteuid() != 0)
            QTest::newRow("read-only folder") << "read-only";
    }
    void unwritableFolder()
    {
        QFETCH(QString, how);
        const QString path = prefsPath();
        const QString folder = QFileInfo(path).absolutePath();
        QVERIFY(makeFixture(path, "binary"));
        const QByteArray original = TestUtils::ReadFile(path);
        UnityPlayerPrefs prefs(kCompany, kProduct);
        QVERIFY(prefs.Load());
        prefs.SetInt("DisplayMode", 1);

        bool ok = false;
        auto restore = qScopeGuard([&] {
            run(QStringLiteral("chattr"), {QStringLiteral("-i"), folder}, &ok);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        if (how == "immutable") {
            run(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}, &ok);
            if (!ok)
                QSKIP("This file system or process cannot make a folder immutable");
        } else {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }

        QVERIFY(!prefs.Save());
        QCOMPARE(TestUtils::ReadFile(path), original);
    }

    // A regular file where the folder should be: nothing to create, and
    // nothing breaks.
    void folderCannotBeMade()
    {
        const QString folder = m_home->path() + "/Library/Preferences";
        QVERIFY(TestUtils::WriteFile(folder, "not a folder"));
        UnityPlayerPrefs prefs(kCompany, kProduct);
        prefs.SetInt("DisplayMode", 1);
        QVERIFY(!prefs.Save());
        QCOMPARE(TestUtils::ReadFile(folder), QByteArray("not a folder"));
    }
};

QTEST_GUILESS_MAIN(TestUnityPlayerPrefs)
#include "tst_unityplayerprefs.moc"
