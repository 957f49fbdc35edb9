#pragma once

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// The game's graphics options as the settings dialog offers them, free of any
// widget: every option with its value names and the integer code the engine
// stores for each, the label keys, which options are shown (read from
// "graphicsoptions.xml") and what each quality preset sets them to.
//
// The codes are not combo indices: a value list is ordered by code, and the
// code of the chosen value, not its position, is what the engine gets.
class SettingsCatalogue
{
public:
    // Code -> value name ("Off", "Medium", ...), in code order.
    using Values = QMap<int, QString>;
    // Option key -> (code, value name).
    using Preset = QMap<QString, QPair<int, QString>>;

    enum Quality
    {
        Low = 0,
        Normal = 1,
        High = 2,
        Ultra = 3,
        Custom = 4,
        QualityCount = 5
    };

    // What one option combo shows: its value name and whether it can be
    // changed.
    struct OptionState
    {
        QString m_sValue;
        bool m_bEnabled = true;
        bool operator==(const OptionState& other) const
        {
            return m_sValue == other.m_sValue && m_bEnabled == other.m_bEnabled;
        }
    };
    using States = QMap<QString, OptionState>;

    SettingsCatalogue();

    // Reads the visible list and the presets. False when the file cannot be
    // opened or is not well-formed XML; what was read before the fault stays.
    bool LoadFromXmlFile(const QString& path);

    // Option key -> its values, in ascending key order. The option key is
    // also the engine preference key its code is stored under.
    const QMap<QString, Values>& Options() const { return m_options; }
    bool HasOption(const QString& key) const { return m_options.contains(key); }
    // The option's value names in code order; empty for an unknown key.
    QStringList ValueNames(const QString& key) const;
    // The code of `value`, or `fallback` when the option has no such value.
    int CodeOf(const QString& key, const QString& value, int fallback = 0) const;

    // The visible options in the file's order, unknown names included.
    const QStringList& Visible() const { return m_visible; }
    // The visible options the catalogue knows, each of which gets a row.
    QStringList VisibleOptions() const;

    // Empty for Custom and for indices out of range.
    Preset PresetAt(int quality) const;
    // "Low", "Normal", "High", "Ultra", "Custom"; empty out of range.
    static QString QualityName(int quality);
    static QStringList QualityNames();

    // The translation key of a row's label; empty when the table has none
    // (the "Graphics API" row shows its key as it is).
    QString LabelKey(const QString& rowKey) const { return m_labels.value(rowKey); }
    // The translation key an item of row `rowKey` is shown with: a value
    // name such as "Medium" becomes "@LAUNCHER_SETTINGS_MEDIUM"; keys and the
    // items of "Resolution" and "Graphics API" stay as they are.
    static QString ItemKey(const QString& rowKey, const QString& value);

    // The combos after quality `quality` was chosen: a preset selects its
    // values and locks those combos, options it does not cover keep their
    // state; Custom unlocks every option; anything else changes nothing.
    States ApplyQuality(int quality, States states) const;

    // The value to select for `option` when the dialog is filled: the stored
    // code's value when the engine has one (empty when no value has that
    // code), else the value of preset `quality` (empty when none).
    QString InitialValue(const QString& option, bool stored, int storedCode, int quality) const;

private:
    QMap<QString, Values> m_options;
    QMap<QString, QString> m_labels;
    QStringList m_visible;
    Preset m_presets[QualityCount];
};
