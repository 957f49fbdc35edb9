// The settings dialog: its form, filling it from the engine's preference
// store and the launcher settings, the quality presets, and Apply/Cancel.

#include "Settings.h"

#include "MainDialog.h"
#include "game/UnityPlayerPrefs.h"
#include "launcher/LauncherLogic.h"
#include "log/QsLog.h"
#include "widgets/LauncherFonts.h"
#include "widgets/TessaryButton.h"
#include "widgets/TessaryComboBox.h"
#include "widgets/TessaryComboBoxProxyStyle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSettings>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Builds a frameless settings dialog with three exclusive tab buttons over a stacked
// General/Graphics/Network page set, and an Apply/Cancel footer. Setup stores the main window,
// loads the option catalogue and lists the graphics rows; InitSettings must follow it, pointing at
// the engine's preference store and the launcher QSettings and filling the widgets through
// onLanguageChanged. The Graphics table's labels and combos are rebuilt on every language change,
// keeping each row's selection by key. Changing the quality combo runs the catalogue's
// ApplyQuality over the current rows and enables or disables them. accept writes the preferences
// and passes launcher settings to the main window; reject switches back to the language in force.
constexpr int kOptionIndent = 16;
constexpr int kComboColumnWidth = 200;
constexpr int kRowHeight = 25;
constexpr int kDialogWidth = 560;

// Row keys. Quality, DisplayMode and SkipIntroVideo are also the preference names; Resolution is
// stored under the width/height keys below, and the graphics API index goes to the main window's
// SaveSettings.
const QString kQuality = QStringLiteral("Quality");
const QString kDisplayMode = QStringLiteral("DisplayMode");
const QString kResolution = QStringLiteral("Resolution");
const QString kSkipIntroVideo = QStringLiteral("SkipIntroVideo");
const QString kGraphicsApi = QStringLiteral("Graphics API");
const QString kWidthKey = QStringLiteral("Screenmanager Resolution Width");
const QString kHeightKey = QStringLiteral("Screenmanager Resolution Height");

const QString kDialogStyle = QStringLiteral(
    "QDialog#Settings { background-color: rgb(19, 19, 19); border: 1px solid rgb(65, 65, 65); }"
    "QFrame#settingsHeader { background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
    " stop:0 rgb(8, 8, 8), stop:1 rgb(19, 19, 19)); border: none;"
    " border-bottom: 1px solid rgba(65, 65, 65, 160); }"
    "QFrame#settingsFooter { background-color: rgb(13, 13, 13); border: none;"
    " border-top: 1px solid rgba(65, 65, 65, 160); }"
    "QLabel { color: rgba(255, 255, 255, 190); background: transparent; }"
    "QLabel#settingsTitle { color: rgb(251, 216, 159); padding-left: 2px; }"
    "QLabel#sectionLabel { color: rgba(251, 216, 159, 200); }"
    "QPushButton { color: rgba(255, 255, 255, 200); background-color: rgb(28, 28, 28);"
    " border: 1px solid rgb(65, 65, 65); padding: 5px 14px; }"
    "QPushButton:hover { color: white; background-color: rgb(40, 40, 40); border-color: rgb(90, 90, 90); }"
    "QPushButton:pressed { background-color: rgb(14, 14, 14); }"
    "QPushButton#generalTab, QPushButton#graphicsTab, QPushButton#networkTab {"
    " color: rgba(255, 255, 255, 130); background: transparent; border: none;"
    " border-bottom: 2px solid transparent; padding: 6px 16px; }"
    "QPushButton#generalTab:hover, QPushButton#graphicsTab:hover, QPushButton#networkTab:hover {"
    " color: white; }"
    "QPushButton#generalTab:checked, QPushButton#graphicsTab:checked, QPushButton#networkTab:checked {"
    " color: rgb(251, 216, 159); border-bottom: 2px solid rgb(221, 15, 15); }"
    "QPushButton#applyButton { color: rgba(251, 216, 159, 255); background-color: rgb(174, 14, 14);"
    " border: 1px solid rgb(120, 10, 10); }"
    "QPushButton#applyButton:hover { color: white; background-color: rgb(221, 15, 15); }"
    "QPushButton#applyButton:pressed { background-color: rgb(138, 11, 11); }"
    "QComboBox { color: rgba(255, 255, 255, 200); background-color: rgb(28, 28, 28);"
    " border: 1px solid rgb(65, 65, 65); padding: 1px 8px; }"
    "QComboBox::drop-down { border: none; width: 22px; }"
    "QComboBox::down-arrow { image: url(:icon_dropdown.png); }"
    "QComboBox::down-arrow:disabled { image: url(:icon_dropdown_gray.png); }"
    "QComboBox QAbstractItemView { color: white; background-color: rgb(28, 28, 28);"
    " selection-background-color: rgb(174, 14, 14); border: 1px solid rgb(65, 65, 65); outline: none; }"
    "QCheckBox { color: rgba(255, 255, 255, 190); spacing: 10px; background: transparent; }"
    "QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid rgb(90, 90, 90);"
    " background-color: rgb(28, 28, 28); }"
    "QCheckBox::indicator:hover { border-color: rgb(150, 150, 150); }"
    "QCheckBox::indicator:checked { background-color: qradialgradient(cx:0.5, cy:0.5, radius:0.5,"
    " fx:0.5, fy:0.5, stop:0 rgb(221, 15, 15), stop:0.55 rgb(221, 15, 15), stop:0.6 rgb(28, 28, 28));"
    " border-color: rgb(174, 14, 14); }"
    "QTableWidget { background: transparent; border: none; gridline-color: transparent; }"
    "QTableWidget::item { background: transparent; border: none; }"
    "QTableWidget::item:selected { background: transparent; }"
    "QStackedWidget, QWidget#generalPage, QWidget#graphicsPage, QWidget#networkPage {"
    " background: transparent; }"
    "QFrame#separator { background-color: rgba(65, 65, 65, 160); border: none; }");

