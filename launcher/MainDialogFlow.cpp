// The action button's states, the cancel paths and the progress display.

#include "MainDialog.h"

#include "log/QsLog.h"
#include "widgets/TessaryButton.h"
#include "widgets/TessaryComboBox.h"

#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>

#include <climits>

using LauncherLogic::ButtonState;

// Each of these four setters only forwards to ApplyButtonState, which applies the look that
// LauncherLogic::LookOf gives for the state.
void MainDialog::SetButtonToCancel()
{
    ApplyButtonState(ButtonState::Cancel);
}

void MainDialog::SetButtonToPlay()
{
    ApplyButtonState(ButtonState::Play);
}

void MainDialog::SetButtonToUpdate()
{
    ApplyButtonState(ButtonState::Update);
}

void MainDialog::SetButtonToRetry()
{
    ApplyButtonState(ButtonState::Retry);
}

// The look decides the button's text key, its enabled state, the server box's enabled state and
// whether the dialog counts as idle. The two retry flags are only ever set here, when the look
// asks for them; a look without them leaves their earlier values in place.
void MainDialog::ApplyButtonState(ButtonState state)
{
    const LauncherLogic::ButtonLook look = LauncherLogic::LookOf(state);
    // One line per change: the log then tells what the player was offered
    // and when, also after a crash.
    if (state != m_buttonState || !m_bButtonStateLogged) {
        QLOG_INFO() << QStringLiteral("Action button: %1").arg(LauncherLogic::ButtonStateName(state));
        m_bButtonStateLogged = true;
    }
    m_buttonState = state;
    m_sButtonTextKey = look.m_sTextKey;
    m_bIdle = look.m_bIdle;
    if (look.m_bSetsRetryPending)
        m_bRetryPending = true;
    if (look.m_bSetsRetryAfterFailure)
        m_bRetryAfterFailure = true;
    // The widget checks let this run while the widgets are still null.
    if (m_pPlayButton)
        m_pPlayButton->setEnabled(look.m_bEnabled);
    if (m_pComboBoxServer)
        m_pComboBoxServer->setEnabled(look.m_bComboEnabled);
    UpdatePlayButtonFontSize();
}

void MainDialog::on_playButton_clicked()
{
    QLOG_INFO() << QStringLiteral("%1 Button Pressed").arg(m_pPlayButton->text());

    // While work is running the dialog is not idle, so the same button acts as Cancel.
    if (!m_bIdle) {
        onCancelUpdate();
        return;
    }
    if (m_lsPendingDownloads.isEmpty()) {
        // A pending retry counts the press, drops any leftover download and progress timer, shows
        // Cancel and runs the whole check again.
        if (m_bRetryPending) {
            ++m_iPressCount;
            AbandonWork();
            SetButtonToCancel();
            CheckForUpdates();
        } else {
            // The status poll and the update check are stopped so neither runs while the game
            // starts. StartGame's failure path starts them again through
            // ContinueAutoCheckForUpdates and CheckServerStatus.
            SetButtonToCancel();
            onCancelDownload();
            m_pServerStatusTimer->stop();
            m_pUpdateCheckTimer->stop();
            StartGame();
        }
        return;
    }
    // The flag is cleared before the download starts, so a second press during the start counts as
    // Cancel.
    m_bIdle = false;
    if (m_sPendingDownloadsOwner == LauncherKey) {
        // Resetting the bar first keeps an earlier value from showing while the first bytes are on
        // their way.
        m_pProgressBar->setValue(0);
        m_pServerStatusTimer->stop();
        m_pUpdateCheckTimer->stop();
        // A download that could not start has already put up Retry; the
        // button only goes grey while bytes are on their way.
        if (!DownloadNewLauncher() || !m_pCurrentDownloader)
            return;
        // These are set directly and not through ApplyButtonState, so m_buttonState and the log
        // keep the state shown before the press.
        m_bIdle = false;
        m_pPlayButton->setEnabled(false);
        m_pComboBoxServer->setEnabled(false);
        UpdatePlayButtonFontSize();
    }
}

void MainDialog::AbandonWork()
{
    // The current download and the file updater's work are disconnected and
    // stopped; late signals of either are ignored.
    CleanupCurrentDownload();
    if (m_pProgressTimer)
        m_pProgressTimer->stop();
}

