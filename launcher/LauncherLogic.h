#pragma once

#include <QDateTime>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>

struct ServerEntry;
class Version;

// The decisions of the launcher window that need no window: the window asks
// these functions and shows their answers.
namespace LauncherLogic {

// ---- Action button -------------------------------------------------------

enum class ButtonState
{
    Cancel,
    Play,
    Update,
    Retry
};

// Everything one state sets. A flag that a state does not set stays as it was.
struct ButtonLook
{
    QString m_sTextKey;
    bool m_bEnabled = true;
    bool m_bIdle = false;
    bool m_bSetsRetryPending = false;
    bool m_bSetsRetryAfterFailure = false;
    bool m_bComboEnabled = false; // the server may be switched exactly when idle
};
ButtonLook LookOf(ButtonState state);

// "Play", "Update", "Retry" or "Cancel", for the log.
QString ButtonStateName(ButtonState state);

// The state a cancel leaves: Play only when the routine quick check was
// running and had not yet found work; anything else was a real update that is
// now unfinished.
ButtonState StateAfterCancel(bool quickCheckRunning, bool quickCheckFoundWork);

// ---- Languages -----------------------------------------------------------

constexpr int LanguageCount = 9;
// Short codes ("EN", "DE", ...) name the launcher's language, long codes
// ("EN-US", "DE-DE", ...) are what the settings and the game store.
QString ShortLanguageCode(int index);
QString LongLanguageCode(int index);
int IndexOfShortLanguage(const QString& shortCode); // -1 when unknown; case-sensitive
int IndexOfLongLanguage(const QString& longCode);   // -1 when unknown; case-sensitive

struct LanguageInputs
{
    QString m_sSystemLocale;         // the system locale's name, e.g. "de_DE"
    QString m_sStoredLanguage;       // the setting "language"
    QDateTime m_storedWriteTime;     // the setting "writetime"; invalid when absent
    QDateTime m_preferencesModified; // the game's preference store; invalid when there is none
    bool m_bPreferencesHaveLanguage = false;
    QString m_sPreferencesLanguage; // its "TessaryLanguage"
};
struct LanguageChoice
{
    QString m_sShortCode;   // the launcher's language
    QString m_sLongToStore; // to write to "language"; empty: write nothing
};
// The system language if it is one of ours (otherwise English), overruled by
// the stored language, which the game's own choice overrules when the game
// saved its preferences after the launcher saved its settings.
LanguageChoice ChooseLanguage(const LanguageInputs& inputs);

// "writetime" is a UTC time in Qt's text date form, which carries no zone.
QString WriteTimeText(const QDateTime& time);
QDateTime WriteTimeFromText(const QString& text); // invalid when not such a text

// ---- Window --------------------------------------------------------------

struct WindowFit
{
    QSize m_window;
    QSize m_webView; // 10 pixels more each way, so the page shows no edge
    double m_dZoom = 1.0;
};
// The window at its design size 1024 x 608, or scaled down to 90 % of the
// available screen height.
WindowFit FitWindow(int availableHeight);

// ---- Addresses -----------------------------------------------------------

// The page of the news view for a server in a language (short code).
QUrl NewsPageUrl(const ServerEntry& server, const QString& shortLanguage);

enum class Link
{
    Website,
    Shop,
    Account,
    Support,
    Forum
};
QUrl LinkUrl(Link link, const QString& shortLanguage);
QString MainSiteUrl();
QString ForumUrl();

// Only web pages go to the desktop: other schemes (file, custom handlers)
// from a page could start programs.
bool MayOpenExternally(const QUrl& url);

// Whether the news view may answer a password request: only the selected
// server's own pages (update, launcher and news box host and port), and only
// over https.
bool MayAnswerAuthentication(const QUrl& requestUrl, const ServerEntry& server);

struct Credentials
{
    QString m_sUser;
    QString m_sPassword;
};
// The login of the servers' protected pages. Never put it into a URL or a log.
Credentials NewsViewCredentials();

// ---- Developer mode by keyboard -------------------------------------------

// Keeps the last 50 typed characters and reports when they end with the
// developer word. The buffer is emptied then, so that keys without text
// (modifiers) that follow do not report it again.
class DeveloperSequence
{
public:
    static constexpr int Length = 50;
    bool Type(const QString& text);
    QString Typed() const { return m_sTyped; }

private:
    QString m_sTyped;
};

// ---- Title line ----------------------------------------------------------

// "Launcher 1.0.0.1 / Game 1.0.000.1 - <manifest time>". The launcher's
// announced version, once a manifest named one, is added in brackets when it
// is below the installed one under Version's "<" (any of major, minor or build
// smaller). The manifest time is in the default locale's short format; an
// invalid time (no manifest yet) leaves it empty.
QString TitleLine(const Version& launcherCurrent, const Version& launcherLatest, const Version& gameCurrent,
                  const QDateTime& manifestTime);

// ---- Action button text --------------------------------------------------

constexpr int ButtonWidth = 145;
struct ButtonText
{
    QString m_sText;
    int m_iWidth = ButtonWidth;
};
// Fits the translated button text: a single word too long for the button
// widens it, a text with blanks that is too long breaks at every blank. With a
// game server from the command line in developer mode, the server is shown
// below. `measure` gives a text's width in the button's font.
ButtonText FitButtonText(const QString& text, const std::function<int(const QString&)>& measure,
                         const QString& gameServer, bool developerMode);

// ---- Bundle --------------------------------------------------------------

// The folder that holds the launcher's bundle "Tessary-Online.app", from the
// folder of the running executable (its Contents/MacOS folder). Outside a
// bundle, the folder above the executable's folder.
QString BundleParentOf(const QString& applicationDirPath);
// The same for this process; the environment variable TESSARY_BUNDLE_PARENT,
// when set, names it instead (tests run outside a bundle).
QString BundleParent();
// The bundle's resources folder (translations, the server list), ending in "/".
QString BundleResourcesFolder();
QString TranslationFileName(const QString& shortLanguage);

// Applies a studio's server list to the catalogue at start-up: `chosenFile`
// (the --servers option) when given, which must then exist; otherwise
// "servers.json" in the bundle's resources, when there is one. False, with the
// reason, when the list could not be applied whole (see ServerCatalogue).
bool LoadServerList(const QString& chosenFile, QString& error);

} // namespace LauncherLogic