// %1 is the row's indent: 0 for the fixed rows and kOptionIndent for catalogue options, so those
// appear nested under Quality.
const QString kRowLabelStyle =
    QStringLiteral("QLabel {margin-left: %1px;margin-top: 6px;margin-right: 20px;}");
// Greys out combos that onQualityChanged has disabled.
const QString kRowComboStyle =
    QStringLiteral("QComboBox:!enabled {color:rgb(70,70,70);border: 1px solid rgb(49,49,49);}");

// Function-local static, so one resolution source is shared by every Settings instance; an empty
// function means no override.
std::function<QStringList()>& resolutionSource()
{
    static std::function<QStringList()> source;
    return source;
}

QStringList offeredResolutions()
{
    // Used both to build the Resolution row and as the fallback selection when the preferences
    // hold no width and height.
    return resolutionSource() ? resolutionSource()() : Settings::GetSupportedScreenResolutions();
}

// No focus so tabs and buttons draw no focus frame; the object name is what the style sheet's
// #generalTab, #applyButton and similar rules select on.
TessaryButton* makeButton(QWidget* parent, const QString& name)
{
    auto* button = new TessaryButton(parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Its look comes from the QFrame#separator rule; only the 1 px height is set here.
QFrame* makeSeparator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("separator"));
    line->setFixedHeight(1);
    return line;
}

} // namespace

// The graphics rows are not built here; they wait for Setup and InitSettings.
Settings::Settings(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Settings"));
    BuildForm();
}

// Takes effect only when rows are built or filled again, since Setup copies the list into the
// Resolution row.
void Settings::SetResolutionSource(std::function<QStringList()> source)
{
    resolutionSource() = std::move(source);
}

// Keys are @-prefixed ids looked up in the "Settings" context; with no translation installed, Qt
// returns the key text itself.
QString Settings::Tr(const QString& key)
{
    return QCoreApplication::translate("Settings", key.toUtf8().constData());
}

