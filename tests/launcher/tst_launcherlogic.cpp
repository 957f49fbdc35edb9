/*
 * Checks the launcher's pure decision logic without any real network or display. Each QtTest slot
 * feeds fixed inputs to one helper and compares the result with a hand-worked expectation. The
 * helpers cover the server catalogue and its JSON overrides, the action-button states and text,
 * language choice, window fitting, link and authentication rules, the developer key sequence, the
 * title line and bundle paths. Most slots are data-driven: a `_data` slot builds named rows and
 * the matching slot runs once per row. The catalogue's shared rows (`ServerCatalogue::Rows`)
 * persist between slots, and QtTest runs slots in declaration order, so later slots see overrides
 * loaded by earlier ones. `main` sets an offscreen platform and a time zone three hours east of
 * UTC before the application starts.
 */
#include "LogCollector.h"
#include "launcher/LauncherLogic.h"
#include "launcher/ServerCatalogue.h"
#include "launcher/widgets/LauncherFonts.h"
#include "update/Version.h"

#include <QApplication>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace LauncherLogic;

// These registrations let `QTest::addColumn` and `QFETCH` carry the enum, link and version types
// through the data tables.
Q_DECLARE_METATYPE(LauncherLogic::ButtonState)
Q_DECLARE_METATYPE(LauncherLogic::Link)
Q_DECLARE_METATYPE(Version)

namespace {

// One field of a row as text, for table tests: "staging.update" and so on.
QString Field(const ServerEntry& row, const QString& name)
{
    // Maps a field name from the `kFields` list to that field's text, so table rows can name any
    // column as "key.field=value" and compare plain strings.
    if (name == QLatin1String("name"))
        return row.m_sName;
    if (name == QLatin1String("update"))
        return row.m_sUpdateUrl;
    if (name == QLatin1String("launcher"))
        return row.m_sLauncherUrl;
    if (name == QLatin1String("newsbox"))
        return row.m_sNewsboxUrl;
    if (name == QLatin1String("gamefolder"))
        return row.m_sGameFolder;
    if (name == QLatin1String("loginserver"))
        return row.m_sLoginServer;
    // Joins digests with commas, so "digests=" matches an empty list and a single digest matches
    // its own 64 characters.
    if (name == QLatin1String("digests"))
        return row.m_lsDigests.join(QLatin1Char(','));
    if (name == QLatin1String("statusfile"))
        return row.m_sStatusFileUrl;
    if (name == QLatin1String("serverstatus"))
        return row.m_sServerStatusUrl;
    // Renders the flag as "true" or "false" so that a check such as "staging.developeronly=false"
    // compares as text.
    if (name == QLatin1String("developeronly"))
        return row.m_bDeveloperOnly ? QStringLiteral("true") : QStringLiteral("false");
    if (name == QLatin1String("organisation"))
        return row.m_sOrganisation;
    // An unknown name returns a marker text instead of an empty string, so a misspelt check fails
    // its comparison rather than matching an empty field.
    return QStringLiteral("<no field %1>").arg(name);
}

// Every compared field except the key, which `SameRow` checks on its own. `SameRow` compares only
// the fields listed here.
const QStringList kFields{"name",         "update",        "launcher",    "newsbox",
                          "gamefolder",   "loginserver",   "digests",     "statusfile",
                          "serverstatus", "developeronly", "organisation"};

// Two rows count as equal when their keys match and every field in `kFields` renders to the same
// text through `Field`.
bool SameRow(const ServerEntry& a, const ServerEntry& b)
{
    if (a.m_sKey != b.m_sKey)
        return false;
    for (const QString& field : kFields) {
        if (Field(a, field) != Field(b, field))
            return false;
    }
    return true;
}

// Looks a key up in the compiled-in rows, never in the shared catalogue, so overrides loaded by
// other slots cannot change the result.
const ServerEntry& CompiledRow(const QString& key)
{
    // Built once on first call and reused for every later lookup; the returned reference stays
    // valid because the vector is static.
    static const QVector<ServerEntry> rows = ServerCatalogue::CompiledRows();
    const int index = ServerCatalogue::IndexOfKey(rows, key);
    // A key missing from the compiled rows stops a debug build here; callers pass only keys known
    // to exist.
    Q_ASSERT(index >= 0);
    return rows.at(index);
}

// JSON written with single quotes, for readable tables.
QByteArray J(const char* text)
{
    // Every single quote becomes a double quote, so table JSON cannot hold a literal apostrophe.
    // For example, "{'key':'live'}" becomes {"key":"live"}.
    return QByteArray(text).replace('\'', '"');
}

QString Hex64(char digit)
{
    // Sixty-four copies of one character, the length the digest pattern in `compiledRows`
    // requires. Callers cut it shorter or choose a non-hex digit to build refused values.
    return QString(64, QLatin1Char(digit));
}

int EightPixelsPerCharacter(const QString& text)
{
    return 8 * text.size();
}

} // namespace

// Every private slot is one test case; `_data` slots supply the row tables for the slot of the
// same name without that suffix.
class TestLauncherLogic : public QObject
{
    Q_OBJECT

private slots:
    // Runs before any case, so `LogCollector` receives log lines at every level, trace included,
    // and later slots can count ERROR and WARN lines.
    void initTestCase() { LogCollector::Install(QsLogging::TraceLevel); }

    // ---- Catalogue ----

