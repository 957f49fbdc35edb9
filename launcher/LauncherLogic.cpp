/*
 * Implements the launcher's decisions that need no window: the action button's states, the
 * language choice and the settings' write time, window scaling, the addresses of links and news,
 * which URLs may leave the launcher or receive a password, button-text fitting, and the bundle's
 * folders. The functions keep no state apart from DeveloperSequence's buffer and the environment
 * that BundleParent reads. The window calls them and applies their answers. The language functions
 * rely on the short-code and long-code tables sharing one order.
 */
#include "LauncherLogic.h"

#include "ServerCatalogue.h"
#include "update/Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

namespace {

// Both tables share one order, so index i names the same language in each; ChooseLanguage maps
// between short and long codes through that index.
const char* const kShortCodes[LauncherLogic::LanguageCount] = {"EN", "DE", "FR", "RU", "PL",
                                                               "ES", "PT", "ZH", "KO"};
const char* const kLongCodes[LauncherLogic::LanguageCount] = {"EN-US", "DE-DE", "FR-FR", "RU-RU", "PL-PL",
                                                              "ES-ES", "PT-BR", "ZH-CN", "KO-KR"};

// Configuration values of the maker's web presence.
const QString kMainSite = QStringLiteral("https://www.tessary.invalid/");
const QString kForum = QStringLiteral("https://forum.tessary.invalid/");

// The design size; FitWindow scales down from it and keeps this aspect ratio.
constexpr int kDesignWidth = 1024;
constexpr int kDesignHeight = 608;

// A missing port counts as 443, so an explicit :443 matches an address without a port. An empty
// host never matches, so two host-less https URLs are not one origin.
bool SameHttpsOrigin(const QUrl& a, const QUrl& b)
{
    const QLatin1String https("https");
    return a.isValid() && b.isValid() && a.scheme() == https && b.scheme() == https && !a.host().isEmpty() &&
           a.host() == b.host() && a.port(443) == b.port(443);
}

} // namespace