void Settings::BuildForm()
{
    setStyleSheet(kDialogStyle);
    // Lets the QDialog#Settings background and border rule paint the dialog.
    setAttribute(Qt::WA_StyledBackground);
    const LauncherFonts fonts = LauncherFonts::Registered();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    // The dialog takes its layout's size hint and cannot be resized; the pages and bars fix only
    // the width.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // Header: title and the three tab buttons.
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("settingsHeader"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 10, 20, 0);
    headerLayout->setSpacing(0);
    m_pTitle = new QLabel(header);
    m_pTitle->setObjectName(QStringLiteral("settingsTitle"));
    m_pTitle->setFont(fonts.headline);
    headerLayout->addWidget(m_pTitle, 0, Qt::AlignVCenter);
    headerLayout->addStretch(1);
    // Ids 0, 1, 2 are given in the same order the pages are added below, so a tab id doubles as a
    // page index in onTabGroupUpdate and RefreshTabButtons.
    m_pTabGroup = new QButtonGroup(this);
    m_pTabGroup->setExclusive(true);
    m_pGeneralTab = makeButton(header, QStringLiteral("generalTab"));
    m_pGraphicsTab = makeButton(header, QStringLiteral("graphicsTab"));
    m_pNetworkTab = makeButton(header, QStringLiteral("networkTab"));
    int id = 0;
    for (TessaryButton* tab : {m_pGeneralTab, m_pGraphicsTab, m_pNetworkTab}) {
        tab->setCheckable(true);
        tab->setFont(fonts.smallHeadline);
        m_pTabGroup->addButton(tab, id++);
        headerLayout->addWidget(tab, 0, Qt::AlignBottom);
    }
    m_pGeneralTab->setChecked(true);
    header->setFixedWidth(kDialogWidth);
    outer->addWidget(header);

    m_pPages = new QStackedWidget(this);
    m_pPages->setObjectName(QStringLiteral("pages"));
    outer->addWidget(m_pPages);

    // General.
    auto* general = new QWidget(m_pPages);
    general->setObjectName(QStringLiteral("generalPage"));
    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->setContentsMargins(24, 20, 24, 20);
    generalLayout->setSpacing(12);
    auto* languageRow = new QHBoxLayout();
    m_pLanguageLabel = new QLabel(general);
    m_pLanguageLabel->setFont(fonts.normalText);
    m_pLanguageCombo = new TessaryComboBox(general);
    m_pLanguageCombo->setObjectName(QStringLiteral("languageComboBox"));
    m_pLanguageCombo->setFont(fonts.normalText);
    m_pLanguageCombo->setFixedWidth(kComboColumnWidth);
    // A styled delegate so the popup items follow the QComboBox QAbstractItemView style rule.
    m_pLanguageCombo->setItemDelegate(new QStyledItemDelegate(m_pLanguageCombo));
    // QWidget::setStyle takes no ownership, so the proxy style is parented to the combo to be
    // deleted with it.
    auto* languageStyle = new TessaryComboBoxProxyStyle();
    languageStyle->setParent(m_pLanguageCombo);
    m_pLanguageCombo->setStyle(languageStyle);
    languageRow->addWidget(m_pLanguageLabel);
    languageRow->addStretch(1);
    languageRow->addWidget(m_pLanguageCombo);
    generalLayout->addLayout(languageRow);
    m_pCleanTempCheck = new QCheckBox(general);
    m_pCleanTempCheck->setObjectName(QStringLiteral("cleanTempCheckBox"));
    m_pCleanTempCheck->setFont(fonts.normalText);
    m_pCleanTempCheck->setFocusPolicy(Qt::NoFocus);
    generalLayout->addWidget(m_pCleanTempCheck);
    generalLayout->addWidget(makeSeparator(general));
    m_pGameFolderButton = makeButton(general, QStringLiteral("gameFolderButton"));
    m_pGameLogsButton = makeButton(general, QStringLiteral("gameLogsButton"));
    m_pLauncherLogsButton = makeButton(general, QStringLiteral("launcherLogsButton"));
    auto* folderRow = new QHBoxLayout();
    folderRow->setSpacing(8);
    for (TessaryButton* button : {m_pGameFolderButton, m_pGameLogsButton, m_pLauncherLogsButton}) {
        button->setFont(fonts.normalText);
        folderRow->addWidget(button);
    }
    folderRow->addStretch(1);
    generalLayout->addLayout(folderRow);
    generalLayout->addWidget(makeSeparator(general));
    m_pRepairButton = makeButton(general, QStringLiteral("repairButton"));
    m_pReinstallButton = makeButton(general, QStringLiteral("reinstallButton"));
    auto* repairRow = new QHBoxLayout();
    repairRow->setSpacing(8);
    for (TessaryButton* button : {m_pRepairButton, m_pReinstallButton}) {
        button->setFont(fonts.normalText);
        repairRow->addWidget(button);
    }
    repairRow->addStretch(1);
    generalLayout->addLayout(repairRow);
    generalLayout->addStretch(1);
    m_pPages->addWidget(general);

    // Graphics.
    auto* graphics = new QWidget(m_pPages);
    graphics->setObjectName(QStringLiteral("graphicsPage"));
    auto* graphicsLayout = new QVBoxLayout(graphics);
    graphicsLayout->setContentsMargins(24, 14, 24, 14);
    // Display-only table: no headers, grid, selection, editing or scroll bars; its rows and size
    // are set in CreateNewOptionWidgets.
    m_pTable = new QTableWidget(graphics);
    m_pTable->setObjectName(QStringLiteral("optionsTable"));
    m_pTable->setColumnCount(2);
    m_pTable->horizontalHeader()->hide();
    m_pTable->verticalHeader()->hide();
    m_pTable->setShowGrid(false);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setFocusPolicy(Qt::NoFocus);
    m_pTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_pTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A fixed 25 px row height, which the table's fixed height in CreateNewOptionWidgets assumes.
    m_pTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pTable->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_pTable->setFrameShape(QFrame::NoFrame);
    graphicsLayout->addWidget(m_pTable, 0, Qt::AlignHCenter | Qt::AlignTop);
    graphicsLayout->addStretch(1);
    m_pPages->addWidget(graphics);

    // Network.
    auto* network = new QWidget(m_pPages);
    network->setObjectName(QStringLiteral("networkPage"));
    auto* networkLayout = new QVBoxLayout(network);
    networkLayout->setContentsMargins(24, 20, 24, 20);
    m_pAlternativeRoutingCheck = new QCheckBox(network);
    m_pAlternativeRoutingCheck->setObjectName(QStringLiteral("alternativeRoutingCheckBox"));
    m_pAlternativeRoutingCheck->setFont(fonts.normalText);
    m_pAlternativeRoutingCheck->setFocusPolicy(Qt::NoFocus);
    networkLayout->addWidget(m_pAlternativeRoutingCheck);
    networkLayout->addStretch(1);
    m_pPages->addWidget(network);

    // Footer: Apply and Cancel.
    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("settingsFooter"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(20, 12, 20, 12);
    footerLayout->setSpacing(10);
    footerLayout->addStretch(1);
    m_pCancelButton = makeButton(footer, QStringLiteral("cancelButton"));
    m_pApplyButton = makeButton(footer, QStringLiteral("applyButton"));
    for (TessaryButton* button : {m_pCancelButton, m_pApplyButton}) {
        button->setFont(fonts.normalText);
        footerLayout->addWidget(button);
    }
    outer->addWidget(footer);

    // accept and reject are overridden below, so Apply writes the settings back and Cancel
    // restores the language.
    connect(m_pApplyButton, &QPushButton::clicked, this, &Settings::accept);
    connect(m_pCancelButton, &QPushButton::clicked, this, &Settings::reject);

    // The pages share one size: the tallest decides, the width is fixed.
    m_pPages->setFixedWidth(kDialogWidth);
    footer->setFixedWidth(kDialogWidth);
    // The buttons are created without text; this sets all texts and then sizes the buttons to
    // them.
    RetranslateForm();
}

void Settings::RetranslateForm()
{
    m_pTitle->setText(Tr(QStringLiteral("@LAUNCHER_SETTINGS_SETTINGS")).toUpper());
    m_pGeneralTab->setText(Tr(QStringLiteral("@LAUNCHER_SETTINGS_GENERAL")));
    m_pGraphicsTab->setText(Tr(QStringLiteral("@LAUNCHER_SETTINGS_GRAPHICS")));
    m_pNetworkTab->setText(Tr(QStringLiteral("@LAUNCHER_SETTINGS_NETWORK")));
    m_pLanguageLabel->setText(Tr(QStringLiteral("@LAUNCHER_SETTINGS_LANGUAGE")));
    m_pCleanTempCheck->setText(Tr(QStringLiteral("@LAUNCHER_SETTINGS_CLEAN_TEMP_FOLDER_ON_CLOSE")));
    m_pGameFolderButton->setText(Tr(QStringLiteral("@LAUNCHER_SETTINGS_OPEN_GAME_FOLDER")));
    m_pGameLogsButton->setText(Tr(QStringLiteral("@LAUNCHER_SETTINGS_OPEN_GAME_LOGS_FOLDER")));
    m_pLauncherLogsButton->setText(Tr(QStringLiteral("@LAUNCHER_SETTINGS_OPEN_LAUNCHER_LOGS_FOLDER")));
    m_pRepairButton->setText(Tr(QStringLiteral("@LAUNCHER_SETTINGS_REPAIR")));
    m_pReinstallButton->setText(Tr(QStringLiteral("@LAUNCHER_SETTINGS_REINSTALL")));
    m_pAlternativeRoutingCheck->setText(Tr(QStringLiteral("@LAUNCHER_SETTINGS_ALTERNATIVE_ROUTING")));
    m_pApplyButton->setText(Tr(QStringLiteral("@LAUNCHER_SETTINGS_APPLY")));
    m_pCancelButton->setText(Tr(QStringLiteral("@LAUNCHER_SETTINGS_CANCEL")));
    // Widths depend on the translated texts, so they are recomputed after each retranslation.
    AdjustButtonSizeToText();
}

void Settings::AdjustButtonSizeToText()
{
    for (TessaryButton* button :
         {m_pGeneralTab, m_pGraphicsTab, m_pNetworkTab, m_pGameFolderButton, m_pGameLogsButton,
          m_pLauncherLogsButton, m_pRepairButton, m_pReinstallButton, m_pApplyButton, m_pCancelButton}) {
        // Example: a 62 px text gives 96 px; an Apply text of 40 px gives 74, raised to 96.
        const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
        // Room for the style's padding on both sides; Apply and Cancel are
        // at least as wide as each other looks right.
        int width = textWidth + 34;
        if (button == m_pApplyButton || button == m_pCancelButton)
            width = qMax(width, 96);
        button->setFixedWidth(width);
    }
}

void Settings::RefreshTabButtons()
{
    // A page index with no matching tab (such as -1) yields no button and changes nothing.
    if (QAbstractButton* tab = m_pTabGroup->button(m_pPages->currentIndex()))
        tab->setChecked(true);
}

// Records only key, values and indent; the label and combo pointers stay unset until
// CreateNewOptionWidgets.
void Settings::AddRow(int indent, const QString& key, const QStringList& values)
{
    OptionRow row;
    row.m_iIndent = indent;
    row.m_sKey = key;
    row.m_lsValues = values;
    m_rows.append(row);
}

// A null window is allowed: the folder buttons stay unconnected, the DisplayMode row is kept and
// the language starts at index 0.
void Settings::Setup(MainDialog* window)
{
    m_pMainDialog = window;
    LoadFromXmlFile(QStringLiteral(":graphicsoptions.xml"));

    connect(m_pTabGroup, &QButtonGroup::idClicked, this, &Settings::onTabGroupUpdate);
    connect(m_pRepairButton, &QPushButton::clicked, this, &Settings::onRepair);
    connect(m_pReinstallButton, &QPushButton::clicked, this, &Settings::onReinstall);
    if (window) {
        connect(m_pGameFolderButton, &QPushButton::clicked, window, &MainDialog::onMenuItemOpenGameFolder);
        connect(m_pGameLogsButton, &QPushButton::clicked, window, &MainDialog::onMenuItemGameLogsFolder);
        connect(m_pLauncherLogsButton, &QPushButton::clicked, window,
                &MainDialog::onMenuItemLauncherLogsFolder);
    }

    // Row order is table order. Value positions matter: DisplayMode 0 is fullscreen,
    // SkipIntroVideo 0 is No, and Quality positions are compared with the catalogue's Ultra and
    // Custom.
    m_rows.clear();
    if (!window || !window->IsOnSteamDeck())
        AddRow(
            0, kDisplayMode,
            {QStringLiteral("@LAUNCHER_SETTINGS_FULLSCREEN"), QStringLiteral("@LAUNCHER_SETTINGS_WINDOWED")});
    AddRow(0, kGraphicsApi, {QStringLiteral("Auto"), QStringLiteral("Metal"), QStringLiteral("OpenGL")});
    // The list is copied now; a later SetResolutionSource changes this row only on another Setup.
    AddRow(0, kResolution, offeredResolutions());
    AddRow(0, kSkipIntroVideo,
           {QStringLiteral("@LAUNCHER_SETTINGS_NO"), QStringLiteral("@LAUNCHER_SETTINGS_YES")});
    AddRow(0, kQuality, SettingsCatalogue::QualityNames());
    for (const QString& option : m_catalogue.VisibleOptions())
        AddRow(kOptionIndent, option, m_catalogue.ValueNames(option));

    m_pTable->setColumnWidth(1, kComboColumnWidth);

    // The language list is there before the first fill, so that a fill
    // always has an entry to start from.
    m_pLanguageCombo->addItems(MainDialog::GetNativeLanguageNames());
    // A negative index from the lookup is clamped to the first language.
    const int current = window ? LauncherLogic::IndexOfShortLanguage(window->Language()) : 0;
    m_pLanguageCombo->setCurrentIndex(qMax(0, current));
}

bool Settings::LoadFromXmlFile(const QString& path)
{
    return m_catalogue.LoadFromXmlFile(path);
}

// The tab state is synced after showing; a dialog last left on Network (index 2) reopens on
// General.
void Settings::show()
{
    QDialog::show();
    RefreshTabButtons();
    // The Network page is not where an opening starts.
    if (m_pPages->currentIndex() == 2) {
        m_pPages->setCurrentIndex(0);
        m_pGeneralTab->setChecked(true);
    }
}

void Settings::onTabGroupUpdate(int id)
{
    // Ids outside the page range are ignored.
    if (id < 0 || id >= m_pPages->count())
        return;
    m_pPages->setCurrentIndex(id);
    RefreshTabButtons();
}

// The preference store is kept for accept; the QSettings is read only during this call. The first
// call builds the widgets and fills them, and onLanguageChanged then rebuilds and fills them again
// in the current language.
void Settings::InitSettings(QSettings& settings, UnityPlayerPrefs& prefs, const Version& version)
{
    Q_UNUSED(version)
    m_pPrefs = &prefs;
    m_pSettings = &settings;
    if (!m_bWidgetsCreated) {
        CreateNewOptionWidgets(true);
        m_bWidgetsCreated = true;
    }
    // Disconnect-then-connect keeps exactly one connection however often this runs.
    ConnectQualityCombo();
    // Makes onLanguageChanged fill from the stores instead of switching the main window's
    // language. If the language combo has no valid index, onLanguageChanged returns early and the
    // flag stays set for the next call.
    m_bFillPending = true;
    onLanguageChanged();
    // The settings object belongs to the caller and lives only as long as
    // the call.
    m_pSettings = nullptr;
}

void Settings::ConnectQualityCombo()
{
    // Null before the widgets exist or when there is no Quality row; then nothing is connected.
    if (TessaryComboBox* quality = GetOptionsComboBox(kQuality)) {
        disconnect(quality, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                   &Settings::onQualityChanged);
        connect(quality, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &Settings::onQualityChanged);
    }
}

void Settings::ConnectLanguageCombo()
{
    disconnect(m_pLanguageCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &Settings::onLanguageChanged);
    connect(m_pLanguageCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Settings::onLanguageChanged);
}

// Rebuilds every row's label and combo; with fill set, selections then come from the stores,
// otherwise each row keeps the index its old combo had.
void Settings::CreateNewOptionWidgets(bool fill)
{
    // Read before setRowCount(0) deletes the old combos. Example: Quality at index 2 comes back at
    // index 2 after a retranslation.
    QMap<QString, int> remembered;
    for (const OptionRow& row : qAsConst(m_rows)) {
        if (row.m_pCombo)
            remembered.insert(row.m_sKey, row.m_pCombo->currentIndex());
    }

    // Removing the rows drops the old labels and combos.
    m_pTable->setRowCount(0);
    m_pTable->setRowCount(m_rows.size());
    // The main window's font when a window is set, else the registered launcher fonts.
    const QFont font =
        m_pMainDialog ? m_pMainDialog->Fonts().normalText : LauncherFonts::Registered().normalText;
    int labelColumn = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        OptionRow& row = m_rows[i];
        auto* label = new QLabel(m_pTable);
        label->setObjectName(row.m_sKey);
        label->setMinimumWidth(50);
        label->setMaximumWidth(300);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setFont(font);
        const QString labelKey = m_catalogue.LabelKey(row.m_sKey);
        // A key with no catalogue label key is shown as the key itself.
        label->setText(labelKey.isEmpty() ? row.m_sKey : Tr(labelKey));
        label->setStyleSheet(kRowLabelStyle.arg(row.m_iIndent));

        auto* combo = new TessaryComboBox(m_pTable);
        combo->setObjectName(row.m_sKey);
        combo->setMinimumWidth(50);
        combo->setMaximumWidth(300);
        // 3 px shorter than the 25 px row so the combo fits inside it.
        combo->setFixedHeight(kRowHeight - 3);
        combo->setFont(font);
        combo->setStyleSheet(kRowComboStyle);
        combo->setItemDelegate(new QStyledItemDelegate(combo));
        auto* comboStyle = new TessaryComboBoxProxyStyle();
        comboStyle->setParent(combo);
        combo->setStyle(comboStyle);
        // The shown text is translated while the item data keeps the raw value;
        // SetSelectionByString and onQualityChanged work on the data, GetSelectionValue on the
        // text.
        for (const QString& value : qAsConst(row.m_lsValues))
            combo->addItem(Tr(SettingsCatalogue::ItemKey(row.m_sKey, value)), value);
        if (remembered.contains(row.m_sKey))
            combo->setCurrentIndex(remembered.value(row.m_sKey));

        row.m_pLabel = label;
        row.m_pCombo = combo;
        m_pTable->setCellWidget(i, 0, label);
        m_pTable->setCellWidget(i, 1, combo);
        combo->SetTable(m_pTable, i, 1);
        // The label column is the widest label hint, each capped at 300. Example: hints 120, 340
        // and 180 give 300.
        labelColumn = qMax(labelColumn, qMin(300, label->sizeHint().width()));
    }
    m_pTable->setColumnWidth(0, labelColumn);
    m_pTable->setColumnWidth(1, kComboColumnWidth);
    // Without scroll bars the table must be exactly its content size. Example: 9 rows at 25 px
    // give 225 px height and a width of the label column plus 200.
    m_pTable->setFixedSize(labelColumn + kComboColumnWidth, m_rows.size() * kRowHeight);

    // The Quality combo is new, so its connection is made again.
    ConnectQualityCombo();
    if (fill)
        SetComboBoxesByPrefs();
    // Runs after the fill so the quality preset's values and enabled states reach the new combos.
    onQualityChanged();
}

