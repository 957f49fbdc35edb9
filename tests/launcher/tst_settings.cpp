// The settings dialog: the option catalogue and its presets without a window,
// then the dialog inside a real launcher window, writing a real preference
// file in a private home.

#include "MessageBoxRecorder.h"
#include "TestUtils.h"

#include "game/UnityPlayerPrefs.h"
#include "launcher/LauncherLogic.h"
#include "launcher/MainDialog.h"
#include "launcher/ServerCatalogue.h"
#include "launcher/Settings.h"
#include "launcher/SettingsCatalogue.h"
#include "launcher/widgets/TessaryComboBox.h"
#include "net/NetworkManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The environment variable wins when set and non-empty; otherwise the folder compiled into the
// test is used.
QString buildFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("TESSARY_BUILD_DIR");
    return fromEnvironment.isEmpty() ? QStringLiteral(TESSARY_TEST_BUILD_DIR) : fromEnvironment;
}

// Each call builds a fresh handle, so a handle made after a save reads what was written to the
// file, and FilePath names the file that init deletes.
UnityPlayerPrefs gamePrefs()
{
    return UnityPlayerPrefs(QStringLiteral("Quillmark GmbH"), QStringLiteral("Tessary Online Client"));
}

// "Key=Value" pairs, sorted, of a preset.
QStringList describe(const SettingsCatalogue::Preset& preset)
{
    QStringList pairs;
    for (auto it = preset.cbegin(); it != preset.cend(); ++it)
        pairs.append(it.key() + QLatin1Char('=') + it->second);
    return pairs;
}

// Sorts a copy and leaves the caller's list untouched.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The order matters: it is compared as is with the catalogue's visible list and with the dialog's
// rows after the five fixed ones.
const QStringList kShippedVisible{QStringLiteral("PrefabQuality"),
                                  QStringLiteral("Shadow"),
                                  QStringLiteral("ShadowResolution"),
                                  QStringLiteral("ShadowCascades"),
                                  QStringLiteral("ShadowDistance"),
                                  QStringLiteral("ShowEffects"),
                                  QStringLiteral("AnimationBlendWeights"),
                                  QStringLiteral("ShaderQuality"),
                                  QStringLiteral("SSAO"),
                                  QStringLiteral("SMAA"),
                                  QStringLiteral("AnisotropicTextureFiltering"),
                                  QStringLiteral("WindowAnimations"),
                                  QStringLiteral("HighlightObscured"),
                                  QStringLiteral("CameraShake"),
                                  QStringLiteral("Bloom")};

// Given to the dialog as its list of resolutions, so the results do not depend on the screen. The
// first entry is the default selection.
const QStringList kResolutions{QStringLiteral("2560 x 1440"), QStringLiteral("1920 x 1080"),
                               QStringLiteral("1280 x 800")};

// The widgets of the dialog's shown page that are squeezed below the room
// their text needs or reach outside the dialog.
QStringList layoutFaults(QDialog* dialog)
{
    QStringList faults;
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->window() != dialog)
            continue;
        if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QLabel*>(widget) &&
            !qobject_cast<QComboBox*>(widget))
            continue;
        const QRect inDialog(widget->mapTo(dialog, QPoint(0, 0)), widget->size());
        if (widget->width() < widget->minimumSizeHint().width() ||
            widget->height() < widget->minimumSizeHint().height() || !dialog->rect().contains(inDialog))
            faults.append(widget->objectName());
    }
    return faults;
}

} // namespace

// The catalogue tests need no window. The dialog tests share a launcher window that OpenDialog
// creates on first use and cleanup destroys, so each test gets a new one.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Window-free.
    void presets_data();
    void presets();
    void customUnlocksWithoutChangingValues();
    void loadFromXml_data();
    void loadFromXml();

    // The dialog.
    void openingWithoutStoredValues();
    void storedCodesSelectValues();
    void qualityComboLocksAndUnlocks();
    void applyWritesCodes();
    void languageFollowsApplyOrCancel_data();
    void languageFollowsApplyOrCancel();
    void repairAndReinstallAsk_data();
    void repairAndReinstallAsk();
    void everyLanguageFits_data();
    void everyLanguageFits();
    void screenshots();