    void compiledRows()
    {
        // Reads the built-in rows fresh, apart from any overrides the shared catalogue may hold.
        const QVector<ServerEntry> rows = ServerCatalogue::CompiledRows();
        QStringList keys;
        QSet<QString> folders;
        for (const ServerEntry& row : rows) {
            keys << row.m_sKey;
            folders.insert(row.m_sGameFolder);
            // Each URL check passes the row key as the failure message, so a failing row names
            // itself.
            QVERIFY2(row.m_sUpdateUrl.endsWith(QLatin1String("/autoupdate/")), qPrintable(row.m_sKey));
            QVERIFY2(row.m_sLauncherUrl.endsWith(QLatin1String("/launcher/")), qPrintable(row.m_sKey));
            QVERIFY2(row.m_sNewsboxUrl.endsWith(QLatin1String("/launcher_newsbox/")), qPrintable(row.m_sKey));
            QVERIFY2(row.m_sLoginServer.endsWith(QLatin1String(":5055")), qPrintable(row.m_sKey));
            // `QUrl::port()` gives -1 when the URL has no port, so this requires the status URL to
            // spell out ":80".
            QCOMPARE(QUrl(row.m_sServerStatusUrl).port(), 80);
            // Each compiled digest must be exactly 64 lowercase hex characters.
            for (const QString& digest : row.m_lsDigests)
                QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(digest).hasMatch());
            // The compiled rows pass the checks a studio's rows must pass.
            QStringList errors, warnings;
            // Rebuilds the row as an override object naming only validated fields, then applies it
            // to the compiled rows. Any error would mean the built-in data breaks the rules a
            // studio's own file must follow.
            QJsonObject self{{"key", row.m_sKey},
                             {"update", row.m_sUpdateUrl},
                             {"launcher", row.m_sLauncherUrl},
                             {"newsbox", row.m_sNewsboxUrl},
                             {"gamefolder", row.m_sGameFolder},
                             {"loginserver", row.m_sLoginServer},
                             {"digests", QJsonArray::fromStringList(row.m_lsDigests)},
                             {"statusfile", row.m_sStatusFileUrl},
                             {"serverstatus", row.m_sServerStatusUrl}};
            // Wraps the single row as {"servers":[row]}, the top-level shape `ApplyOverrides`
            // expects.
            const QByteArray json = QJsonDocument(QJsonObject{{"servers", QJsonArray{self}}}).toJson();
            // The returned rows are not used; only the error list matters here.
            ServerCatalogue::ApplyOverrides(rows, json, errors, warnings);
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        }
        // Fixes both the set of keys and their order, which later slots depend on, for example
        // staging at index 1.
        QCOMPARE(keys, (QStringList{"live", "staging", "playground", "nightly", "local"}));
        // The set removes duplicates, so equal sizes prove that no two rows share a game folder.
        QCOMPARE(folders.size(), rows.size());
        // The first row carries two digests and the next two rows reuse the same list; the last
        // two rows carry none.
        QCOMPARE(rows.at(0).m_lsDigests.size(), 2);
        QCOMPARE(rows.at(1).m_lsDigests, rows.at(0).m_lsDigests);
        QCOMPARE(rows.at(2).m_lsDigests, rows.at(0).m_lsDigests);
        QVERIFY(rows.at(3).m_lsDigests.isEmpty() && rows.at(4).m_lsDigests.isEmpty());
        // The last two rows also leave the organisation empty.
        QVERIFY(rows.at(3).m_sOrganisation.isEmpty() && rows.at(4).m_sOrganisation.isEmpty());
        // The local row points at the loopback address on the default ports.
        QCOMPARE(rows.at(4).m_sUpdateUrl, QStringLiteral("http://127.0.0.1/autoupdate/"));
        // The status address writes port 80 out, as the port check above requires.
        QCOMPARE(rows.at(4).m_sServerStatusUrl, QStringLiteral("http://127.0.0.1:80/"));
        for (int i = 0; i < rows.size(); ++i) {
            // Rows 0 and 1 are open to players and rows 2 to 4 are developer-only, which the
            // player case in `choices_data` relies on.
            QCOMPARE(rows.at(i).m_bDeveloperOnly, i >= 2);
            // Placeholder hosts only: nothing here may reach a real machine.
            for (const QString& url :
                 {rows.at(i).m_sUpdateUrl, rows.at(i).m_sLauncherUrl, rows.at(i).m_sNewsboxUrl,
                  rows.at(i).m_sStatusFileUrl, rows.at(i).m_sServerStatusUrl}) {
                // Hosts are compared after `QUrl` parsing, so user info or a path cannot disguise
                // the real host.
                const QString host = QUrl(url).host();
                // The only hosts allowed are the loopback address or names under the reserved
                // ".invalid" top-level domain, so no compiled row can reach a real machine.
                QVERIFY2(host == QLatin1String("127.0.0.1") || host.endsWith(QLatin1String(".invalid")),
                         qPrintable(url));
            }
        }
    }

    // Each row gives an override file, the expected numbers of errors and warnings, and field
    // checks. Rows named in no check must match their compiled values exactly.
    void applyOverrides_data()
    {
        // Raw bytes are used so that non-JSON and empty input can be fed in as well.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("warnings");
        // "key.field=value" for fields that must hold a value afterwards; every
        // row not named keeps its compiled-in values.
        QTest::addColumn<QStringList>("checks");

        // A partial row replaces only the fields it names; the checks confirm that the unnamed
        // launcher, folder and flag keep their compiled values.
        QTest::newRow("one field replaced, others kept")
            << J("{'servers':[{'key':'staging','update':'https://mirror.studio.invalid/autoupdate/'}]}") << 0
            << 0
            << QStringList{"staging.update=https://mirror.studio.invalid/autoupdate/",
                           "staging.launcher=https://staging.tessary.invalid/launcher/",
                           "staging.gamefolder=staging", "staging.developeronly=false"};
        // Every field can be overridden on one row. The digest here is uppercase hex and is kept
        // as written, which the row expects with zero errors.
        QTest::newRow("every field")
            << J("{'servers':[{'key':'local','name':'Studio','update':'https://u.studio.invalid/au/',"
                 "'launcher':'https://w.studio.invalid/l/','newsbox':'http://w.studio.invalid/n/',"
                 "'gamefolder':'studio','loginserver':'10.1.2.3:6000','digests':['") +
                   Hex64('A').toLatin1() +
                   J("'],'statusfile':'https://s.studio.invalid/s.txt','serverstatus':'http://"
                     "s.studio.invalid:80/',"
                     "'developeronly':false,'organisation':'Studio Ltd'}]}")
            << 0 << 0
            << QStringList{"local.name=Studio",
                           "local.update=https://u.studio.invalid/au/",
                           "local.launcher=https://w.studio.invalid/l/",
                           "local.newsbox=http://w.studio.invalid/n/",
                           "local.gamefolder=studio",
                           "local.loginserver=10.1.2.3:6000",
                           "local.digests=" + Hex64('A'),
                           "local.statusfile=https://s.studio.invalid/s.txt",
                           "local.serverstatus=http://s.studio.invalid:80/",
                           "local.developeronly=false",
                           "local.organisation=Studio Ltd"};
        // An empty digest list is accepted and stored as empty; the row name says this switches
        // the digest check off.
        QTest::newRow("empty digests switch the check off")
            << J("{'servers':[{'key':'live','digests':[]}]}") << 0 << 0 << QStringList{"live.digests="};
        // Setting a row's folder to the folder it already has is not a clash. No checks are
        // listed, so the live row must stay equal to its compiled form.
        QTest::newRow("a row keeps its own folder")
            << J("{'servers':[{'key':'live','gamefolder':'game'}]}") << 0 << 0 << QStringList();
        // Key matching is case-sensitive: "Live" is as unknown as "mars". Each unknown key gives
        // one warning and no error.
        QTest::newRow("unknown key skipped with a warning")
            << J("{'servers':[{'key':'Live','name':'X'},{'key':'mars','name':'Y'}]}") << 0 << 2
            << QStringList();
        // A row that is not an object, here the number 7, gives one error, while the rows around
        // it still apply.
        QTest::newRow("good rows apply beside a bad one")
            << J("{'servers':[{'key':'live','name':'Main'},7,{'key':'nightly','name':'N2'}]}") << 1 << 0
            << QStringList{"live.name=Main", "nightly.name=N2"};

        // The file as a whole.
        QTest::newRow("not JSON") << J("{'servers':[{'key':'live','name':'X'}") << 1 << 0 << QStringList();
        // Empty input counts as one error, like malformed JSON. Every compiled row then stays as
        // it was, because the checks list is empty.
        QTest::newRow("empty file") << QByteArray() << 1 << 0 << QStringList();
        // The top level must be an object holding "servers"; a bare array is one error.
        QTest::newRow("top level is a list") << J("[{'key':'live','name':'X'}]") << 1 << 0 << QStringList();
        QTest::newRow("servers is not a list")
            << J("{'servers':{'key':'live','name':'X'}}") << 1 << 0 << QStringList();

        // One refused row; nothing of it applies, not even its good fields.
        const auto refused = [](const char* name, const QByteArray& fields) {
            // Each refused row also sets a valid name, "Changed". An empty checks list plus the
            // `SameRow` comparison proves that not even that name is applied.
            QTest::newRow(name) << QByteArray(J("{'servers':[{'key':'staging','name':'Changed',") + fields +
                                              "}]}")
                                << 1 << 0 << QStringList();
        };
        // The folder cases below refuse forward and back slashes, "." and "..", an empty name, and
        // a folder already used by another row.
        refused("folder with a separator", J("'gamefolder':'a/b'"));
        refused("folder climbing out", J("'gamefolder':'..'"));
        refused("folder dot", J("'gamefolder':'.'"));
        refused("folder empty", J("'gamefolder':''"));
        // The C++ literal yields two backslashes in the JSON text, which decode to the
        // single-backslash value a\b.
        refused("folder with a backslash", J("'gamefolder':'a\\\\b'"));
        // "game" is the live row's compiled folder, so staging may not take it while live still
        // holds it.
        refused("folder of another row", J("'gamefolder':'game'"));
        // The URL cases below refuse schemes other than http/https, URLs without a host, bare
        // paths, file URLs, and folder URLs lacking the trailing slash.
        refused("url with another scheme", J("'update':'ftp://u.studio.invalid/autoupdate/'"));
        refused("url without a host", J("'update':'https:///autoupdate/'"));
        refused("url that is a path", J("'statusfile':'/status.txt'"));
        refused("file url", J("'newsbox':'file:///etc/'"));
        refused("folder url without slash", J("'update':'https://u.studio.invalid/autoupdate'"));
        // Sixty-three characters are one short of the required 64.
        refused("digest too short", J("'digests':['") + Hex64('a').left(63).toLatin1() + J("']"));
        // 'g' is not a hex digit, so the 64-character value still fails.
        refused("digest not hex", J("'digests':['") + Hex64('g').toLatin1() + J("']"));
        refused("digests not a list", J("'digests':'") + Hex64('a').toLatin1() + J("'"));
        refused("digest not a text", J("'digests':[1]"));
        refused("flag not a bool", J("'developeronly':'false'"));
        // The wrong type on the name refuses the whole row, including the valid update URL beside
        // it.
        refused("name not a text", J("'name':5,'update':'https://u.studio.invalid/autoupdate/'"));
        // A login server needs a port, like the compiled ":5055" values.
        refused("login server without port", J("'loginserver':'login.studio.invalid'"));
        // An unknown field name refuses the row instead of being ignored.
        refused("misspelt field", J("'updat':'https://u.studio.invalid/autoupdate/'"));
        // Rows without a text key are errors, not warnings, unlike rows with an unknown key.
        QTest::newRow("row without key") << J("{'servers':[{'name':'X'}]}") << 1 << 0 << QStringList();
        QTest::newRow("key not a text") << J("{'servers':[{'key':1,'name':'X'}]}") << 1 << 0 << QStringList();
        // Duplicate keys: the first row applies, the second gives an error and leaves the first
        // row's value in place.
        QTest::newRow("same key twice: the second refused")
            << J("{'servers':[{'key':'live','name':'A'},{'key':'live','name':'B'}]}") << 1 << 0
            << QStringList{"live.name=A"};
        // Folder uniqueness is checked against rows already changed earlier in the same file:
        // after live takes "x", staging may not.
        QTest::newRow("one new folder for two rows")
            << QByteArray(
                   J("{'servers':[{'key':'live','gamefolder':'x'},{'key':'staging','gamefolder':'x'}]}"))
            << 1 << 0 << QStringList{"live.gamefolder=x"};
        // The reverse also holds: once live has moved to "x", its old folder "game" is free for
        // staging later in the file.
        QTest::newRow("folder freed earlier in the file")
            << QByteArray(
                   J("{'servers':[{'key':'live','gamefolder':'x'},{'key':'staging','gamefolder':'game'}]}"))
            << 0 << 0 << QStringList{"live.gamefolder=x", "staging.gamefolder=game"};
    }
    // Applies the row's JSON to fresh compiled rows, so shared catalogue state never affects the
    // counts.
    void applyOverrides()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, errors);
        QFETCH(int, warnings);
        QFETCH(QStringList, checks);

        const QVector<ServerEntry> compiled = ServerCatalogue::CompiledRows();
        QStringList errorTexts, warningTexts;
        const QVector<ServerEntry> rows =
            ServerCatalogue::ApplyOverrides(compiled, json, errorTexts, warningTexts);
        // On a count mismatch the failure message lists the collected texts.
        QVERIFY2(errorTexts.size() == errors, qPrintable(errorTexts.join(QLatin1Char('\n'))));
        QVERIFY2(warningTexts.size() == warnings, qPrintable(warningTexts.join(QLatin1Char('\n'))));
        // Overrides never add or drop rows; unknown keys are only warned about.
        QCOMPARE(rows.size(), compiled.size());

        // Collects every key that a check mentions, so the unchanged-row comparison below skips
        // those rows.
        QSet<QString> named;
        for (const QString& check : checks) {
            const QString target = check.section(QLatin1Char('='), 0, 0);
            const QString key = target.section(QLatin1Char('.'), 0, 0);
            named.insert(key);
            const int index = ServerCatalogue::IndexOfKey(rows, key);
            QVERIFY(index >= 0);
            QCOMPARE(Field(rows.at(index), target.section(QLatin1Char('.'), 1)),
                     check.section(QLatin1Char('='), 1));
        }
        // Rows are compared by position, which works because overrides keep the compiled row
        // order.
        for (int i = 0; i < rows.size(); ++i) {
            if (!named.contains(rows.at(i).m_sKey))
                QVERIFY2(SameRow(rows.at(i), compiled.at(i)), qPrintable(rows.at(i).m_sKey));
        }
    }

    // Loads a real file into the shared catalogue: one good row, one refused row, and one unknown
    // key.
    void loadOverrides()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("servers.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The folder "../elsewhere" climbs out of its folder, so the live row is refused; "moon"
        // is unknown and only warned about.
        file.write(J("{'servers':[{'key':'staging','update':'https://mirror.studio.invalid/autoupdate/'},"
                     "{'key':'live','gamefolder':'../elsewhere'},{'key':'moon'}]}"));
        file.close();

        LogCollector::Clear();
        QString error;
        // Any refused row makes the load report failure, and the error text names the refused
        // value.
        QVERIFY(!ServerCatalogue::LoadOverrides(path, error));
        QVERIFY(error.contains(QLatin1String("../elsewhere")));
        const int staging = ServerCatalogue::IndexOfKey(QStringLiteral("staging"));
        // Staging sits at index 1 in the shared rows, matching the compiled order.
        QCOMPARE(staging, 1);
        // The good staging row was applied even though the load reported failure.
        QCOMPARE(ServerCatalogue::Rows().at(staging).m_sUpdateUrl,
                 QStringLiteral("https://mirror.studio.invalid/autoupdate/"));
        // Live keeps its compiled folder because its row was refused as a whole.
        QCOMPARE(ServerCatalogue::Rows().at(0).m_sGameFolder, QStringLiteral("game"));
        QCOMPARE(ServerCatalogue::IndexOfKey(QStringLiteral("moon")), -1);
        // All problems in one file produce a single ERROR log line, which names the file path,
        // plus one WARN line per unknown key.
        QCOMPARE(LogCollector::Matching(QStringLiteral("ERROR")).size(), 1);
        QVERIFY(LogCollector::Matching(QStringLiteral("ERROR")).first().contains(path));
        QCOMPARE(LogCollector::Matching(QStringLiteral("WARN ")).size(), 1);
        QVERIFY(LogCollector::Matching(QStringLiteral("WARN ")).first().contains(QLatin1String("moon")));

        // A missing file is an error and changes nothing.
        LogCollector::Clear();
        // A file that does not exist fails with a non-empty error and one logged error.
        QVERIFY(!ServerCatalogue::LoadOverrides(folder.filePath(QStringLiteral("none.json")), error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(LogCollector::Matching(QStringLiteral("ERROR")).size(), 1);
        // The staging override from the first load is still in the shared rows, so a failed load
        // does not reset earlier changes.
        QCOMPARE(ServerCatalogue::Rows().at(staging).m_sUpdateUrl,
                 QStringLiteral("https://mirror.studio.invalid/autoupdate/"));
    }

    // Rows cover the http prefix dropped in any letter case, https kept whole, and only a leading
    // scheme removed.
    void updateAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("address");
        QTest::newRow("http dropped") << "http://127.0.0.1/autoupdate/"
                                      << "127.0.0.1/autoupdate/";
        QTest::newRow("any case") << "HTTP://Host.invalid/autoupdate/"
                                  << "Host.invalid/autoupdate/";
        QTest::newRow("https kept") << "https://u.invalid/autoupdate/"
                                    << "https://u.invalid/autoupdate/";
        QTest::newRow("only the leading one") << "http://a.invalid/http://b/"
                                              << "a.invalid/http://b/";
        QTest::newRow("empty") << ""
                               << "";
    }
    void updateAddress()
    {
        QFETCH(QString, url);
        QFETCH(QString, address);
        QCOMPARE(ServerCatalogue::UpdateAddress(url), address);
    }

    // Each row optionally overrides the compiled rows, then lists the keys offered in the server
    // combo, in order.
    void choices_data()
    {
        QTest::addColumn<QByteArray>("overrides");
        QTest::addColumn<bool>("developerMode");
        QTest::addColumn<QStringList>("keys");
        // Players see only rows that are not developer-only, here the first two.
        QTest::newRow("player") << QByteArray() << false << QStringList{"live", "staging"};
        QTest::newRow("developer") << QByteArray() << true
                                   << QStringList{"live", "staging", "playground", "nightly", "local"};
        // The combo position no longer equals the catalogue index.
        QTest::newRow("nightly opened to players")
            << J("{'servers':[{'key':'nightly','developeronly':false}]}") << false
            << QStringList{"live", "staging", "nightly"};
        // Both directions work: staging can be hidden from players and local opened to them, so
        // the list becomes live then local.
        QTest::newRow("staging hidden from players")
            << QByteArray(J("{'servers':[{'key':'staging','developeronly':true},{'key':'local','"
                            "developeronly':false}]}"))
            << false << QStringList{"live", "local"};
    }
    // Builds the rows for the case, asks for the combo choices, and checks their keys and names
    // against the rows.
    void choices()
    {
        QFETCH(QByteArray, overrides);
        QFETCH(bool, developerMode);
        QFETCH(QStringList, keys);
        QVector<ServerEntry> rows = ServerCatalogue::CompiledRows();
        // An empty override means the compiled rows are used unchanged.
        if (!overrides.isEmpty()) {
            QStringList errors, warnings;
            rows = ServerCatalogue::ApplyOverrides(rows, overrides, errors, warnings);
            QVERIFY(errors.isEmpty());
        }
        // Choices keep catalogue order but skip hidden rows, so position in the list is not the
        // catalogue index.
        const QVector<ServerChoice> choices = ServerCatalogue::Choices(rows, developerMode);
        QStringList gotKeys;
        for (const ServerChoice& choice : choices) {
            gotKeys << choice.m_sKey;
            // Each choice's display name is looked up by key, not by position, and must equal its
            // row's name.
            QCOMPARE(choice.m_sName, rows.at(ServerCatalogue::IndexOfKey(rows, choice.m_sKey)).m_sName);
        }
        QCOMPARE(gotKeys, keys);
        // In the plain player case the first two display names are also checked as literal text.
        if (!developerMode && overrides.isEmpty())
            QCOMPARE(choices.at(0).m_sName + "|" + choices.at(1).m_sName,
                     QStringLiteral("Tessary (Live)|Test Server (Staging)"));
    }

    // ---- Action button ----

    void buttonStates_data()
    {
        // Each row gives a button state with the text key and the flags that `LookOf` must produce
        // for it.
        QTest::addColumn<ButtonState>("state");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<bool>("retryPending");
        QTest::addColumn<bool>("retryAfterFailure");
        QTest::newRow("cancel") << ButtonState::Cancel << "@LAUNCHER_MAINDIALOG_CANCEL" << false << false
                                << false;
        QTest::newRow("play") << ButtonState::Play << "@LAUNCHER_MAINDIALOG_PLAY" << true << false << false;
        QTest::newRow("update") << ButtonState::Update << "@LAUNCHER_MAINDIALOG_UPDATE" << true << true
                                << false;
        QTest::newRow("retry") << ButtonState::Retry << "@LAUNCHER_MAINDIALOG_RETRY" << true << true << true;
    }
    // Checks the look of each state: the button is always enabled, and the server combo is enabled
    // exactly when the state is idle, meaning every state except Cancel.
    void buttonStates()
    {
        QFETCH(ButtonState, state);
        QFETCH(QString, key);
        QFETCH(bool, idle);
        QFETCH(bool, retryPending);
        QFETCH(bool, retryAfterFailure);
        const ButtonLook look = LookOf(state);
        QCOMPARE(look.m_sTextKey, key);
        QVERIFY(look.m_bEnabled);
        QCOMPARE(look.m_bIdle, idle);
        QCOMPARE(look.m_bComboEnabled, idle);
        // Update and Retry set the retry-pending flag; only Retry also marks the retry as
        // following a failure.
        QCOMPARE(look.m_bSetsRetryPending, retryPending);
        QCOMPARE(look.m_bSetsRetryAfterFailure, retryAfterFailure);
    }

    // After a cancel, the result is Play only while a quick check runs and has found no work.
    // Every other combination gives Retry.
    void stateAfterCancel_data()
    {
        QTest::addColumn<bool>("quickCheckRunning");
        QTest::addColumn<bool>("foundWork");
        QTest::addColumn<ButtonState>("state");
        QTest::newRow("quick check found nothing yet") << true << false << ButtonState::Play;
        QTest::newRow("quick check found work") << true << true << ButtonState::Retry;
        QTest::newRow("update or repair running") << false << false << ButtonState::Retry;
        // A found-work marker left over with no quick check running still gives Retry, the same as
        // a running update.
        QTest::newRow("stale found-work marker") << false << true << ButtonState::Retry;
    }
    void stateAfterCancel()
    {
        QFETCH(bool, quickCheckRunning);
        QFETCH(bool, foundWork);
        QFETCH(ButtonState, state);
        QCOMPARE(StateAfterCancel(quickCheckRunning, foundWork), state);
    }

    // ---- Languages ----

    void languageCodes()
    {
        // The expected short and long codes in index order; `LanguageCount` must match the nine
        // entries.
        const QStringList shorts{"EN", "DE", "FR", "RU", "PL", "ES", "PT", "ZH", "KO"};
        const QStringList longs{"EN-US", "DE-DE", "FR-FR", "RU-RU", "PL-PL",
                                "ES-ES", "PT-BR", "ZH-CN", "KO-KR"};
        QCOMPARE(LanguageCount, 9);
        // Both directions are checked per index: code from index, and index back from code.
        for (int i = 0; i < LanguageCount; ++i) {
            QCOMPARE(ShortLanguageCode(i), shorts.at(i));
            QCOMPARE(LongLanguageCode(i), longs.at(i));
            QCOMPARE(IndexOfShortLanguage(shorts.at(i)), i);
            QCOMPARE(IndexOfLongLanguage(longs.at(i)), i);
        }
        // Indexes outside 0 to 8 give an empty code.
        QCOMPARE(ShortLanguageCode(9), QString());
        QCOMPARE(LongLanguageCode(-1), QString());
        // Code lookup is exact and case-sensitive: lowercase codes and long codes that are not
        // listed, such as "PT-PT", give -1.
        QCOMPARE(IndexOfLongLanguage(QStringLiteral("zh-cn")), -1);
        QCOMPARE(IndexOfShortLanguage(QStringLiteral("de")), -1);
        QCOMPARE(IndexOfLongLanguage(QStringLiteral("PT-PT")), -1);
    }

    // Each row lists the system locale, the launcher's stored language and its write hour, the
    // game preference file's change hour and language, then the expected short code and long code
    // to store.
    void chooseLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("writeHour");        // -1: no write time
        QTest::addColumn<int>("gameHour");         // -1: no preference store
        QTest::addColumn<QString>("gameLanguage"); // empty: no "TessaryLanguage"
        QTest::addColumn<QString>("shortCode");
        QTest::addColumn<QString>("toStore");

        // With nothing stored, the system locale's language decides: "de_DE" gives DE and DE-DE.
        QTest::newRow("system language") << "de_DE"
                                         << "" << -1 << -1 << ""
                                         << "DE"
                                         << "DE-DE";
        // An unsupported system language, or the "C" locale, falls back to English.
        QTest::newRow("system language not ours") << "sv_SE"
                                                  << "" << -1 << -1 << ""
                                                  << "EN"
                                                  << "EN-US";
        QTest::newRow("C locale") << "C"
                                  << "" << -1 << -1 << ""
                                  << "EN"
                                  << "EN-US";
        // A Brazilian system maps to PT with the long code PT-BR, the only Portuguese long code
        // listed.
        QTest::newRow("brazilian system") << "pt_BR"
                                          << "" << -1 << -1 << ""
                                          << "PT"
                                          << "PT-BR";
        // A stored long code that is recognised beats the system locale.
        QTest::newRow("stored wins over system") << "de_DE"
                                                 << "ZH-CN" << 10 << -1 << ""
                                                 << "ZH"
                                                 << "ZH-CN";
        // The stored code must match exactly, so "zh-cn" is ignored and the system language FR is
        // used.
        QTest::newRow("stored in lower case is not ours") << "fr_FR"
                                                          << "zh-cn" << 10 << -1 << ""
                                                          << "FR"
                                                          << "FR-FR";
        // The game's language wins only when its file changed strictly after the launcher wrote
        // its value: hour 11 against 10. Equal or earlier times keep the stored DE-DE.
        QTest::newRow("game saved later") << "en_US"
                                          << "DE-DE" << 10 << 11 << "FR-FR"
                                          << "FR"
                                          << "FR-FR";
        QTest::newRow("game saved earlier") << "en_US"
                                            << "DE-DE" << 11 << 10 << "FR-FR"
                                            << "DE"
                                            << "DE-DE";
        QTest::newRow("game saved at the same time") << "en_US"
                                                     << "DE-DE" << 10 << 10 << "FR-FR"
                                                     << "DE"
                                                     << "DE-DE";
        // A later game file with no language entry, or with one the launcher does not know ("xx"),
        // leaves the stored choice in force.
        QTest::newRow("game saved later without language") << "en_US"
                                                           << "DE-DE" << 10 << 11 << ""
                                                           << "DE"
                                                           << "DE-DE";
        QTest::newRow("game language not ours keeps the stored one") << "en_US"
                                                                     << "DE-DE" << 10 << 11 << "xx"
                                                                     << "DE"
                                                                     << "DE-DE";
        // With no stored value and no write time, the game's known language is used even though
        // the system is English.
        QTest::newRow("launcher never saved") << "en_US"
                                              << "" << -1 << 11 << "KO-KR"
                                              << "KO"
                                              << "KO-KR";
    }
    void chooseLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, stored);
        QFETCH(int, writeHour);
        QFETCH(int, gameHour);
        QFETCH(QString, gameLanguage);
        QFETCH(QString, shortCode);
        QFETCH(QString, toStore);
        // Hours become UTC times on one fixed day; -1 gives an invalid QDateTime, meaning "no time
        // known".
        const auto at = [](int hour) {
            return hour < 0 ? QDateTime() : QDateTime(QDate(2026, 5, 4), QTime(hour, 0), Qt::UTC);
        };
        LanguageInputs inputs;
        inputs.m_sSystemLocale = locale;
        inputs.m_sStoredLanguage = stored;
        inputs.m_storedWriteTime = at(writeHour);
        // The game's change time is converted to local time, so the comparison with the UTC write
        // time must be by instant, not by clock reading; in the three-hours-east zone the readings
        // differ by three hours.
        inputs.m_preferencesModified = at(gameHour).toLocalTime();
        inputs.m_bPreferencesHaveLanguage = !gameLanguage.isEmpty();
        inputs.m_sPreferencesLanguage = gameLanguage;
        const LanguageChoice choice = ChooseLanguage(inputs);
        QCOMPARE(choice.m_sShortCode, shortCode);
        QCOMPARE(choice.m_sLongToStore, toStore);
    }

    // The write time must survive a round trip through its text form; a time read back as local
    // would be off by the three-hour offset `main` sets.
    void writeTime()
    {
        // The test runs three hours east of UTC (see main), so a time read as
        // local would be three hours off.
        const QDateTime written(QDate(2026, 3, 1), QTime(22, 30, 5), Qt::UTC);
        const QString text = WriteTimeText(written.toLocalTime());
        QCOMPARE(WriteTimeFromText(text).toMSecsSinceEpoch(), written.toMSecsSinceEpoch());
        // A text in the shown weekday-month-day form is read as UTC and gives the same instant as
        // `written`.
        QCOMPARE(WriteTimeFromText(QStringLiteral("Sun Mar 1 22:30:05 2026")).toMSecsSinceEpoch(),
                 written.toMSecsSinceEpoch());
        // Unparseable or empty text gives an invalid time rather than some default.
        QVERIFY(!WriteTimeFromText(QStringLiteral("yesterday")).isValid());
        QVERIFY(!WriteTimeFromText(QString()).isValid());
    }

    // ---- Window ----

    void fitWindow_data()
    {
        // Each row gives the available screen height and the expected window size. The expected
        // sizes keep the 1024:608 ratio with the height at about nine tenths of what is available,
        // never above 608. For 600, the height is 540 and the width is 1024 × 540 / 608, which is
        // about 909.
        QTest::addColumn<int>("available");
        QTest::addColumn<QSize>("size");
        QTest::newRow("small screen") << 600 << QSize(909, 540);
        QTest::newRow("just below") << 674 << QSize(1022, 607);
        QTest::newRow("just enough") << 676 << QSize(1024, 608);
        QTest::newRow("large screen is not scaled up") << 2000 << QSize(1024, 608);
        // For 400 the height is 360 and the width is 1024 × 360 / 608, which is about 606.
        QTest::newRow("tiny") << 400 << QSize(606, 360);
    }
    // The web view is always 10 pixels larger than the window in each direction, and the zoom is
    // the smaller of the two scale ratios.
    void fitWindow()
    {
        QFETCH(int, available);
        QFETCH(QSize, size);
        const WindowFit fit = FitWindow(available);
        QCOMPARE(fit.m_window, size);
        QCOMPARE(fit.m_webView, size + QSize(10, 10));
        QCOMPARE(fit.m_dZoom, qMin(size.width() / 1024.0, size.height() / 608.0));
        // For 600: the ratios are 909/1024 ≈ 0.8877 and 540/608 ≈ 0.8882; the smaller one lies
        // within 0.001 of 0.888.
        if (available == 600)
            QVERIFY(qAbs(fit.m_dZoom - 0.888) < 0.001);
    }

    // ---- Addresses ----

    void newsPageUrl_data()
    {
        // Each row pairs a compiled server and a language with the expected news page URL.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("url");
        // The live row appends the language code directly to the launcher URL.
        QTest::newRow("live") << "live"
                              << "DE"
                              << "https://www.tessary.invalid/launcher/DE";
        // The staging row builds a newsbox page with the language in lowercase, news_de.html.
        QTest::newRow("staging") << "staging"
                                 << "DE"
                                 << "https://staging.tessary.invalid/launcher_newsbox/news_de.html";
        // For the playground row the expected page has no language suffix, even with KO requested.
        QTest::newRow("playground") << "playground"
                                    << "KO"
                                    << "https://playground.tessary.invalid/launcher_newsbox/news.html";
        QTest::newRow("local") << "local"
                               << "EN"
                               << "http://127.0.0.1/launcher_newsbox/news.html";
    }
    // Uses compiled rows, so overrides left in the shared catalogue by earlier slots do not change
    // the URLs.
    void newsPageUrl()
    {
        QFETCH(QString, key);
        QFETCH(QString, language);
        QFETCH(QString, url);
        QCOMPARE(NewsPageUrl(CompiledRow(key), language).toString(), url);
    }

    // Each link kind must produce a fixed site URL for language DE; most paths take the lowercase
    // code, while the forum URL has none.
    void linkUrl_data()
    {
        QTest::addColumn<Link>("link");
        QTest::addColumn<QString>("url");
        QTest::newRow("news") << Link::Website << "https://www.tessary.invalid/de/news";
        QTest::newRow("shop") << Link::Shop << "https://www.tessary.invalid/de/shop";
        QTest::newRow("account") << Link::Account << "https://www.tessary.invalid/de/profile";
        QTest::newRow("support") << Link::Support << "https://www.tessary.invalid/de/profile/support";
        QTest::newRow("forum") << Link::Forum << "https://forum.tessary.invalid/";
    }
    // Every generated link must also pass `MayOpenExternally`, so the button links are never
    // blocked by the launcher's own rule.
    void linkUrl()
    {
        QFETCH(Link, link);
        QFETCH(QString, url);
        const QUrl result = LinkUrl(link, QStringLiteral("DE"));
        QCOMPARE(result.toString(), url);
        QVERIFY(MayOpenExternally(result));
    }

    // Only http and https URLs with a host may open externally, with the scheme in any case. File,
    // script, mail, custom schemes, a missing host, relative text and empty input are refused.
    void mayOpenExternally_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://www.tessary.invalid/de/news" << true;
        QTest::newRow("http") << "http://forum.tessary.invalid/t/1" << true;
        QTest::newRow("scheme in capitals") << "HTTPS://www.tessary.invalid/" << true;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("mail") << "mailto:support@tessary.invalid" << false;
        QTest::newRow("custom handler") << "steam://run/1" << false;
        QTest::newRow("no host") << "https:///x" << false;
        QTest::newRow("relative") << "news" << false;
        QTest::newRow("empty") << "" << false;
    }
    void mayOpenExternally()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(MayOpenExternally(QUrl(url)), allowed);
    }

    // Each row names a compiled server, a request URL, and whether credentials may be sent. The
    // expected answers require https on the default port and a host equal to one of that server's
    // hosts, compared ignoring case.
    void mayAnswerAuthentication_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("answer");
        QTest::newRow("update host") << "live"
                                     << "https://update.live.tessary.invalid/autoupdate/manifest.xml" << true;
        QTest::newRow("news page host") << "live"
                                        << "https://www.tessary.invalid/launcher/DE" << true;
        QTest::newRow("host in capitals") << "live"
                                          << "https://UPDATE.live.tessary.invalid/x" << true;
        // An explicit :443 counts as the default https port; :8443 does not.
        QTest::newRow("explicit default port") << "staging"
                                               << "https://staging.tessary.invalid:443/x" << true;
        QTest::newRow("plain http") << "live"
                                    << "http://update.live.tessary.invalid/autoupdate/" << false;
        QTest::newRow("other port") << "live"
                                    << "https://update.live.tessary.invalid:8443/" << false;
        QTest::newRow("another server's host") << "live"
                                               << "https://staging.tessary.invalid/autoupdate/" << false;
        // The server's host name in the path, as a prefix of a longer host, or as the user-info
        // part does not count; only the parsed host is compared.
        QTest::newRow("name in the path")
            << "live"
            << "https://evil.invalid/tessaryonline/update.live.tessary.invalid" << false;
        QTest::newRow("host as a prefix") << "live"
                                          << "https://update.live.tessary.invalid.evil.invalid/" << false;
        QTest::newRow("host as user name") << "live"
                                           << "https://update.live.tessary.invalid@evil.invalid/" << false;
        // The local server uses plain http, so it never receives credentials.
        QTest::newRow("local server is plain http") << "local"
                                                    << "http://127.0.0.1/autoupdate/" << false;
    }
    void mayAnswerAuthentication()
    {
        QFETCH(QString, server);
        QFETCH(QString, url);
        QFETCH(bool, answer);
        // Uses the compiled row, so the result depends only on compiled hosts and not on any
        // loaded overrides.
        QCOMPARE(MayAnswerAuthentication(QUrl(url), CompiledRow(server)), answer);
    }

    // ---- Developer mode ----

    void developerSequence_data()
    {
        // Each row splits typed text into chunks fed one call at a time and gives how many times
        // the word must be reported.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("reports");
        // The word that switches developer mode on; matching is case-sensitive, as the "capital
        // letter" row shows.
        const QString word = QStringLiteral("lantern8owl");
        QStringList oneByOne;
        for (const QChar c : word)
            oneByOne << QString(c);
        QTest::newRow("typed key by key") << oneByOne << 1;
        // The chunks "lan" and "tern8owl" still complete the word across two calls, after
        // unrelated keys.
        QTest::newRow("after other keys") << (QStringList{"a", "b", "lan"} << "tern8owl") << 1;
        // Long text before or around the word must not stop it being found, although only a
        // bounded tail of typed text is kept.
        QTest::newRow("after a long text") << QStringList{QString(70, QLatin1Char('x')), word} << 1;
        QTest::newRow("inside one long text") << QStringList{QString(45, QLatin1Char('x')) + word} << 1;
        QTest::newRow("capital letter") << QStringList{"Lantern8owl"} << 0;
        // Any other character in between breaks the match.
        QTest::newRow("interrupted") << QStringList{"lantern8o", "X", "wl"} << 0;
        // Empty chunks do not trigger a second report, and a later key does not either.
        QTest::newRow("keys without text after it") << QStringList{word, "", "", "x"} << 1;
        // Typing the word twice reports twice.
        QTest::newRow("typed twice") << QStringList{word, word} << 2;
    }
    void developerSequence()
    {
        QFETCH(QStringList, keys);
        QFETCH(int, reports);
        DeveloperSequence sequence;
        int got = 0;
        for (const QString& key : keys) {
            got += sequence.Type(key) ? 1 : 0;
            // The kept typed text never grows beyond `Length` characters, whatever the chunk size.
            QVERIFY(sequence.Typed().size() <= DeveloperSequence::Length);
        }
        QCOMPARE(got, reports);
    }

    // ---- Title line ----

    void titleLine_data()
    {
        // Each row gives the launcher version announced by the server, the manifest time, and the
        // expected title text.
        QTest::addColumn<Version>("launcherLatest");
        QTest::addColumn<QDateTime>("manifestTime");
        QTest::addColumn<QString>("title");
        // The announced version equal to the running launcher version 1.2.3.4.
        const Version current(QStringLiteral("installer"), QStringLiteral("macosx"), 1, 2, 3, 4);
        // The game's third part, 7, is shown zero-padded to three digits as "007".
        QTest::newRow("nothing announced")
            << Version() << QDateTime() << "Launcher 1.2.3.4 / Game 5.6.007.8 - ";
        QTest::newRow("announced equal") << current << QDateTime() << "Launcher 1.2.3.4 / Game 5.6.007.8 - ";
        QTest::newRow("announced newer")
            << Version(QStringLiteral("installer"), QStringLiteral("macosx"), 1, 3, 3, 5) << QDateTime()
            << "Launcher 1.2.3.4 / Game 5.6.007.8 - ";
        QTest::newRow("announced older")
            << Version(QStringLiteral("installer"), QStringLiteral("macosx"), 1, 1, 9, 9) << QDateTime()
            << "Launcher 1.2.3.4(1.1.9.9) / Game 5.6.007.8 - ";
        // With a manifest time the title ends in a two-digit day.month.year and 24-hour time, the
        // short form in the German locale that `titleLine` sets.
        QTest::newRow("with manifest time")
            << current << QDateTime(QDate(2026, 12, 13), QTime(4, 5), Qt::LocalTime)
            << "Launcher 1.2.3.4 / Game 5.6.007.8 - 13.12.26 04:05";
    }
    void titleLine()
    {
        QFETCH(Version, launcherLatest);
        QFETCH(QDateTime, manifestTime);
        QFETCH(QString, title);
        // Saves the default locale so it can be restored before the comparison; a failed QCOMPARE
        // returns early, so restoring afterwards would be skipped.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const Version launcher(QStringLiteral("installer"), QStringLiteral("macosx"), 1, 2, 3, 4);
        const Version game(QStringLiteral("tessaryonline"), QStringLiteral("macosx"), 5, 6, 7, 8);
        const QString result = TitleLine(launcher, launcherLatest, game, manifestTime);
        QLocale::setDefault(previous);
        QCOMPARE(result, title);
    }

    // ---- Action button text ----

    void fitButtonText_data()
    {
        // Each row gives the button text, the game server, the developer flag, and the expected
        // text and width under the 8-pixels-per-character measure.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("gameServer");
        QTest::addColumn<bool>("developerMode");
        QTest::addColumn<QString>("fitted");
        QTest::addColumn<int>("width");
        // Eight pixels per character: the measure of text + "--" exceeds 144
        // from 17 characters on.
        QTest::newRow("short word") << "PLAY"
                                    << "" << false << "PLAY" << 145;
        // Sixteen letters plus "--" are 18 characters, 144 pixels, still within the base width of
        // 145.
        QTest::newRow("16 characters still fit") << "ABCDEFGHIJKLMNOP"
                                                 << "" << false << "ABCDEFGHIJKLMNOP" << 145;
        // Seventeen letters plus "--" are 19 characters, 152 pixels, so a word with no blank
        // widens the button to 152.
        QTest::newRow("long word widens the button") << "ABCDEFGHIJKLMNOPQ"
                                                     << "" << false << "ABCDEFGHIJKLMNOPQ" << 152;
        // Too long with a blank: the text breaks into lines at blanks, and "AKTUALISIEREN--" is 15
        // characters, 120 pixels, within 145.
        QTest::newRow("long text breaks at blanks") << "JETZT AKTUALISIEREN"
                                                    << "" << false << "JETZT\nAKTUALISIEREN" << 145;
        // Every blank becomes a line break, not just the one needed to fit.
        QTest::newRow("every blank breaks") << "SPIEL JETZT STARTEN"
                                            << "" << false << "SPIEL\nJETZT\nSTARTEN" << 145;
        QTest::newRow("short text with a blank stays") << "JA NEIN"
                                                       << "" << false << "JA NEIN" << 145;
        // Not past the width just computed: 18 characters are 144 pixels.
        QTest::newRow("text with a blank at the width") << "ABCDEFGH IJKLMNOPQ"
                                                        << "" << false << "ABCDEFGH IJKLMNOPQ" << 145;
        // In developer mode the game server is appended after a blank and a line break, in
        // parentheses; without developer mode it is left out.
        QTest::newRow("game server in developer mode")
            << "PLAY"
            << "10.0.0.1:5055" << true << "PLAY \n(10.0.0.1:5055)" << 145;
        QTest::newRow("game server without developer mode") << "PLAY"
                                                            << "10.0.0.1:5055" << false << "PLAY" << 145;
        // Only the button text is broken at blanks; the blank inside the appended server stays.
        QTest::newRow("game server is not broken at its blank")
            << "JETZT AKTUALISIEREN"
            << "a b" << true << "JETZT\nAKTUALISIEREN \n(a b)" << 145;
    }
    void fitButtonText()
    {
        QFETCH(QString, text);
        QFETCH(QString, gameServer);
        QFETCH(bool, developerMode);
        QFETCH(QString, fitted);
        QFETCH(int, width);
        // Passes the character-count measure in place of real font metrics, so every width can be
        // worked out by hand.
        const ButtonText fit = FitButtonText(text, &EightPixelsPerCharacter, gameServer, developerMode);
        QCOMPARE(fit.m_sText, fitted);
        QCOMPARE(fit.m_iWidth, width);
    }

    // Pixel sizes and weights of the six fonts are checked with the widgets.
    void fontFitting()
    {
        // The text is measured with a blank after it.
        QFont big;
        // Pixel sizes make the two fonts clearly differ in width regardless of screen resolution.
        big.setPixelSize(20);
        QFont small;
        small.setPixelSize(10);
        const QString text = QStringLiteral("Einstellungen");
        // Fonts are measured offscreen, which `main` selects when no platform is set.
        const int withBlank = QFontMetrics(big).horizontalAdvance(text + QLatin1Char(' '));
        // A trailing blank must add width, otherwise the two boundary checks below would not tell
        // the cases apart.
        QVERIFY(withBlank > QFontMetrics(big).horizontalAdvance(text));
        // The big font is kept when text plus blank fits exactly, and the small one is chosen when
        // the width is one pixel short.
        QCOMPARE(LauncherFonts::MatchFontToWidth(text, withBlank, big, small), big);
        QCOMPARE(LauncherFonts::MatchFontToWidth(text, withBlank - 1, big, small), small);

        // The font's own measure decides: a wider font widens the button more.
        const ButtonText wide =
            LauncherFonts::FitButtonText(QStringLiteral("Aktualisierungsvorgang"), big, QString(), false);
        // With a real font, the widened width is that font's advance of the text plus "--", the
        // same rule the 8-pixel cases follow.
        QCOMPARE(wide.m_iWidth,
                 QFontMetrics(big).horizontalAdvance(QStringLiteral("Aktualisierungsvorgang--")));
    }

    // ---- Bundle ----

    void bundleParent_data()
    {
        // Each row gives an application folder and the expected folder that holds the bundle.
        QTest::addColumn<QString>("applicationDir");
        QTest::addColumn<QString>("parent");
        // Inside a bundle the parent is the folder holding the ".app", three levels above
        // Contents/MacOS.
        QTest::newRow("bundle") << "/Applications/Tessary-Online.app/Contents/MacOS"
                                << "/Applications";
        QTest::newRow("blanks and trailing slash") << "/Users/a b/Games/Tessary-Online.app/Contents/MacOS/"
                                                   << "/Users/a b/Games";
        // A bundle directly at the root gives "/".
        QTest::newRow("bundle at the root") << "/Tessary-Online.app/Contents/MacOS"
                                            << "/";
        // With nested ".app" folders, the innermost one counts.
        QTest::newRow("the innermost bundle") << "/opt/Old.app/x/Tessary-Online.app/Contents/MacOS"
                                              << "/opt/Old.app/x";
        // A folder name that merely contains ".app" is not a bundle; outside a bundle, the parent
        // of the application folder is returned.
        QTest::newRow("not a bundle, name with .app inside") << "/home/x.apple/build/tests"
                                                             << "/home/x.apple/build";
        QTest::newRow("not a bundle") << "/opt/tessary/bin"
                                      << "/opt/tessary";
    }
    void bundleParent()
    {
        QFETCH(QString, applicationDir);
        QFETCH(QString, parent);
        QCOMPARE(BundleParentOf(applicationDir), parent);
    }

    // Checks the environment override of the bundle parent and the server-list loading built on
    // it. The variable's previous value is saved and restored at the end.
    void bundleParentSeam()
    {
        const QByteArray previous = qgetenv("TESSARY_BUNDLE_PARENT");
        qunsetenv("TESSARY_BUNDLE_PARENT");
        // With the variable unset, the result comes from the real application folder.
        QCOMPARE(BundleParent(), BundleParentOf(QCoreApplication::applicationDirPath()));
        qputenv("TESSARY_BUNDLE_PARENT", "/tmp/fixture/../bundles/");
        // A set value is cleaned: "/tmp/fixture/../bundles/" becomes "/tmp/bundles", with ".."
        // resolved and the trailing slash dropped.
        QCOMPARE(BundleParent(), QStringLiteral("/tmp/bundles"));
        QCOMPARE(BundleResourcesFolder(),
                 QStringLiteral("/tmp/bundles/Tessary-Online.app/Contents/Resources/"));
        // Translation files use the lowercase short code.
        QCOMPARE(TranslationFileName(QStringLiteral("DE")), QStringLiteral("tessarylauncher_de.qm"));

        // The server list: the bundle's when present, the named one instead.
        QTemporaryDir bundles;
        // Points the bundle parent at an empty temporary folder, so the bundle has no server list
        // yet.
        qputenv("TESSARY_BUNDLE_PARENT", QFile::encodeName(bundles.path()));
        QString error;
        LogCollector::Clear();
        // With no path given and no list in the bundle, loading succeeds and logs nothing.
        QVERIFY(LoadServerList(QString(), error)); // no list in this bundle: nothing to do
        QVERIFY(LogCollector::Lines().isEmpty());
        // A named file that does not exist fails, and the error names it.
        QVERIFY(!LoadServerList(bundles.filePath(QStringLiteral("studio.json")), error));
        QVERIFY(error.contains(QLatin1String("studio.json")));
        const QString resources = BundleResourcesFolder();
        // Creates the bundle's resources folder so a default list can be placed there.
        QVERIFY(QDir().mkpath(resources));
        QFile list(resources + QStringLiteral("servers.json"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(J("{'servers':[{'key':'nightly','name':'Studio Nightly'}]}"));
        list.close();
        // With no path given, the bundle's own list is loaded into the shared catalogue and
        // renames nightly.
        QVERIFY(LoadServerList(QString(), error));
        QCOMPARE(ServerCatalogue::Rows().at(ServerCatalogue::IndexOfKey(QStringLiteral("nightly"))).m_sName,
                 QStringLiteral("Studio Nightly"));
        // Restores the variable exactly as found: unset stays unset, otherwise the old value
        // returns.
        if (previous.isNull())
            qunsetenv("TESSARY_BUNDLE_PARENT");
        else
            qputenv("TESSARY_BUNDLE_PARENT", previous);
    }
};

// Sets the environment before `QApplication` exists, since the platform plugin and time zone are
// read when it starts.
int main(int argc, char** argv)
{
    // Fonts are measured without a display; the local zone sits three hours
    // east of UTC so that a time read in the wrong zone shows.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // In POSIX TZ notation a negative offset lies east of UTC, so "TST-3" is three hours ahead.
    qputenv("TZ", "TST-3");
    // A widget application is needed for the font measurements in `fontFitting`.
    QApplication app(argc, argv);
    TestLauncherLogic test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_launcherlogic.moc"
