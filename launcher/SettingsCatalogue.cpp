/*
 * Builds the fixed option table and label keys in the constructor, then fills the visible list and
 * the quality presets from an XML file. Every lookup goes through m_options, whose Values maps
 * keep codes sorted. m_visible and m_presets start empty, so VisibleOptions, ApplyQuality and
 * InitialValue only give useful answers after LoadFromXmlFile. Preset entries are checked against
 * the option table, so the constructor's table decides which option and value names a file may
 * use.
 */
#include "SettingsCatalogue.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

const QString kLabelPrefix = QStringLiteral("@LAUNCHER_SETTINGS_");

} // namespace

SettingsCatalogue::SettingsCatalogue()
{
    const QString off = QStringLiteral("Off");
    const QString on = QStringLiteral("On");
    const QString low = QStringLiteral("Low");
    const QString medium = QStringLiteral("Medium");
    const QString high = QStringLiteral("High");
    const QString ultra = QStringLiteral("Ultra");
    const QString self = QStringLiteral("Self");
    const QString all = QStringLiteral("All");

    // Each entry gives the option key, the label suffix and its code-to-name map. Values is a
    // QMap, so the order inside the braces does not matter: SMAA's Off at -1 sorts ahead of Low at
    // 0.
    const struct
    {
        const char* key;
        const char* label;
        Values values;
    } options[] = {
        {"WindowAnimations", "WINDOW_ANIMATIONS", {{0, off}, {1, on}}},
        {"HighlightObscured", "HIGHLIGHT_OBSCURED", {{0, off}, {1, on}}},
        {"CameraShake", "CAMERA_SHAKE", {{0, off}, {1, on}}},
        {"PrefabQuality", "PREFAB_QUALITY", {{0, low}, {1, medium}, {2, high}, {3, ultra}}},
        {"Shadow", "SHADOW", {{0, off}, {1, medium}, {2, high}}},
        {"ShadowResolution", "SHADOW_RESOLUTION", {{1, medium}, {2, high}, {3, ultra}}},
        {"ShadowCascades", "SHADOW_CASCADES", {{1, low}, {2, medium}, {4, high}}},
        {"ShadowDistance", "SHADOW_DISTANCE", {{45, low}, {50, medium}, {80, high}, {150, ultra}}},
        {"ShaderQuality", "SHADER_QUALITY", {{300, medium}, {800, ultra}}},
        {"FootStepQuality", "FOOT_STEP_QUALITY", {{0, off}, {1, self}, {2, all}}},
        {"ShowEffects", "SHOW_EFFECTS", {{0, off}, {1, self}, {2, all}}},
        {"SoftParticles", "SOFT_PARTICLES", {{0, off}, {1, on}}},
        {"AnisotropicTextureFiltering", "ANISOTROPIC_TEXTURE_FILTERING", {{0, off}, {2, on}}},
        {"AnimationBlendWeights", "ANIMATION_BLEND_WEIGHTS", {{1, low}, {2, medium}, {4, high}}},
        {"SSAO", "SSAO", {{0, off}, {1, low}, {2, medium}, {3, high}, {4, ultra}}},
        {"Bloom", "BLOOM", {{0, off}, {1, on}}},
        {"SMAA", "SMAA", {{-1, off}, {0, low}, {1, medium}, {2, high}}},
    };
    for (const auto& option : options) {
        const QString key = QString::fromLatin1(option.key);
        m_options.insert(key, option.values);
        m_labels.insert(key, kLabelPrefix + QLatin1String(option.label));
    }
    // These rows have labels but no value table, so HasOption is false for them. VisibleOptions
    // never returns them, and ApplyQuality leaves them as they are.
    m_labels.insert(QStringLiteral("GraphicsAPI"), kLabelPrefix + QStringLiteral("GRAPHICS_API"));
    m_labels.insert(QStringLiteral("DisplayMode"), kLabelPrefix + QStringLiteral("DISPLAY_MODE"));
    m_labels.insert(QStringLiteral("Resolution"), kLabelPrefix + QStringLiteral("RESOLUTION"));
    m_labels.insert(QStringLiteral("Quality"), kLabelPrefix + QStringLiteral("QUALITY"));
    m_labels.insert(QStringLiteral("SkipIntroVideo"), kLabelPrefix + QStringLiteral("SKIP_INTRO_VIDEO"));
}