private:
    // Reuses a window the test has already made, so a test can prepare stored values and build the
    // window itself before opening the dialog.
    Settings* OpenDialog();

    // Holds servers.json and the XML written by loadFromXml.
    QTemporaryDir m_files;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<MainDialog> m_window;
};

void TestSettings::initTestCase()
{
    QVERIFY(m_files.isValid());
    // Every address of the window on a closed loopback port.
    QByteArray json = "{\"servers\": [{\"key\": \"live\", \"launcher\": \"http://127.0.0.1:1/launcher/\""
                      ", \"newsbox\": \"http://127.0.0.1:1/newsbox/\""
                      ", \"update\": \"https://127.0.0.1:1/autoupdate/\""
                      ", \"statusfile\": \"http://127.0.0.1:1/status.txt\""
                      ", \"serverstatus\": \"http://127.0.0.1:1/\"}]}";
    const QString list = m_files.filePath(QStringLiteral("servers.json"));
    QVERIFY(TestUtils::WriteFile(list, json));
    QString error;
    QVERIFY2(ServerCatalogue::LoadOverrides(list, error), qPrintable(error));
    // The exit hook does nothing, so nothing the window does can end the test process.
    MainDialog::SetExitFunction([](int) {});
    MainDialog::SetOtherLauncherCheck([] { return false; });
    NetworkManager::SetCdnInfoUrl(QStringLiteral("http://127.0.0.1:1/info/json"));
    NetworkManager::SetCdnDiagnosticsHostName(QStringLiteral("localhost"));
    // The dialog takes its resolution list from this fixed list.
    Settings::SetResolutionSource([] { return kResolutions; });
}

void TestSettings::init()
{
    // Both stores are emptied: the launcher's settings and the game's preference file. Each test
    // therefore opens the dialog without stored values.
    QSettings().clear();
    QFile::remove(gamePrefs().FilePath());
    m_boxes = std::make_unique<MessageBoxRecorder>();
}

void TestSettings::cleanup()
{
    // The window goes before the recorder, so boxes raised while the window closes are still
    // recorded.
    m_window.reset();
    m_boxes.reset();
}

Settings* TestSettings::OpenDialog()
{
    if (!m_window)
        m_window = std::make_unique<MainDialog>(false, QString(), false, false);
    m_window->onSettingsButton();
    return m_window->SettingsDialog();
}

// ---- The catalogue ---------------------------------------------------------

void TestSettings::presets_data()
{
    // The row names come from QualityName, and each row checks one preset.
    QTest::addColumn<int>("quality");
    QTest::addColumn<QStringList>("expected");

    // Option: Low, Normal, High, Ultra. "PixelLightCount" stands in the file
    // but is no option, so it must not reach a preset.
    const QList<QStringList> table{
        {"HighlightObscured", "Off", "On", "On", "On"},
        {"WindowAnimations", "Off", "On", "On", "On"},
        {"CameraShake", "Off", "On", "On", "On"},
        {"PrefabQuality", "Low", "Medium", "High", "Ultra"},
        {"Shadow", "Off", "Medium", "Medium", "High"},
        {"ShadowResolution", "Medium", "Medium", "High", "Ultra"},
        {"ShadowCascades", "Low", "Medium", "High", "High"},
        {"ShadowDistance", "Low", "Medium", "High", "Ultra"},
        {"ShaderQuality", "Medium", "Medium", "Medium", "Ultra"},
        {"FootStepQuality", "Off", "Self", "All", "All"},
        {"ShowEffects", "All", "All", "All", "All"},
        {"SoftParticles", "Off", "On", "On", "On"},
        {"AnisotropicTextureFiltering", "Off", "On", "On", "On"},
        {"AnimationBlendWeights", "Low", "Medium", "High", "High"},
        {"SSAO", "Off", "Off", "Off", "Ultra"},
        {"Bloom", "Off", "Off", "Off", "On"},
        {"SMAA", "Off", "Off", "Off", "High"},
    };
    for (int quality = SettingsCatalogue::Low; quality <= SettingsCatalogue::Ultra; ++quality) {
        QStringList expected;
        for (const QStringList& row : table)
            expected.append(row.at(0) + QLatin1Char('=') + row.at(quality + 1));
        QTest::newRow(qPrintable(SettingsCatalogue::QualityName(quality))) << quality << sorted(expected);
    }
}