// After stopping the work and the check timer, StateAfterCancel picks the button. For example, a
// quick check with no work found may lead back to Play, which also ends the quick check; any other
// case offers Retry.
void MainDialog::onCancelUpdate()
{
    AbandonWork();
    StopAutoCheckForUpdates();
    // Setting an empty key switches to the text page with a blank line, which hides the progress
    // page.
    SetMainText(QString());
    if (LauncherLogic::StateAfterCancel(m_bQuickCheckRunning, m_bQuickCheckFoundWork) == ButtonState::Play) {
        SetButtonToPlay();
        m_bQuickCheckRunning = false;
    } else {
        SetButtonToRetry();
    }
}

// When the game's latest version differs from its current one, the main line names the latest
// version and the button offers Update. Otherwise the text and the button stay as they were.
void MainDialog::onCancelDownload()
{
    AbandonWork();
    const TApplication game = m_applications.value(GameKey);
    if (game.m_latestVersion != game.m_currentVersion) {
        SetMainText(QStringLiteral("@LAUNCHER_MAINDIALOG_NEW_VERSION_AVAILABLE__"),
                    game.m_latestVersion.toShortString(true));
        SetButtonToUpdate();
    }
}

// Index 0 is the text page and 1 the progress page, in the order BuildForm adds them.
void MainDialog::ShowPage(int page)
{
    if (m_pStackedWidget)
        m_pStackedWidget->setCurrentIndex(page);
}

// The key and its argument are kept untranslated so RetranslateUi can render them again in a new
// language.
void MainDialog::SetMainText(const QString& text, const QString& argument)
{
    m_sMainText = text;
    m_sMainTextArgument = argument;
    ShowPage(0);
    ShowMainText();
}

void MainDialog::ShowMainText()
{
    // The argument replaces the lowest %n marker only when it is non-empty. For example, the
    // new-version key with "1.2" gives Tr(key).arg("1.2").
    if (m_pMainLabel)
        m_pMainLabel->setText(m_sMainTextArgument.isEmpty() ? Tr(m_sMainText)
                                                            : Tr(m_sMainText).arg(m_sMainTextArgument));
}

void MainDialog::SetProgressText(const QString& text)
{
    // The progress page is shown even when the label is missing. An empty text hides the label,
    // and the three spaces indent it under the bar.
    ShowPage(1);
    if (!m_pProgressText)
        return;
    m_pProgressText->setVisible(!text.isEmpty());
    m_pProgressText->setText(QStringLiteral("   ") + text);
}

// Only the stored strings are cleared here; the label and the bar keep their contents until
// UpdateProgressUI runs.
void MainDialog::ClearAllProgressLabels()
{
    m_sProgressTitle.clear();
    m_sDownloadDetail.clear();
    m_sPatchDetail.clear();
    ShowPage(1);
}

// This only stores the values; UpdateProgressUI renders them.
void MainDialog::SetProgressFields(const QString& title, const QString& downloadDetail,
                                   const QString& patchDetail, qint64 maximum, qint64 value)
{
    m_sProgressTitle = title;
    m_sDownloadDetail = downloadDetail;
    m_sPatchDetail = patchDetail;
    m_iProgressMaximum = maximum;
    m_iProgressValue = value;
}

void MainDialog::UpdateProgressUI(bool updateText, bool updateBar)
{
    // With title "T", download detail "D" and patch detail "P", the text is Tr("T") + " - " + "D".
    // The patch detail shows only when the download detail is empty. An empty title with detail
    // "D" gives " - D". Only the title goes through Tr.
    if (updateText) {
        QString text;
        if (!m_sProgressTitle.isEmpty())
            text = Tr(m_sProgressTitle);
        if (!m_sDownloadDetail.isEmpty() || !m_sPatchDetail.isEmpty())
            text += QStringLiteral(" - ");
        text += !m_sDownloadDetail.isEmpty() ? m_sDownloadDetail : m_sPatchDetail;
        SetProgressText(text);
    }
    if (updateBar && m_pProgressBar) {
        // The bar counts kilobytes, which stay far inside int for any game.
        m_pProgressBar->setMaximum(int(qBound<qint64>(0, m_iProgressMaximum, INT_MAX)));
        m_pProgressBar->setValue(int(qBound<qint64>(0, m_iProgressValue, INT_MAX)));
    }
}

void MainDialog::StopAutoCheckForUpdates()
{
    if (m_pUpdateCheckTimer)
        m_pUpdateCheckTimer->stop();
}