void Settings::SetComboBoxesByPrefs()
{
    // Nothing is filled before InitSettings has supplied a store.
    if (!m_pPrefs)
        return;
    UnityPlayerPrefs& prefs = *m_pPrefs;

    // Quality is read first because each option's initial value depends on it; a missing key means
    // Ultra.
    const int quality = prefs.KeyExists(kQuality) ? prefs.GetInt(kQuality) : int(SettingsCatalogue::Ultra);
    SetSelectionIndex(kQuality, quality);
    SetSelectionIndex(kDisplayMode, prefs.KeyExists(kDisplayMode) ? prefs.GetInt(kDisplayMode) : 0);

    const auto& options = m_catalogue.Options();
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        const bool stored = prefs.KeyExists(it.key());
        // The catalogue gets whether the key is stored, its value (0 when absent) and the quality;
        // an empty result leaves that combo unchanged.
        const QString value =
            m_catalogue.InitialValue(it.key(), stored, stored ? prefs.GetInt(it.key()) : 0, quality);
        if (!value.isEmpty())
            SetSelectionByString(it.key(), value);
    }

    QString resolution;
    // Built in the same "W x H" form as the list entries. Example: 2560 and 1440 give "2560 x
    // 1440".
    if (prefs.KeyExists(kWidthKey) && prefs.KeyExists(kHeightKey))
        resolution = QStringLiteral("%1 x %2").arg(prefs.GetInt(kWidthKey)).arg(prefs.GetInt(kHeightKey));
    else
        resolution = offeredResolutions().value(0);
    const OptionRow* resolutionRow = FindRow(kResolution);
    // A resolution not in the list (indexOf -1) selects the first entry.
    SetSelectionIndex(kResolution,
                      resolutionRow ? qMax(0, resolutionRow->m_lsValues.indexOf(resolution)) : 0);

    SetSelectionIndex(kSkipIntroVideo, prefs.KeyExists(kSkipIntroVideo) ? prefs.GetInt(kSkipIntroVideo) : 0);

    const QSettings* settings = m_pSettings;
    // Index from the launcher setting "graphicsapi", 0 (the first entry, Auto) when absent or
    // without settings.
    SetSelectionIndex(kGraphicsApi, settings ? settings->value(QStringLiteral("graphicsapi"), 0).toInt() : 0);

    // The language in force: the stored one, else the window's.
    int language =
        settings ? LauncherLogic::IndexOfLongLanguage(settings->value(QStringLiteral("language")).toString())
                 : -1;
    if (language < 0 && m_pMainDialog)
        language = LauncherLogic::IndexOfShortLanguage(m_pMainDialog->Language());
    // Disconnected while the list is rebuilt so clear, addItems and setCurrentIndex do not
    // re-enter onLanguageChanged, which is the caller during a fill.
    disconnect(m_pLanguageCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &Settings::onLanguageChanged);
    m_pLanguageCombo->clear();
    m_pLanguageCombo->addItems(MainDialog::GetNativeLanguageNames());
    m_pLanguageCombo->setCurrentIndex(qMax(0, language));
    // The language reject returns to if Cancel follows a live language switch.
    m_iLanguageInForce = m_pLanguageCombo->currentIndex();
    ConnectLanguageCombo();

    // Without settings, cleaning the temp folder defaults to on and alternative routing to off.
    m_pCleanTempCheck->setChecked(
        settings ? settings->value(QStringLiteral("cleantemponclose"), true).toBool() : true);
    m_pAlternativeRoutingCheck->setChecked(
        settings ? settings->value(QStringLiteral("alternativerouting"), false).toBool() : false);
}