void TestSettings::presets()
{
    QFETCH(int, quality);
    QFETCH(QStringList, expected);

    SettingsCatalogue catalogue;
    // The shipped catalogue is loaded from the application's resources.
    QVERIFY(catalogue.LoadFromXmlFile(QStringLiteral(":graphicsoptions.xml")));
    QCOMPARE(catalogue.VisibleOptions(), kShippedVisible);
    // Custom has no preset of its own.
    QVERIFY(catalogue.PresetAt(SettingsCatalogue::Custom).isEmpty());

    const SettingsCatalogue::Preset preset = catalogue.PresetAt(quality);
    QCOMPARE(sorted(describe(preset)), expected);
    // Each entry carries its value's own code, not a position.
    for (auto it = preset.cbegin(); it != preset.cend(); ++it)
        QCOMPARE(it->first, catalogue.CodeOf(it.key(), it->second, -99));

    // Choosing the preset selects and locks every visible option; the
    // combos start unlocked on a value no preset uses for all of them.
    SettingsCatalogue::States states;
    for (const QString& option : kShippedVisible)
        states.insert(option, {catalogue.ValueNames(option).last(), true});
    const SettingsCatalogue::States after = catalogue.ApplyQuality(quality, states);
    // Applying a quality neither adds nor drops options.
    QCOMPARE(after.keys(), states.keys());
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        QCOMPARE(it->m_sValue, preset.value(it.key()).second);
        QVERIFY2(!it->m_bEnabled, qPrintable(it.key()));
    }
}

void TestSettings::customUnlocksWithoutChangingValues()
{
    SettingsCatalogue catalogue;
    QVERIFY(catalogue.LoadFromXmlFile(QStringLiteral(":graphicsoptions.xml")));
    SettingsCatalogue::States states;
    for (const QString& option : kShippedVisible)
        states.insert(option, {catalogue.ValueNames(option).first(), false});
    // A row that is no option (a fixed row) is no business of a preset.
    states.insert(QStringLiteral("Resolution"), {QStringLiteral("1280 x 800"), false});

    const SettingsCatalogue::States after = catalogue.ApplyQuality(SettingsCatalogue::Custom, states);
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        QCOMPARE(it->m_sValue, states.value(it.key()).m_sValue);
        // Custom unlocks every option, leaves Resolution locked, and keeps every value as it was.
        QCOMPARE(it->m_bEnabled, it.key() != QLatin1String("Resolution"));
    }
    // Out of range: nothing changes.
    QCOMPARE(catalogue.ApplyQuality(5, states), states);
    QCOMPARE(catalogue.ApplyQuality(-1, states), states);
}

void TestSettings::loadFromXml_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QStringList>("normal");

    // The comment is ignored. Names are case-sensitive, so "bloom" and "NoSuchOption" are dropped
    // from the visible list and "on" is dropped as a value of Bloom. PixelLightCount is no option
    // and is dropped from the preset. Visible order follows the file: SMAA before Bloom.
    QTest::newRow("unknown names and values dropped")
        << QByteArray("<Options><!-- <Bloom/> --><GraphicsOptionVisible><SMAA/><NoSuchOption/><bloom/>"
                      "<Bloom/></GraphicsOptionVisible>"
                      "<GraphicsOptionPreset quality=\"Normal\"><SMAA value=\"Off\"/>"
                      "<Bloom value=\"on\"/><PixelLightCount value=\"High\"/>"
                      "<Shadow value=\"Medium\"/></GraphicsOptionPreset></Options>")
        << true << QStringList{"SMAA", "Bloom"} << QStringList{"SMAA=Off", "Shadow=Medium"};
    // A preset with a quality nobody knows adds to the one before it.
    QTest::newRow("unknown quality keeps the current preset")
        << QByteArray(
               "<O><GraphicsOptionPreset quality=\"Normal\"><SMAA value=\"High\"/></GraphicsOptionPreset>"
               "<GraphicsOptionPreset quality=\"Epic\"><Bloom value=\"On\"/></GraphicsOptionPreset></O>")
        << true << QStringList() << QStringList{"Bloom=On", "SMAA=High"};
    // The preset element is never closed, so loading fails, yet what was read before the error
    // stays in the catalogue.
    QTest::newRow("malformed")
        << QByteArray("<O><GraphicsOptionVisible><SMAA/></GraphicsOptionVisible><GraphicsOptionPreset "
                      "quality=\"Normal\"><SMAA value=\"Low\"/></O>")
        << false << QStringList{"SMAA"} << QStringList{"SMAA=Low"};
}

