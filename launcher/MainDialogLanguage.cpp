// The window's language: loading the translation file and re-applying every
// visible text.

#include "MainDialog.h"

#include "log/QsLog.h"
#include "widgets/TessaryButton.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QStackedWidget>
#include <QTranslator>

// Every text goes through the "MainDialog" context. When the loaded file has no entry,
// QCoreApplication::translate returns the key itself, so an untranslated key shows as written.
QString MainDialog::Tr(const QString& key)
{
    return QCoreApplication::translate("MainDialog", key.toUtf8().constData());
}

// One translator object is reused. It is removed before loading, so a failed load leaves no
// translator installed, and texts then fall back to their keys.
bool MainDialog::LoadTranslator(const QString& shortCode)
{
    if (!m_pTranslator)
        m_pTranslator = new QTranslator(this);
    else
        QCoreApplication::removeTranslator(m_pTranslator);

    const QString folder = LauncherLogic::BundleResourcesFolder();
    const QString file = LauncherLogic::TranslationFileName(shortCode);
    if (!m_pTranslator->load(file, folder)) {
        QLOG_ERROR() << QStringLiteral("can't load translation file %1%2").arg(folder, file);
        return false;
    }
    QCoreApplication::installTranslator(m_pTranslator);
    return true;
}

void MainDialog::SwitchLanguage(const QString& shortCode)
{
    // The result is not checked: m_sLanguage takes the code even after a failed load, and
    // NewsPageUrl builds its address from it.
    LoadTranslator(shortCode);
    m_sLanguage = shortCode;
    RetranslateUi();
}

void MainDialog::RetranslateUi()
{
    // The check returns early until BuildForm has created the widgets.
    if (!m_pPlayButton)
        return;
    m_pAccountButton->setText(Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_ACCOUNT")));
    m_pSupportButton->setText(Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_SUPPORT")));
    m_pSettingsButton->setText(Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_SETTINGS")));
    m_pTimeLabel->setToolTip(Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_SERVER_TIME")));
    m_pForumButton->setText(Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_FORUM")));
    m_pNewsButton->setText(Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_NEWS")));
    m_pShopButton->setText(Tr(QStringLiteral("@LAUNCHER_MAINDIALOG_SHOP")));
    // Only the status key is translated; the server's message is appended as received.
    m_pServerStatusText->setText(Tr(m_sServerStatusKey) + m_sServerStatusMessage);
    MatchFontToButtonSize(m_pSettingsButton, m_fonts.normalText, m_fonts.smallText);
    UpdatePlayButtonFontSize();

    // Texts that were shown before the switch follow it too.
    ShowMainText();
    // The progress line is rendered again only while the progress page is showing.
    if (m_pStackedWidget->currentIndex() == 1)
        UpdateProgressUI();
    if (!m_sWebErrorUrl.isEmpty())
        m_pWebError->setText(Tr(QStringLiteral("Error loading ")) + m_sWebErrorUrl);
    UpdateTitleBar();
}

QStringList MainDialog::GetNativeLanguageNames()
{
    // Names come out in language index order, 0 up to LanguageCount - 1. For example, "PT-BR"
    // becomes the locale name "pt_BR", its native name is read, and its first letter is made
    // upper-case.
    QStringList names;
    for (int i = 0; i < LauncherLogic::LanguageCount; ++i) {
        const QString code = LauncherLogic::LongLanguageCode(i);
        // QLocale reads "pt_BR", not the stored "PT-BR".
        const QLocale locale(code.section(QLatin1Char('-'), 0, 0).toLower() + QLatin1Char('_') +
                             code.section(QLatin1Char('-'), 1));
        QString name = locale.nativeLanguageName();
        if (code == QLatin1String("ES-ES"))
            name = name.section(QLatin1Char(' '), 0, 0);
        if (!name.isEmpty())
            name[0] = name.at(0).toUpper();
        names.append(name);
    }
    return names;
}