bool SettingsCatalogue::LoadFromXmlFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;

    const QStringList qualities = QualityNames();
    QXmlStreamReader xml(&file);
    bool inVisible = false;
    bool inPreset = false;
    int preset = Low;
    // Only the two container elements switch state. Inside a preset, every child element is read
    // as an option; inside the visible block, every child name is appended. The preset test comes
    // first. Reading stops at the first XML error, keeping what was stored up to there.
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        const QStringRef name = xml.name();
        if (token == QXmlStreamReader::StartElement) {
            if (name == QLatin1String("GraphicsOptionVisible")) {
                inVisible = true;
            } else if (name == QLatin1String("GraphicsOptionPreset")) {
                inPreset = true;
                const int index =
                    qualities.indexOf(xml.attributes().value(QLatin1String("quality")).toString());
                if (index >= 0)
                    preset = index;
            } else if (inPreset) {
                const QString key = name.toString();
                const QString value = xml.attributes().value(QLatin1String("value")).toString();
                // An unknown option has no value names at all.
                if (ValueNames(key).contains(value))
                    m_presets[preset].insert(key, qMakePair(CodeOf(key, value), value));
            } else if (inVisible) {
                // Names are kept unchecked and in file order; a second load appends to them.
                m_visible.append(name.toString());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == QLatin1String("GraphicsOptionVisible"))
                inVisible = false;
            else if (name == QLatin1String("GraphicsOptionPreset"))
                inPreset = false;
        }
    }
    return !xml.hasError();
}

QStringList SettingsCatalogue::ValueNames(const QString& key) const
{
    // values() runs in ascending code order, so ShadowCascades gives Low, Medium, High.
    return m_options.value(key).values();
}

int SettingsCatalogue::CodeOf(const QString& key, const QString& value, int fallback) const
{
    const Values values = m_options.value(key);
    // Searches by name, so the code is returned, not the position: ShadowCascades "High" gives 4
    // though it is the third item.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.value() == value)
            return it.key();
    }
    return fallback;
}

QStringList SettingsCatalogue::VisibleOptions() const
{
    QStringList shown;
    for (const QString& key : m_visible) {
        if (HasOption(key))
            shown.append(key);
    }
    return shown;
}

SettingsCatalogue::Preset SettingsCatalogue::PresetAt(int quality) const
{
    if (quality < 0 || quality >= QualityCount)
        return Preset();
    return m_presets[quality];
}

QString SettingsCatalogue::QualityName(int quality)
{
    return QualityNames().value(quality);
}

QStringList SettingsCatalogue::QualityNames()
{
    return {QStringLiteral("Low"), QStringLiteral("Normal"), QStringLiteral("High"), QStringLiteral("Ultra"),
            QStringLiteral("Custom")};
}

QString SettingsCatalogue::ItemKey(const QString& rowKey, const QString& value)
{
    // Resolution texts and items that are already translation keys pass through unchanged.
    // Anything else becomes the prefix plus the upper-cased name, so "Medium" gives
    // "@LAUNCHER_SETTINGS_MEDIUM".
    if (rowKey == QLatin1String("Resolution") || rowKey == QLatin1String("Graphics API") ||
        value.startsWith(QLatin1Char('@')))
        return value;
    return kLabelPrefix + value.toUpper();
}

SettingsCatalogue::States SettingsCatalogue::ApplyQuality(int quality, States states) const
{
    // Custom changes no value. It only unlocks catalogue options, so the last preset's values stay
    // and become editable.
    if (quality == Custom) {
        for (auto it = states.begin(); it != states.end(); ++it) {
            if (HasOption(it.key()))
                it->m_bEnabled = true;
        }
        return states;
    }
    if (quality < Low || quality > Ultra)
        return states;
    const Preset& preset = m_presets[quality];
    // Only options in both the states and the preset change. If preset High holds Shadow -> (2,
    // "High"), the Shadow state becomes "High" and disabled. States are never added for options
    // missing from the map.
    for (auto it = states.begin(); it != states.end(); ++it) {
        if (!preset.contains(it.key()))
            continue;
        it->m_sValue = preset.value(it.key()).second;
        it->m_bEnabled = false;
    }
    return states;
}

QString SettingsCatalogue::InitialValue(const QString& option, bool stored, int storedCode, int quality) const
{
    // ShadowCascades with code 4 gives "High"; with code 3 it gives an empty string.
    if (stored)
        return m_options.value(option).value(storedCode);
    if (quality < Low || quality > Ultra)
        return QString();
    return m_presets[quality].value(option).second;
}