void TestSettings::loadFromXml()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, ok);
    QFETCH(QStringList, visible);
    QFETCH(QStringList, normal);

    const QString path = m_files.filePath(QStringLiteral("options.xml"));
    QVERIFY(TestUtils::WriteFile(path, xml));
    SettingsCatalogue catalogue;
    QCOMPARE(catalogue.LoadFromXmlFile(path), ok);
    QCOMPARE(catalogue.VisibleOptions(), visible);
    // describe keeps the preset's own key order, which the expected lists here follow.
    QCOMPARE(describe(catalogue.PresetAt(SettingsCatalogue::Normal)), normal);
    // A file that does not exist fails to load.
    QVERIFY(!SettingsCatalogue().LoadFromXmlFile(m_files.filePath(QStringLiteral("missing.xml"))));
}

// ---- The dialog --------------------------------------------------------------

void TestSettings::openingWithoutStoredValues()
{
    Settings* dialog = OpenDialog();
    QVERIFY(dialog && dialog->isVisible());

    QStringList keys;
    for (const Settings::OptionRow& row : dialog->Rows())
        keys.append(row.m_sKey);
    // Five fixed rows come first, in this order, followed by the visible options in catalogue
    // order.
    QCOMPARE(keys, QStringList({"DisplayMode", "Graphics API", "Resolution", "SkipIntroVideo", "Quality"}) +
                       kShippedVisible);

    // With nothing stored the quality starts at Ultra, so each option shows the Ultra preset's
    // code and is locked. Resolution stays free.
    QCOMPARE(dialog->GetSelectionIndex(QStringLiteral("Quality")), int(SettingsCatalogue::Ultra));
    QCOMPARE(dialog->GetSelectionIndex(QStringLiteral("DisplayMode")), 0);
    QCOMPARE(dialog->GetSelectionValue(QStringLiteral("Resolution")), kResolutions.first());
    QCOMPARE(dialog->GetSelectionIndex(QStringLiteral("SkipIntroVideo")), 0);
    const SettingsCatalogue::Preset ultra = dialog->Catalogue().PresetAt(SettingsCatalogue::Ultra);
    for (const QString& option : kShippedVisible) {
        // GetSelectedValue yields the chosen value's code, which is compared here with the preset
        // pair's first element.
        QCOMPARE(dialog->GetSelectedValue(option), ultra.value(option).first);
        QVERIFY2(!dialog->GetOptionsComboBox(option)->isEnabled(), qPrintable(option));
    }
    QVERIFY(dialog->GetOptionsComboBox(QStringLiteral("Resolution"))->isEnabled());
    // Items show translations, not keys.
    QCOMPARE(dialog->GetSelectionValue(QStringLiteral("Quality")), QStringLiteral("Ultra"));
    QCOMPARE(dialog->GetSelectionValue(QStringLiteral("SkipIntroVideo")), QStringLiteral("No"));
}