void Settings::onQualityChanged()
{
    // -1 when there is no Quality row, which the range check below turns into a no-op.
    const int quality = GetOptionsComboBox(kQuality) ? GetOptionsComboBox(kQuality)->currentIndex() : -1;
    if (quality < 0 || quality > SettingsCatalogue::Custom)
        return;

    // Each catalogue option that has a combo contributes its raw value and enabled state.
    SettingsCatalogue::States states;
    for (const OptionRow& row : qAsConst(m_rows)) {
        if (!m_catalogue.HasOption(row.m_sKey) || !row.m_pCombo)
            continue;
        SettingsCatalogue::OptionState state;
        state.m_sValue = row.m_pCombo->currentData().toString();
        state.m_bEnabled = row.m_pCombo->isEnabled();
        states.insert(row.m_sKey, state);
    }
    // Results apply by item data, so a value the combo lacks leaves its selection unchanged;
    // option combos are not connected, so this causes no further calls.
    const SettingsCatalogue::States result = m_catalogue.ApplyQuality(quality, states);
    for (auto it = result.cbegin(); it != result.cend(); ++it) {
        SetSelectionByString(it.key(), it->m_sValue);
        SetComboBoxEditable(it.key(), it->m_bEnabled);
    }
}

// Called from the language combo, from InitSettings for a fill and from reject. Outside a fill the
// main window switches language and reloads its web view first; the form is then retranslated and
// the rows rebuilt.
void Settings::onLanguageChanged()
{
    int index = m_pLanguageCombo->currentIndex();
    if (index < 0 || index >= LauncherLogic::LanguageCount)
        return;
    if (!m_bFillPending && m_pMainDialog) {
        m_pMainDialog->SwitchLanguage(LauncherLogic::ShortLanguageCode(index));
        m_pMainDialog->UpdateWebView();
    }
    RefreshTabButtons();
    RetranslateForm();
    // Captured before the flag is cleared so the rebuild fills from the stores exactly once.
    const bool fill = m_bFillPending;
    CreateNewOptionWidgets(fill);
    m_bFillPending = false;
    AdjustButtonSizeToText();
    // A fill selects the language in force itself.
    if (fill)
        index = m_pLanguageCombo->currentIndex();
    // A fill has rebuilt the language list, so the index is set again without re-entering this
    // method.
    disconnect(m_pLanguageCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &Settings::onLanguageChanged);
    m_pLanguageCombo->setCurrentIndex(index);
    ConnectLanguageCombo();
}

