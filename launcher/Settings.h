#pragma once

#include "launcher/SettingsCatalogue.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class MainDialog;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QSettings;
class QStackedWidget;
class QTableWidget;
class TessaryButton;
class TessaryComboBox;
class UnityPlayerPrefs;
class Version;

// The launcher's settings dialog: General (language, temporary folder, the
// folder links, Repair and Reinstall), Graphics (one labelled combo box per
// row: display mode, graphics interface, resolution, intro video, quality
// preset and the engine's graphics options) and Network (alternative
// routing).
//
// It edits two stores: the game engine's preference store, where the
// graphics choices live as integer codes under the engine's own keys, and
// the launcher's QSettings. Nothing is written before Apply; a language
// change takes effect in the whole launcher at once and Cancel takes it back.
// Which options exist, their codes and the presets are SettingsCatalogue's.
class Settings : public QDialog
{
    Q_OBJECT
public:
    struct OptionRow
    {
        int m_iIndent = 0;      // left margin of the label, pixels
        QString m_sKey;         // row key; for options also the engine key
        QStringList m_lsValues; // item texts before translation
        QLabel* m_pLabel = nullptr;
        TessaryComboBox* m_pCombo = nullptr;
    };

    explicit Settings(QWidget* parent = nullptr);

    // Once: loads the option file, wires the buttons to `window` and creates
    // the rows.
    void Setup(MainDialog* window);
    // Shows the dialog (not modal), on the General page unless the Graphics
    // page was left open.
    void show();
    // Fills the dialog from the two stores. `settings` is read during the
    // call only; `prefs` is kept and written by Apply.
    void InitSettings(QSettings& settings, UnityPlayerPrefs& prefs, const Version& version);

    // The resolutions offered for the main display, largest first.
    static QStringList GetSupportedScreenResolutions();
    static bool IsResolutionAllowed(int width, int height);
    // Tests replace the display's resolutions; nullptr restores them.
    static void SetResolutionSource(std::function<QStringList()> source);

    bool LoadFromXmlFile(const QString& path);
    // Rebuilds the table's widgets, keeping each combo's selection; `fill`
    // selects from the stores afterwards.
    void CreateNewOptionWidgets(bool fill);
    void SetComboBoxesByPrefs();

    // Row operations, by row key.
    int GetSelectionIndex(const QString& key) const;     // 0 without a row
    QString GetSelectionValue(const QString& key) const; // the shown text
    int GetSelectedValue(const QString& key) const;      // the selected value's code; 0 without one
    void SetSelectionIndex(const QString& key, int index);
    void SetSelectionByString(const QString& key, const QString& value);
    void SetComboBoxEditable(const QString& key, bool editable);
    TessaryComboBox* GetOptionsComboBox(const QString& key) const;

    void AdjustButtonSizeToText();

    const SettingsCatalogue& Catalogue() const { return m_catalogue; }
    const QList<OptionRow>& Rows() const { return m_rows; }
    int LanguageInForce() const { return m_iLanguageInForce; }

public slots:
    void accept() override;
    void reject() override;
    void onTabGroupUpdate(int id);
    void onRepair();
    void onReinstall();
    void onLanguageChanged();
    void onQualityChanged();

private:
    void BuildForm();
    void RetranslateForm();
    void RefreshTabButtons();
    void AddRow(int indent, const QString& key, const QStringList& values);
    void ConnectQualityCombo();
    void ConnectLanguageCombo();
    const OptionRow* FindRow(const QString& key) const;
    // False, after telling the player why, while the launcher is busy or the
    // game runs.
    bool MayChangeGame();
    static QString Tr(const QString& key);

    MainDialog* m_pMainDialog = nullptr;
    int m_iLanguageInForce = -1;
    QList<OptionRow> m_rows;
    bool m_bWidgetsCreated = false;
    UnityPlayerPrefs* m_pPrefs = nullptr;
    QSettings* m_pSettings = nullptr;
    bool m_bFillPending = false;
    SettingsCatalogue m_catalogue;

    // The form.
    QLabel* m_pTitle = nullptr;
    QButtonGroup* m_pTabGroup = nullptr;
    TessaryButton* m_pGeneralTab = nullptr;
    TessaryButton* m_pGraphicsTab = nullptr;
    TessaryButton* m_pNetworkTab = nullptr;
    QStackedWidget* m_pPages = nullptr;
    QLabel* m_pLanguageLabel = nullptr;
    TessaryComboBox* m_pLanguageCombo = nullptr;
    QCheckBox* m_pCleanTempCheck = nullptr;
    TessaryButton* m_pGameFolderButton = nullptr;
    TessaryButton* m_pGameLogsButton = nullptr;
    TessaryButton* m_pLauncherLogsButton = nullptr;
    TessaryButton* m_pRepairButton = nullptr;
    TessaryButton* m_pReinstallButton = nullptr;
    QTableWidget* m_pTable = nullptr;
    QCheckBox* m_pAlternativeRoutingCheck = nullptr;
    TessaryButton* m_pApplyButton = nullptr;
    TessaryButton* m_pCancelButton = nullptr;
};