void TestSettings::storedCodesSelectValues()
{
    UnityPlayerPrefs prefs = gamePrefs();
    prefs.SetInt(QStringLiteral("Quality"), SettingsCatalogue::Custom);
    prefs.SetInt(QStringLiteral("DisplayMode"), 1);
    // Each stored code is matched back to the value that carries it. A code no value carries, such
    // as 3 for ShadowCascades, falls back to index 0.
    prefs.SetInt(QStringLiteral("SMAA"), -1);
    prefs.SetInt(QStringLiteral("ShadowDistance"), 80);
    prefs.SetInt(QStringLiteral("AnisotropicTextureFiltering"), 2);
    prefs.SetInt(QStringLiteral("ShadowCascades"), 3); // no value has code 3
    // Width and height are stored separately and must combine into the entry "1920 x 1080" of the
    // resolution list.
    prefs.SetInt(QStringLiteral("Screenmanager Resolution Width"), 1920);
    prefs.SetInt(QStringLiteral("Screenmanager Resolution Height"), 1080);
    prefs.SetInt(QStringLiteral("SkipIntroVideo"), 1);
    QVERIFY(prefs.Save());
    // The graphics API comes from the launcher's settings, not from the game's preferences.
    QSettings().setValue(QStringLiteral("graphicsapi"), 2);

    // The window is built only after the preferences are saved, so it reads them; OpenDialog then
    // reuses it.
    m_window = std::make_unique<MainDialog>(false, QString(), false, false);
    Settings* dialog = OpenDialog();
    QCOMPARE(dialog->GetSelectionValue(QStringLiteral("Quality")), QStringLiteral("Custom"));
    QCOMPARE(dialog->GetSelectionIndex(QStringLiteral("DisplayMode")), 1);
    QCOMPARE(dialog->GetSelectionValue(QStringLiteral("SMAA")), QStringLiteral("Off"));
    QCOMPARE(dialog->GetSelectionValue(QStringLiteral("ShadowDistance")), QStringLiteral("High"));
    QCOMPARE(dialog->GetSelectedValue(QStringLiteral("AnisotropicTextureFiltering")), 2);
    QCOMPARE(dialog->GetSelectionIndex(QStringLiteral("ShadowCascades")), 0);
    QCOMPARE(dialog->GetSelectionValue(QStringLiteral("Resolution")), QStringLiteral("1920 x 1080"));
    QCOMPARE(dialog->GetSelectionIndex(QStringLiteral("SkipIntroVideo")), 1);
    QCOMPARE(dialog->GetSelectionValue(QStringLiteral("Graphics API")), QStringLiteral("OpenGL"));
    // A stored Custom quality leaves every option unlocked.
    for (const QString& option : kShippedVisible)
        QVERIFY2(dialog->GetOptionsComboBox(option)->isEnabled(), qPrintable(option));
}

void TestSettings::qualityComboLocksAndUnlocks()
{
    Settings* dialog = OpenDialog();
    const SettingsCatalogue::Preset normal = dialog->Catalogue().PresetAt(SettingsCatalogue::Normal);

    // Choosing Normal sets every visible option to Normal's code and locks it.
    dialog->GetOptionsComboBox(QStringLiteral("Quality"))->setCurrentIndex(SettingsCatalogue::Normal);
    for (const QString& option : kShippedVisible) {
        QCOMPARE(dialog->GetSelectedValue(option), normal.value(option).first);
        QVERIFY(!dialog->GetOptionsComboBox(option)->isEnabled());
    }
    // Switching to Custom keeps Normal's values and only unlocks them.
    dialog->GetOptionsComboBox(QStringLiteral("Quality"))->setCurrentIndex(SettingsCatalogue::Custom);
    for (const QString& option : kShippedVisible) {
        QCOMPARE(dialog->GetSelectedValue(option), normal.value(option).first);
        QVERIFY(dialog->GetOptionsComboBox(option)->isEnabled());
    }
}