// Preferences are written only when InitSettings has supplied a store.
void Settings::accept()
{
    if (m_pPrefs) {
        UnityPlayerPrefs& prefs = *m_pPrefs;
        // Without a DisplayMode row, as on Steam Deck, mode 0 is written, giving a fullscreen flag
        // of 1.
        int displayMode = FindRow(kDisplayMode) ? GetSelectionIndex(kDisplayMode) : 0;
        if (displayMode < 0 || displayMode > 1)
            displayMode = 0;
        prefs.SetInt(kDisplayMode, displayMode);
        prefs.SetInt(QStringLiteral("Screenmanager Is Fullscreen mode"), displayMode == 0 ? 1 : 0);

        if (!m_pMainDialog || !m_pMainDialog->IsOnSteamDeck()) {
            // Reads the shown text. Example: "1920 x 1080" splits into "1920 " and " 1080",
            // trimmed to 1920 and 1080; fewer than two parts leaves width and height untouched.
            const QStringList parts = GetSelectionValue(kResolution).split(QLatin1Char('x'));
            if (parts.size() >= 2) {
                prefs.SetInt(kWidthKey, parts.at(0).trimmed().toInt());
                prefs.SetInt(kHeightKey, parts.at(1).trimmed().toInt());
            }
        }

        int quality = GetSelectionIndex(kQuality);
        // An out-of-range quality, including -1 from an empty combo, is written as 0.
        if (quality < 0 || quality > SettingsCatalogue::Custom)
            quality = 0;
        prefs.SetInt(kQuality, quality);
        prefs.SetInt(kSkipIntroVideo, GetSelectionIndex(kSkipIntroVideo));

        // Options without a row are written too, as 0.
        const auto& options = m_catalogue.Options();
        // Each option's raw value is mapped back to its stored code by the catalogue.
        for (auto it = options.cbegin(); it != options.cend(); ++it)
            prefs.SetInt(it.key(), GetSelectedValue(it.key()));
    }

    // With a window, the launcher settings and the closing steps go to it; the preference store is
    // saved here only when there is no window.
    if (m_pMainDialog) {
        m_pMainDialog->SaveSettings(m_pLanguageCombo->currentIndex(), m_pCleanTempCheck->isChecked(),
                                    GetSelectionIndex(kGraphicsApi), m_pAlternativeRoutingCheck->isChecked());
        // Updated so a later reject does not switch back from the language just applied.
        m_iLanguageInForce = m_pLanguageCombo->currentIndex();
        m_pMainDialog->OnSettingsWindowClosed();
        m_pMainDialog->ContinueAutoCheckForUpdates();
    } else if (m_pPrefs && !m_pPrefs->Save()) {
        QLOG_ERROR() << QStringLiteral("Could not save the game's preferences");
    }
    QDialog::accept();
}