namespace LauncherLogic {

ButtonLook LookOf(ButtonState state)
{
    // The ButtonLook defaults leave both retry flags false, so only Update and Retry set them. The
    // combo box follows m_bIdle, so it is disabled only in Cancel.
    ButtonLook look;
    switch (state) {
    case ButtonState::Cancel:
        look.m_sTextKey = QStringLiteral("@LAUNCHER_MAINDIALOG_CANCEL");
        look.m_bIdle = false;
        break;
    case ButtonState::Play:
        look.m_sTextKey = QStringLiteral("@LAUNCHER_MAINDIALOG_PLAY");
        look.m_bIdle = true;
        break;
    case ButtonState::Update:
        look.m_sTextKey = QStringLiteral("@LAUNCHER_MAINDIALOG_UPDATE");
        look.m_bIdle = true;
        look.m_bSetsRetryPending = true;
        break;
    case ButtonState::Retry:
        look.m_sTextKey = QStringLiteral("@LAUNCHER_MAINDIALOG_RETRY");
        look.m_bIdle = true;
        look.m_bSetsRetryPending = true;
        look.m_bSetsRetryAfterFailure = true;
        break;
    }
    look.m_bEnabled = true;
    look.m_bComboEnabled = look.m_bIdle;
    return look;
}

QString ButtonStateName(ButtonState state)
{
    switch (state) {
    case ButtonState::Cancel:
        return QStringLiteral("Cancel");
    case ButtonState::Play:
        return QStringLiteral("Play");
    case ButtonState::Update:
        return QStringLiteral("Update");
    case ButtonState::Retry:
        return QStringLiteral("Retry");
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

ButtonState StateAfterCancel(bool quickCheckRunning, bool quickCheckFoundWork)
{
    // Example: a running quick check that had already found work gives Retry, because an update
    // had begun. A cancel with no quick check running also gives Retry.
    return quickCheckRunning && !quickCheckFoundWork ? ButtonState::Play : ButtonState::Retry;
}

QString ShortLanguageCode(int index)
{
    return index >= 0 && index < LanguageCount ? QString::fromLatin1(kShortCodes[index]) : QString();
}

QString LongLanguageCode(int index)
{
    return index >= 0 && index < LanguageCount ? QString::fromLatin1(kLongCodes[index]) : QString();
}

int IndexOfShortLanguage(const QString& shortCode)
{
    for (int i = 0; i < LanguageCount; ++i) {
        if (shortCode == QLatin1String(kShortCodes[i]))
            return i;
    }
    return -1;
}

int IndexOfLongLanguage(const QString& longCode)
{
    for (int i = 0; i < LanguageCount; ++i) {
        if (longCode == QLatin1String(kLongCodes[i]))
            return i;
    }
    return -1;
}

LanguageChoice ChooseLanguage(const LanguageInputs& inputs)
{
    LanguageChoice choice;
    choice.m_sShortCode = QStringLiteral("EN");
    // Takes the part before the first underscore, upper-cased, so "de_DE" gives "DE". A locale
    // naming no known language leaves English.
    const QString system = inputs.m_sSystemLocale.section(QLatin1Char('_'), 0, 0).toUpper();
    if (IndexOfShortLanguage(system) >= 0)
        choice.m_sShortCode = system;

    QString language = inputs.m_sStoredLanguage;
    // No write time means the launcher never saved a choice: the game's counts.
    const bool gameSavedLater =
        inputs.m_preferencesModified.isValid() &&
        (!inputs.m_storedWriteTime.isValid() || inputs.m_storedWriteTime < inputs.m_preferencesModified);
    // A code the launcher does not know would lose the stored choice to the
    // system language, so only a known one from the game counts.
    if (gameSavedLater && inputs.m_bPreferencesHaveLanguage &&
        IndexOfLongLanguage(inputs.m_sPreferencesLanguage) >= 0)
        language = inputs.m_sPreferencesLanguage;

    // When neither source holds a known long code, the code derived from the chosen short code is
    // stored, so a first start on a German system writes "DE-DE".
    const int stored = IndexOfLongLanguage(language);
    if (stored >= 0) {
        choice.m_sShortCode = ShortLanguageCode(stored);
        choice.m_sLongToStore = language;
    } else {
        choice.m_sLongToStore = LongLanguageCode(IndexOfShortLanguage(choice.m_sShortCode));
    }
    return choice;
}

QString WriteTimeText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::TextDate);
}

QDateTime WriteTimeFromText(const QString& text)
{
    QDateTime time = QDateTime::fromString(text, Qt::TextDate);
    // A text without a zone was written as UTC; reading it as local time
    // would shift it by the local offset.
    if (time.isValid() && time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time;
}

WindowFit FitWindow(int availableHeight)
{
    WindowFit fit;
    // Example: 600 pixels available gives 540, which is below 608, so the window becomes 909 x 540
    // (540 * 1024 / 608 = 909.47, truncated). The zoom is the smaller ratio, 909 / 1024, about
    // 0.888.
    const int height = qRound(float(availableHeight) * 0.9f);
    if (height < kDesignHeight)
        fit.m_window = QSize(int(float(height) * float(kDesignWidth) / float(kDesignHeight)), height);
    else
        fit.m_window = QSize(kDesignWidth, kDesignHeight);
    fit.m_webView = fit.m_window + QSize(10, 10);
    fit.m_dZoom =
        qMin(double(fit.m_window.width()) / kDesignWidth, double(fit.m_window.height()) / kDesignHeight);
    return fit;
}

QUrl NewsPageUrl(const ServerEntry& server, const QString& shortLanguage)
{
    // The live server's launcher URL takes the short code ("DE") appended as is. Staging uses a
    // lower-cased file per language. Any other server uses one shared news page.
    if (server.m_sKey == QLatin1String("live"))
        return QUrl(server.m_sLauncherUrl + shortLanguage);
    if (server.m_sKey == QLatin1String("staging"))
        return QUrl(server.m_sNewsboxUrl + QStringLiteral("news_") + shortLanguage.toLower() +
                    QStringLiteral(".html"));
    return QUrl(server.m_sNewsboxUrl + QStringLiteral("news.html"));
}

QUrl LinkUrl(Link link, const QString& shortLanguage)
{
    // The site links put the lower-cased short code as a path segment after the main site; the
    // forum link takes no language.
    const QString site = kMainSite + shortLanguage.toLower();
    switch (link) {
    case Link::Website:
        return QUrl(site + QStringLiteral("/news"));
    case Link::Shop:
        return QUrl(site + QStringLiteral("/shop"));
    case Link::Account:
        return QUrl(site + QStringLiteral("/profile"));
    case Link::Support:
        return QUrl(site + QStringLiteral("/profile/support"));
    case Link::Forum:
        return QUrl(kForum);
    }
    return QUrl();
}

QString MainSiteUrl()
{
    return kMainSite;
}

QString ForumUrl()
{
    return kForum;
}

bool MayOpenExternally(const QUrl& url)
{
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool MayAnswerAuthentication(const QUrl& requestUrl, const ServerEntry& server)
{
    // A request passes when it shares an https origin with any of the three configured addresses.
    // An empty or non-https configured address never matches.
    for (const QString* own : {&server.m_sUpdateUrl, &server.m_sLauncherUrl, &server.m_sNewsboxUrl}) {
        if (SameHttpsOrigin(requestUrl, QUrl(*own)))
            return true;
    }
    return false;
}

Credentials NewsViewCredentials()
{
    return {QStringLiteral("tessary"), QStringLiteral("Rk4qT7mWz2LbN8vHc3Ps")};
}

bool DeveloperSequence::Type(const QString& text)
{
    // Appending and then keeping the last Length characters bounds the buffer. A multi-character
    // text is taken whole, so the word may be completed across calls.
    m_sTyped = QString(m_sTyped + text).right(Length);
    if (!m_sTyped.endsWith(QLatin1String("lantern8owl")))
        return false;
    m_sTyped.clear();
    return true;
}

QString TitleLine(const Version& launcherCurrent, const Version& launcherLatest, const Version& gameCurrent,
                  const QDateTime& manifestTime)
{
    // Before a manifest the announced version is empty, and the empty version
    // is below every installed one: show it only once it is known.
    const bool announcedKnown = !launcherLatest.m_sPlatform.isEmpty();
    // The brackets appear only when the announced version is lower than the installed one; an
    // equal or higher announcement adds nothing.
    const QString announced = announcedKnown && launcherLatest < launcherCurrent
                                  ? QStringLiteral("(%1)").arg(launcherLatest.toShortString(false))
                                  : QString();
    const QString time =
        manifestTime.isValid() ? QLocale().toString(manifestTime, QLocale::ShortFormat) : QString();
    return QStringLiteral("Launcher %1%2 / Game %3 - %4")
        .arg(launcherCurrent.toShortString(false), announced, gameCurrent.toShortString(true), time);
}

ButtonText FitButtonText(const QString& text, const std::function<int(const QString&)>& measure,
                         const QString& gameServer, bool developerMode)
{
    const QChar blank(QLatin1Char(' '));
    ButtonText fit;
    fit.m_sText = text;
    // The width test pads the text with two dashes. Only a single word (no blank) measuring over
    // ButtonWidth - 1 widens the button, and it widens to the padded width. Example: a 160-pixel
    // word that measures 172 with padding gives width 172, and at 160 it stays on one line.
    const int measured = measure(text + QStringLiteral("--"));
    fit.m_iWidth = measured > ButtonWidth - 1 && !text.contains(blank) ? measured : ButtonWidth;
    // A text with blanks keeps width 145. If it is wider than that, every blank becomes a line
    // break, not only the one that would be enough.
    if (measure(text) > fit.m_iWidth)
        fit.m_sText.replace(blank, QLatin1Char('\n'));
    // The server line is added after the break decision, so it is never measured and never causes
    // a break.
    if (!gameServer.isEmpty() && developerMode)
        fit.m_sText += QStringLiteral(" \n(") + gameServer + QLatin1Char(')');
    return fit;
}

QString BundleParentOf(const QString& applicationDirPath)
{
    // Searching the cleaned path's parts from the end finds the innermost folder named "X.app"
    // (longer than ".app" itself). Example: "/Applications/Game.app/Contents/MacOS" gives
    // "/Applications", and a bundle directly under the root gives "/".
    const QString path = QDir::cleanPath(applicationDirPath);
    const QStringList parts = path.split(QLatin1Char('/'));
    for (int i = parts.size() - 1; i > 0; --i) {
        if (parts.at(i).size() > 4 && parts.at(i).endsWith(QLatin1String(".app"))) {
            const QString parent = parts.mid(0, i).join(QLatin1Char('/'));
            return parent.isEmpty() ? QStringLiteral("/") : parent;
        }
    }
    // Outside any bundle, "/opt/launcher/bin" gives "/opt/launcher".
    return QDir::cleanPath(path + QStringLiteral("/.."));
}

QString BundleParent()
{
    // An empty variable counts as unset.
    const QString chosen = qEnvironmentVariable("TESSARY_BUNDLE_PARENT");
    if (!chosen.isEmpty())
        return QDir::cleanPath(chosen);
    return BundleParentOf(QCoreApplication::applicationDirPath());
}

QString BundleResourcesFolder()
{
    return BundleParent() + QStringLiteral("/Tessary-Online.app/Contents/Resources/");
}

QString TranslationFileName(const QString& shortLanguage)
{
    return QStringLiteral("tessarylauncher_") + shortLanguage.toLower() + QStringLiteral(".qm");
}

bool LoadServerList(const QString& chosenFile, QString& error)
{
    // A chosen file is passed on without an existence check, so a missing file fails inside the
    // catalogue, which reports its own error.
    if (!chosenFile.isEmpty())
        return ServerCatalogue::LoadOverrides(chosenFile, error);
    const QString bundled = BundleResourcesFolder() + QStringLiteral("servers.json");
    // A bundle without a list is not an error, and the catalogue is not touched.
    if (!QFileInfo::exists(bundled))
        return true;
    return ServerCatalogue::LoadOverrides(bundled, error);
}

} // namespace LauncherLogic