void TestSettings::applyWritesCodes()
{
    // A key of the game's own survives the dialog's write.
    UnityPlayerPrefs before = gamePrefs();
    before.SetString(QStringLiteral("PlayerName"), QStringLiteral("Ilse"));
    QVERIFY(before.Save());

    Settings* dialog = OpenDialog();
    // Quality goes to Custom first; otherwise the option combos stay locked to the Ultra preset.
    dialog->SetSelectionIndex(QStringLiteral("Quality"), SettingsCatalogue::Custom);
    dialog->SetSelectionByString(QStringLiteral("SMAA"), QStringLiteral("Off"));
    dialog->SetSelectionByString(QStringLiteral("ShadowDistance"), QStringLiteral("High"));
    dialog->SetSelectionByString(QStringLiteral("AnisotropicTextureFiltering"), QStringLiteral("On"));
    dialog->SetSelectionByString(QStringLiteral("ShaderQuality"), QStringLiteral("Medium"));
    dialog->SetSelectionByString(QStringLiteral("Resolution"), QStringLiteral("1280 x 800"));
    dialog->SetSelectionIndex(QStringLiteral("DisplayMode"), 1);
    dialog->SetSelectionIndex(QStringLiteral("SkipIntroVideo"), 1);
    dialog->SetSelectionIndex(QStringLiteral("Graphics API"), 1);
    dialog->findChild<QCheckBox*>(QStringLiteral("cleanTempCheckBox"))->setChecked(false);
    dialog->findChild<QCheckBox*>(QStringLiteral("alternativeRoutingCheckBox"))->setChecked(true);
    // Apply closes the dialog as accepted and writes both stores.
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("applyButton")), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    UnityPlayerPrefs written = gamePrefs();
    QVERIFY(written.Load());
    // Each key is checked for presence before its value, so a missing key fails with its name.
    // Resolution is written as separate width and height keys, and a fullscreen key is written
    // alongside DisplayMode.
    const QList<QPair<const char*, int>> expected{
        {"SMAA", -1},
        {"ShadowDistance", 80},
        {"AnisotropicTextureFiltering", 2},
        {"ShaderQuality", 300},
        {"Quality", 4},
        {"DisplayMode", 1},
        {"Screenmanager Is Fullscreen mode", 0},
        {"Screenmanager Resolution Width", 1280},
        {"Screenmanager Resolution Height", 800},
        {"SkipIntroVideo", 1},
        // Not shown, so written as 0.
        {"FootStepQuality", 0},
        {"SoftParticles", 0},
        // Untouched under Custom: still the Ultra preset's codes.
        {"ShadowCascades", 4},
        {"SSAO", 4},
    };
    for (const auto& pair : expected) {
        const QString key = QString::fromLatin1(pair.first);
        QVERIFY2(written.KeyExists(key), pair.first);
        QCOMPARE(written.GetInt(key), pair.second);
    }
    QCOMPARE(written.GetString(QStringLiteral("PlayerName")), QStringLiteral("Ilse"));

    // The launcher's own choices land in its settings: the graphics API index, the two check boxes
    // and the language, which is stored as a long code such as EN-US.
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("graphicsapi")).toInt(), 1);
    QCOMPARE(settings.value(QStringLiteral("cleantemponclose")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("alternativerouting")).toBool(), true);
    QCOMPARE(settings.value(QStringLiteral("language")).toString(), QStringLiteral("EN-US"));
}

void TestSettings::languageFollowsApplyOrCancel_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("stored");
    QTest::newRow("apply keeps it") << "applyButton"
                                    << "DE"
                                    << "DE-DE";
    // The window stored its start language; Cancel leaves that alone.
    QTest::newRow("cancel takes it back") << "cancelButton"
                                          << "EN"
                                          << "EN-US";
}