void Settings::reject()
{
    // Only a language switched live and not applied is undone; onLanguageChanged then also
    // switches the main window back, since no fill is pending.
    if (m_iLanguageInForce >= 0 && m_pLanguageCombo->currentIndex() != m_iLanguageInForce) {
        disconnect(m_pLanguageCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                   &Settings::onLanguageChanged);
        m_pLanguageCombo->setCurrentIndex(m_iLanguageInForce);
        ConnectLanguageCombo();
        onLanguageChanged();
    }
    if (m_pMainDialog) {
        m_pMainDialog->OnSettingsWindowClosed();
        m_pMainDialog->ContinueAutoCheckForUpdates();
    }
    QDialog::reject();
}

// Without a window the action is refused silently; otherwise an idle launcher and a game that is
// not running are both required, each refusal shown as an error.
bool Settings::MayChangeGame()
{
    if (!m_pMainDialog)
        return false;
    if (!m_pMainDialog->IsIdle()) {
        m_pMainDialog->OnCritical(this, QStringLiteral("Error"),
                                  Tr(QStringLiteral("@LAUNCHER_SETTINGS_CANNOT_DO_THIS_RIGHT_NOW_PLEA")));
        return false;
    }
    if (m_pMainDialog->IsGameRunning()) {
        m_pMainDialog->OnCritical(this, QStringLiteral("Error"),
                                  Tr(QStringLiteral("@LAUNCHER_SETTINGS_TESSARY_ONLINE_IS_CURRENTLY_RU")));
        return false;
    }
    return true;
}