void TestSettings::languageFollowsApplyOrCancel()
{
    QFETCH(QString, button);
    QFETCH(QString, language);
    QFETCH(QString, stored);

    Settings* dialog = OpenDialog();
    // The window starts in English with index 0 in force.
    QCOMPARE(m_window->Language(), QStringLiteral("EN"));
    QCOMPARE(dialog->LanguageInForce(), 0);
    auto* tab = dialog->findChild<QAbstractButton*>(QStringLiteral("generalTab"));
    QCOMPARE(tab->text(), QStringLiteral("General"));

    // The switch applies at once, before Apply, to the window and the dialog.
    dialog->findChild<TessaryComboBox*>(QStringLiteral("languageComboBox"))->setCurrentIndex(1);
    QCOMPARE(m_window->Language(), QStringLiteral("DE"));
    QCOMPARE(tab->text(), QStringLiteral("Allgemein"));
    // Row 2 is Resolution, the third of the fixed rows. The label is re-read on each call because
    // switching the language replaces its text.
    const auto resolutionLabel = [dialog] { return dialog->Rows().at(2).m_pLabel->text(); };
    QCOMPARE(resolutionLabel(), QStringLiteral("Auflösung"));

    QTest::mouseClick(dialog->findChild<QAbstractButton*>(button), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    // Apply keeps the switched language. Cancel restores both the window and the dialog's texts to
    // the language in force when the dialog opened.
    QCOMPARE(m_window->Language(), language);
    QCOMPARE(tab->text(),
             language == QLatin1String("DE") ? QStringLiteral("Allgemein") : QStringLiteral("General"));
    QCOMPARE(resolutionLabel(),
             language == QLatin1String("DE") ? QStringLiteral("Auflösung") : QStringLiteral("Resolution"));
    QCOMPARE(QSettings().value(QStringLiteral("language")).toString(), stored);
    // Later tests rely on an English window.
    m_window->SwitchLanguage(QStringLiteral("EN"));
}

void TestSettings::repairAndReinstallAsk_data()
{
    QTest::addColumn<bool>("idle");
    QTest::addColumn<bool>("gameRunning");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("text");

    // The texts are translation keys. The test compares the shown text with their translation and
    // also requires it to differ from the key, so a missing translation fails.
    const QString busy = QStringLiteral("@LAUNCHER_SETTINGS_CANNOT_DO_THIS_RIGHT_NOW_PLEA");
    const QString running = QStringLiteral("@LAUNCHER_SETTINGS_TESSARY_ONLINE_IS_CURRENTLY_RU");
    const int critical = MessageBoxes::Critical;
    QTest::newRow("repair while busy") << false << false << "repairButton" << critical << busy;
    QTest::newRow("reinstall while busy") << false << false << "reinstallButton" << critical << busy;
    QTest::newRow("repair while the game runs") << true << true << "repairButton" << critical << running;
    QTest::newRow("reinstall while the game runs")
        << true << true << "reinstallButton" << critical << running;
    // Only reinstall asks a question when the launcher is idle and no game runs; the other rows
    // are refusals.
    QTest::newRow("reinstall asks first")
        << true << false << "reinstallButton" << int(MessageBoxes::Question)
        << QStringLiteral("@LAUNCHER_SETTINGS_REINSTALLING_THE_GAME_IS_ONLY_");
}

void TestSettings::repairAndReinstallAsk()
{
    QFETCH(bool, idle);
    QFETCH(bool, gameRunning);
    QFETCH(QString, button);
    QFETCH(int, icon);
    QFETCH(QString, text);

    Settings* dialog = OpenDialog();
    // A stand-in game: a copy of sleep running from inside the game folder.
    QProcess game;
    if (gameRunning) {
        const QDir folder = m_window->Application(MainDialog::GameKey).m_folder;
        QVERIFY(QDir().mkpath(folder.absolutePath()));
        const QString executable = folder.absoluteFilePath(QStringLiteral("game-stand-in"));
        QFile::remove(executable);
        QVERIFY(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), executable));
        game.start(executable, {QStringLiteral("60")});
        QVERIFY(game.waitForStarted());
    }
    // The recorder answers No, so a reinstall question is declined.
    m_boxes->SetAnswer(false);
    // The button state tells the dialog whether the launcher is idle (Play) or busy (Cancel).
    if (idle)
        m_window->SetButtonToPlay();
    else
        m_window->SetButtonToCancel();
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(button), Qt::LeftButton);
    if (gameRunning) {
        // The copied process is killed right after the click, and the test waits for its exit so
        // it does not outlive the test.
        game.kill();
        game.waitForFinished();
    }

    QCOMPARE(m_boxes->Shown().size(), 1);
    const MessageBoxes::Message& box = m_boxes->Shown().first();
    QCOMPARE(int(box.icon), icon);
    QCOMPARE(box.text, QCoreApplication::translate("Settings", text.toUtf8().constData()));
    QVERIFY(box.text != text);
    // The box is parented to the settings dialog, not to the main window.
    QCOMPARE(box.parent, dialog);
    // Refused or declined: the dialog stays and nothing is written.
    QVERIFY(dialog->isVisible());
    // The dialog stays open and no preference file is created, whether the action was refused or
    // declined.
    QVERIFY(!QFile::exists(gamePrefs().FilePath()));
}

void TestSettings::everyLanguageFits_data()
{
    QTest::addColumn<int>("language");
    // One row per language index, named by its short code.
    for (int i = 0; i < LauncherLogic::LanguageCount; ++i)
        QTest::newRow(qPrintable(LauncherLogic::ShortLanguageCode(i))) << i;
}

void TestSettings::everyLanguageFits()
{
    QFETCH(int, language);

    Settings* dialog = OpenDialog();
    // Setting the combo's index switches the whole window, which the comparison confirms.
    dialog->findChild<TessaryComboBox*>(QStringLiteral("languageComboBox"))->setCurrentIndex(language);
    QCOMPARE(m_window->Language(), LauncherLogic::ShortLanguageCode(language));
    for (const char* tab : {"generalTab", "graphicsTab", "networkTab"}) {
        dialog->findChild<QAbstractButton*>(QLatin1String(tab))->click();
        // Events are processed after each tab switch so the new page is laid out before it is
        // measured.
        QCoreApplication::processEvents();
        const QStringList faults = layoutFaults(dialog);
        QVERIFY2(faults.isEmpty(),
                 qPrintable(QLatin1String(tab) + QLatin1String(": ") + faults.join(QLatin1Char(' '))));
    }
    // Closed with reject, so the language change is not stored.
    dialog->reject();
}

void TestSettings::screenshots()
{
    const QString folder = buildFolder() + QStringLiteral("/screenshots");
    QVERIFY(QDir().mkpath(folder));
    Settings* dialog = OpenDialog();
    // High is selected so the graphics page shows preset values.
    dialog->GetOptionsComboBox(QStringLiteral("Quality"))->setCurrentIndex(SettingsCatalogue::High);
    auto* pages = dialog->findChild<QStackedWidget*>(QStringLiteral("pages"));

    const QStringList names{QStringLiteral("general"), QStringLiteral("graphics"), QStringLiteral("network")};
    for (int page = 0; page < names.size(); ++page) {
        // Each tab button must show its own page, in the order general, graphics, network.
        dialog->findChild<QAbstractButton*>(names.at(page) + QStringLiteral("Tab"))->click();
        QCOMPARE(pages->currentIndex(), page);
        QCoreApplication::processEvents();

        const QStringList faults = layoutFaults(dialog);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char(' '))));
        const QImage image = dialog->grab().toImage();
        // Screenshots are written to the build folder as settings-<page>.png.
        QVERIFY(image.save(folder + QStringLiteral("/settings-") + names.at(page) + QStringLiteral(".png")));
        // Dark: the background at the page's lower left corner.
        const QColor corner = image.pixelColor(8, image.height() - 80);
        // Lightness runs from 0 to 255, so under 40 means a dark background at that point.
        QVERIFY2(corner.lightness() < 40, qPrintable(corner.name()));
    }
}

int main(int argc, char** argv)
{
    // A private home for the settings and the preference file, and the build
    // folder as the bundle's place so the translations are found.
    QTemporaryDir home;
    // HOME points at a private folder and the XDG variables are removed, so both the launcher
    // settings and the game's preference file are written below it.
    qputenv("HOME", home.path().toLocal8Bit());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qunsetenv(name);
    qputenv("TESSARY_BUNDLE_PARENT", buildFolder().toLocal8Bit());
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setApplicationName(QStringLiteral("Tessary Online Launcher"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark GmbH"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("com.quillmark"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);

    QApplication app(argc, argv);
    // A fixed English locale keeps the compared texts stable.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