void Settings::onRepair()
{
    if (!MayChangeGame())
        return;
    // Settings are applied and the dialog closed before the repair starts; MayChangeGame has
    // ensured a window exists.
    accept();
    m_pMainDialog->onMenuItemRepair();
}

void Settings::onReinstall()
{
    if (!MayChangeGame())
        return;
    // Declining the question leaves the dialog open with nothing applied.
    if (!m_pMainDialog->OnQuestion(this, QStringLiteral("Reinstall game"),
                                   Tr(QStringLiteral("@LAUNCHER_SETTINGS_REINSTALLING_THE_GAME_IS_ONLY_"))))
        return;
    accept();
    m_pMainDialog->Reinstall();
}

// ---- Rows ------------------------------------------------------------------

const Settings::OptionRow* Settings::FindRow(const QString& key) const
{
    // First row with the key, or null (e.g. DisplayMode on Steam Deck); the pointer is valid until
    // m_rows changes.
    for (const OptionRow& row : m_rows) {
        if (row.m_sKey == key)
            return &row;
    }
    return nullptr;
}

TessaryComboBox* Settings::GetOptionsComboBox(const QString& key) const
{
    const OptionRow* row = FindRow(key);
    // Also null before CreateNewOptionWidgets has given the row its combo.
    return row ? row->m_pCombo : nullptr;
}

int Settings::GetSelectionIndex(const QString& key) const
{
    const TessaryComboBox* combo = GetOptionsComboBox(key);
    // A missing combo reads as 0, which callers cannot tell from the first entry.
    return combo ? combo->currentIndex() : 0;
}

QString Settings::GetSelectionValue(const QString& key) const
{
    const TessaryComboBox* combo = GetOptionsComboBox(key);
    // The displayed, translated text, not the item data.
    return combo ? combo->currentText() : QString();
}

int Settings::GetSelectedValue(const QString& key) const
{
    const TessaryComboBox* combo = GetOptionsComboBox(key);
    // No combo or no selection gives code 0.
    if (!combo || combo->currentIndex() < 0)
        return 0;
    return m_catalogue.CodeOf(key, combo->currentData().toString(), 0);
}

void Settings::SetSelectionIndex(const QString& key, int index)
{
    if (TessaryComboBox* combo = GetOptionsComboBox(key)) {
        // Out-of-range indices leave the selection as it is. Example: a stored value of 7 for a
        // five-item combo changes nothing.
        if (index >= 0 && index < combo->count())
            combo->setCurrentIndex(index);
    }
}

void Settings::SetSelectionByString(const QString& key, const QString& value)
{
    if (TessaryComboBox* combo = GetOptionsComboBox(key)) {
        // Matches on the raw value in the item data, not on the shown text; an unknown value is
        // ignored.
        const int index = combo->findData(value);
        if (index >= 0)
            combo->setCurrentIndex(index);
    }
}

void Settings::SetComboBoxEditable(const QString& key, bool editable)
{
    // "Editable" here means enabled; disabled combos are greyed by kRowComboStyle.
    if (TessaryComboBox* combo = GetOptionsComboBox(key))
        combo->setEnabled(editable);
}
