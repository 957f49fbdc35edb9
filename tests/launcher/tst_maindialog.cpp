// The launcher window built for real, its news page served from loopback.
// The decisions behind it have their own table tests (tst_launcherlogic);
// these check the wiring: that the window asks them and shows the answers.

#include "LogCollector.h"
#include "MessageBoxRecorder.h"
#include "TestUtils.h"

#include "launcher/LauncherLogic.h"
#include "launcher/MainDialog.h"
#include "launcher/ServerCatalogue.h"
#include "launcher/widgets/LauncherFonts.h"
#include "launcher/widgets/TessaryButton.h"
#include "launcher/widgets/TessaryComboBox.h"
#include "launcher/widgets/TessaryWebView.h"
#include "net/NetworkManager.h"

#include <QApplication>
#include <QAuthenticator>
#include <QDesktopServices>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTranslator>
#include <QWebEnginePage>
#include <QtTest>

#include <cstdlib>
#include <memory>
#include <unistd.h>

using LauncherLogic::ButtonState;

namespace {

// The folder that holds the built bundle (translations, the launcher).
QString buildFolder()
{
    // An empty or unset TESSARY_BUILD_DIR falls back to the folder compiled in as
    // TESSARY_TEST_BUILD_DIR, so a run can point at a bundle built elsewhere without rebuilding
    // the tests.
    const QString fromEnvironment = qEnvironmentVariable("TESSARY_BUILD_DIR");
    return fromEnvironment.isEmpty() ? QStringLiteral(TESSARY_TEST_BUILD_DIR) : fromEnvironment;
}

// Answers every GET on loopback with one small dark news page.
class NewsServer : public QTcpServer
{
public:
    // Each connection gets one fixed page, whatever path it asked for. The server looks only for
    // the blank line that ends the request headers, then writes status, headers and body in one go
    // and closes its side.
    NewsServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the loop drains
            // the queue until nextPendingConnection returns null.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // Returns without answering until the read data holds the empty line that
                    // closes the request headers. The request line and path are never inspected.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray body =
                        "<!doctype html><html><body style=\"margin:0;background:#131313;color:#ddd;"
                        "font-family:sans-serif\"><div style=\"padding:90px 120px\">"
                        "<h1 style=\"color:#FBD89F;font-weight:300;letter-spacing:2px\">The Lantern Fleet "
                        "sets sail</h1><p style=\"max-width:520px;line-height:1.5;color:#aaa\">Season four "
                        "brings the harbour districts, a new guild hall and twelve new quests. Read "
                        "the <a style=\"color:#FBD89F\" href=\"https://www.tessary.invalid/en/news\">patch "
                        "notes</a>.</p></div></body></html>";
                    // Content-Length is counted from the body's bytes, so the browser knows where
                    // the page ends. "Connection: close" agrees with the disconnect that follows.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                  "Connection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closes once the queued reply has been written. The disconnected signal then
                    // deletes the socket.
                    socket->disconnectFromHost();
                });
                // deleteLater runs from the event loop, so a socket is never deleted inside its
                // own signal handler.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

// Records what the launcher would open in the system browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Kept in call order, with repeats kept too, so a test can tell one open from two.
    QList<QUrl> opened;
public slots:
    // Called by name through QDesktopServices::setUrlHandler, which is why it is a slot taking one
    // const QUrl&.
    void open(const QUrl& url) { opened.append(url); }
};

// Expected box texts go through the window's own translation, so comparisons hold whichever
// language the window has loaded.
QString trKey(const char* key)
{
    return MainDialog::Tr(QString::fromLatin1(key));
}

} // namespace

// Every test builds its own window. The static state on MainDialog (developer mode, exit function,
// launcher check, height source) outlives windows, so init resets it before each test.
class TestMainDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsOnFirstPageLoad();
    void buttonStates_data();
    void buttonStates();
    void pressesFollowTheStates();
    void progressLine_data();
    void progressLine();
    void fontsArePixelSized();
    void serverComboMapsThroughKeys();
    void serverSwitchWhileBusy_data();
    void serverSwitchWhileBusy();
    void developerSequence_data();
    void developerSequence();
    void fitsTheScreen_data();
    void fitsTheScreen();
    void linksGoToTheBrowserOnce();
    void newsPagePassword_data();
    void newsPagePassword();
    void languageSwitchRetranslates();
    void steamHidesWebButtons();
    void closingQuits_data();
    void closingQuits();
    void quitEndsTheProcess();
    void questionAnswersThroughTheSeam_data();
    void questionAnswersThroughTheSeam();
    void rootRunsWithoutSandbox();
    void otherLauncherStopsConstruction_data();
    void otherLauncherStopsConstruction();
    void secondLauncherProcessExits_data();
    void secondLauncherProcessExits();
    void malformedServerListKeepsCompiledRows();
    void screenshots();

private:
    // The steam flag is the only argument a test varies; the other three are always an empty
    // string and two falses.
    std::unique_ptr<MainDialog> MakeWindow(bool steam = false);
    bool WaitForPage(MainDialog& window);
    QString WriteServerList(const QString& name, const QByteArray& content);
    QProcess* StartLauncher(const QString& home, const QStringList& arguments,
                            const QProcessEnvironment& extra = QProcessEnvironment(),
                            const QStringList& removed = QStringList());

    // Listens once for the whole run; every news and launcher URL in the server list points at its
    // port.
    NewsServer m_news;
    // Holds the server lists written by the tests; it is removed with the test object.
    QTemporaryDir m_files;
    // Path of the list from initTestCase, handed to each launcher process with --servers.
    QString m_sServerList;
    // Recreated in init and dropped in cleanup, so each test's Shown() counts start from zero.
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    // Codes passed to the exit function installed in initTestCase; a quit appends here instead of
    // ending the test process.
    QList<int> m_exitCodes;
};

// Writing again under the same name replaces the file. The path is returned so it can be passed on
// directly.
QString TestMainDialog::WriteServerList(const QString& name, const QByteArray& content)
{
    const QString path = m_files.filePath(name);
    TestUtils::WriteFile(path, content);
    return path;
}

void TestMainDialog::initTestCase()
{
    QVERIFY(m_files.isValid());
    // The OS picks a free loopback port; the server list below is built from it.
    QVERIFY(m_news.listen(QHostAddress::LocalHost));
    LogCollector::Install(QsLogging::TraceLevel);

    // Every page on loopback. The playground row is offered without developer
    // mode and staging only with it, so the combo box's positions differ from
    // the catalogue's: a window mapping through positions picks wrong rows.
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(m_news.serverPort());
    // Builds the list by hand, one object per key. For "live" the launcher URL is base +
    // "/live/launcher/" and the news box is base + "/live/launcher_newsbox/".
    QByteArray json = "{\"servers\": [";
    const QList<QByteArray> keys{"live", "staging", "playground", "nightly", "local"};
    for (const QByteArray& key : keys) {
        // Update site and status service on a closed loopback port: the
        // window's checks fail at once and never leave the machine.
        json +=
            "{\"key\": \"" + key + "\", \"launcher\": \"" + base + "/" + key +
            "/launcher/\", \"newsbox\": \"" + base + "/" + key + "/launcher_newsbox/\"" +
            ", \"update\": \"https://127.0.0.1:1/" + key + "/autoupdate/\"" +
            ", \"statusfile\": \"http://127.0.0.1:1/status.txt\", \"serverstatus\": \"http://127.0.0.1:1/\"";
        // Staging is marked developer-only and playground explicitly not. Without developer mode
        // the tests expect just live and playground in the combo box; with it, all five.
        if (key == "staging")
            json += ", \"developeronly\": true";
        if (key == "playground")
            json += ", \"developeronly\": false";
        json += "}";
        // The comma goes only between entries, so the array stays valid JSON after the last key.
        if (key != keys.last())
            json += ", ";
    }
    json += "]}";
    // Written before LoadOverrides reads it; the same path is reused for the launcher processes.
    m_sServerList = WriteServerList(QStringLiteral("servers.json"), json);
    QString error;
    // On failure the loader's error text becomes the test message.
    QVERIFY2(ServerCatalogue::LoadOverrides(m_sServerList, error), qPrintable(error));

    // Without this, a window's Quit would end the test process. The child of quitEndsTheProcess
    // never installs it, so there Quit ends the process for real.
    MainDialog::SetExitFunction([this](int code) { m_exitCodes.append(code); });
    // The network report after a failed check stays on loopback too, here
    // and in the launcher processes the tests start.
    qputenv("TESSARY_CDN_INFO_URL", "http://127.0.0.1:1/info/json");
    qputenv("TESSARY_CDN_DNS_NAME", "localhost");
    NetworkManager::SetCdnInfoUrl(QStringLiteral("http://127.0.0.1:1/info/json"));
    NetworkManager::SetCdnDiagnosticsHostName(QStringLiteral("localhost"));
}

void TestMainDialog::init()
{
    // Clears settings so a server choice saved by one test does not pick the next window's
    // starting row.
    QSettings().clear();
    // A static flag: a developer-sequence test would otherwise leave five rows for every later
    // window.
    MainDialog::bDeveloperMode = false;
    // Lets construction go ahead; otherLauncherStopsConstruction swaps in a check that reports
    // another launcher.
    MainDialog::SetOtherLauncherCheck([] { return false; });
    // Drops any fixed height a previous test installed.
    MainDialog::SetAvailableHeightSource(nullptr);
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_exitCodes.clear();
    LogCollector::Clear();
}

void TestMainDialog::cleanup()
{
    // Ends the recording after each test, before the next init installs a fresh recorder.
    m_boxes.reset();
}

std::unique_ptr<MainDialog> TestMainDialog::MakeWindow(bool steam)
{
    return std::make_unique<MainDialog>(steam, QString(), false, false);
}

// Returns false if no loadFinished arrives within 20 s or if the first load reports failure. The
// spy is made only after the window exists, so it counts loads that start after construction.
bool TestMainDialog::WaitForPage(MainDialog& window)
{
    // The view is looked up by object name and dereferenced without a check.
    auto* page = window.findChild<TessaryWebView*>(QStringLiteral("webView"))->page();
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    return loaded.wait(20000) && loaded.first().first().toBool();
}

void TestMainDialog::startsOnFirstPageLoad()
{
    auto window = MakeWindow();
    auto* startup = window->findChild<QTimer*>(QStringLiteral("startupTimer"));
    QVERIFY(startup && startup->isActive());
    // The window stays hidden while the startup timer runs; the first finished page load is what
    // shows it.
    QVERIFY(!window->isVisible());
    QVERIFY(WaitForPage(*window));
    QVERIFY(window->isVisible());
    QVERIFY(!startup->isActive());
    // The system line is written exactly once, on that first load.
    QCOMPARE(LogCollector::Count(QStringLiteral("OSNAME: ")), 1);
    // After the first load, page reloads are left to their own timer.
    QVERIFY(window->findChild<QTimer*>(QStringLiteral("reloadTimer"))->isActive());
}

void TestMainDialog::buttonStates_data()
{
    // Per state, the columns give the button text key and the expected idle, retry-pending and
    // retry-after-failure flags.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("idle");
    QTest::addColumn<bool>("retryPending");
    QTest::addColumn<bool>("retryAfterFailure");
    // Cancel is the only state that is not idle. Update and Retry both leave a retry pending, and
    // only Retry marks it as coming after a failure.
    QTest::newRow("cancel") << int(ButtonState::Cancel) << "@LAUNCHER_MAINDIALOG_CANCEL" << false << false
                            << false;
    QTest::newRow("play") << int(ButtonState::Play) << "@LAUNCHER_MAINDIALOG_PLAY" << true << false << false;
    QTest::newRow("update") << int(ButtonState::Update) << "@LAUNCHER_MAINDIALOG_UPDATE" << true << true
                            << false;
    QTest::newRow("retry") << int(ButtonState::Retry) << "@LAUNCHER_MAINDIALOG_RETRY" << true << true << true;
}

void TestMainDialog::buttonStates()
{
    QFETCH(int, state);
    QFETCH(QString, key);
    QFETCH(bool, idle);
    QFETCH(bool, retryPending);
    QFETCH(bool, retryAfterFailure);

    auto window = MakeWindow();
    auto* button = window->findChild<QPushButton*>(QStringLiteral("playButton"));
    auto* combo = window->findChild<QComboBox*>(QStringLiteral("comboBoxServer"));
    // Built in the Cancel state.
    QCOMPARE(window->CurrentButtonState(), ButtonState::Cancel);
    QVERIFY(!combo->isEnabled());

    // The state arrives as an int because the data table stores it that way; the switch turns it
    // back into the setter for that state.
    switch (ButtonState(state)) {
    case ButtonState::Cancel:
        window->SetButtonToCancel();
        break;
    case ButtonState::Play:
        window->SetButtonToPlay();
        break;
    case ButtonState::Update:
        window->SetButtonToUpdate();
        break;
    case ButtonState::Retry:
        window->SetButtonToRetry();
        break;
    }
    QCOMPARE(window->CurrentButtonState(), ButtonState(state));
    // simplified() collapses runs of whitespace, so a translation that wraps or pads its text
    // still matches.
    QCOMPARE(button->text().simplified(), MainDialog::Tr(key).simplified());
    // A raw key on the button would mean the translation lookup had failed.
    QVERIFY(!button->text().startsWith(QLatin1String("@LAUNCHER_")));
    QVERIFY(button->isEnabled());
    QCOMPARE(window->IsIdle(), idle);
    // The server can be picked only while the window is idle.
    QCOMPARE(combo->isEnabled(), idle);
    QCOMPARE(window->IsRetryPending(), retryPending);
    QCOMPARE(window->IsRetryAfterFailure(), retryAfterFailure);
    // Checked as a pixel size; a font set in points would report -1 here.
    QCOMPARE(button->font().pixelSize(), 16);
}

void TestMainDialog::pressesFollowTheStates()
{
    auto window = MakeWindow();
    auto* button = window->findChild<QPushButton*>(QStringLiteral("playButton"));

    // A press while working cancels; a cancel that did not stop a quiet
    // routine check leaves Retry.
    QTest::mouseClick(button, Qt::LeftButton);
    // The first click lands in the built-in Cancel state. It does not count as a press, and
    // because it did not stop a quiet check, Retry is left.
    QCOMPARE(window->CurrentButtonState(), ButtonState::Retry);
    QCOMPARE(window->PressCount(), 0);
    // Retry starts the check again.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(window->CurrentButtonState(), ButtonState::Cancel);
    // Only the Retry press is counted, and it starts exactly one update check.
    QCOMPARE(window->PressCount(), 1);
    QCOMPARE(LogCollector::Count(QStringLiteral("Checking for updates")), 1);
    // Play starts the game; with none installed the player is told and Play
    // is offered again.
    window->SetButtonToPlay();
    // Taken as a baseline, so only the box raised by this Play press is counted.
    const int boxes = m_boxes->Shown().size();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(LogCollector::Count(QStringLiteral("Starting the game")), 1);
    QCOMPARE(m_boxes->Shown().size(), boxes + 1);
    // With no game installed, Play is offered again and no other state is left.
    QCOMPARE(window->CurrentButtonState(), ButtonState::Play);
}

void TestMainDialog::progressLine_data()
{
    // Columns: title, download detail, patch detail, and the label text expected.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("patch");
    QTest::addColumn<QString>("expected");
    // %1: the title as translated by the window.
    QTest::newRow("title only") << "@LAUNCHER_MAINDIALOG_CHECKING_GAME_DATA_INTEGRITY"
                                << ""
                                << ""
                                << "   %1";
    // With both details set, the download detail wins: "   " + "Title" + " - " + "3 MB".
    QTest::newRow("download wins") << "Title"
                                   << "3 MB"
                                   << "patching"
                                   << "   Title - 3 MB";
    QTest::newRow("patch when no download") << "Title"
                                            << ""
                                            << "patching"
                                            << "   Title - patching";
    // An empty title still keeps the separator: three spaces, nothing, then " - 3 MB", giving four
    // spaces before the dash.
    QTest::newRow("detail without title") << ""
                                          << "3 MB"
                                          << ""
                                          << "    - 3 MB";
}

void TestMainDialog::progressLine()
{
    QFETCH(QString, title);
    QFETCH(QString, download);
    QFETCH(QString, patch);
    QFETCH(QString, expected);

    auto window = MakeWindow();
    // Bar maximum 2000 and value 500; these should appear on the bar unchanged.
    window->SetProgressFields(title, download, patch, 2000, 500);
    window->UpdateProgressUI(true, true);
    auto* stack = window->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    auto* text = window->findChild<QLabel*>(QStringLiteral("progressText"));
    auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    // Page 1 of the stack holds the progress bar and its text.
    QCOMPARE(stack->currentIndex(), 1);
    // Only the row whose title is a key needs the window's translation filled in.
    if (expected.contains(QLatin1String("%1")))
        expected = expected.arg(MainDialog::Tr(title));
    QVERIFY(!expected.contains(QLatin1String("@LAUNCHER")));
    QCOMPARE(text->text(), expected);
    QVERIFY(!text->isHidden());
    QCOMPARE(bar->maximum(), 2000);
    QCOMPARE(bar->value(), 500);

    window->SetMainText(QStringLiteral("Not enough space!"));
    // Setting main text switches the stack back to page 0, the text page.
    QCOMPARE(stack->currentIndex(), 0);
}

void TestMainDialog::fontsArePixelSized()
{
    auto window = MakeWindow();
    // The bundled faces, under the family names they report themselves.
    QVERIFY(!LauncherFonts::TextFamily().isEmpty());
    QVERIFY(!LauncherFonts::HeadlineFamily().isEmpty());
    struct Expected
    {
        const char* name;
        QString family;
        int pixels;
    };
    // Small text widgets use the text face at 10 px; the two buttons use the headline face at 16
    // px.
    const QList<Expected> table{
        {"timeLabel", LauncherFonts::TextFamily(), 10},
        {"labelMainLabel", LauncherFonts::TextFamily(), 10},
        {"comboBoxServer", LauncherFonts::TextFamily(), 10},
        {"forumButton", LauncherFonts::HeadlineFamily(), 16},
        {"playButton", LauncherFonts::HeadlineFamily(), 16},
    };
    for (const Expected& row : table) {
        auto* widget = window->findChild<QWidget*>(QString::fromLatin1(row.name));
        // The object name is the message, so a renamed widget shows up in the failure.
        QVERIFY2(widget, row.name);
        QCOMPARE(widget->font().family(), row.family);
        QCOMPARE(widget->font().pixelSize(), row.pixels);
    }
}

void TestMainDialog::serverComboMapsThroughKeys()
{
    auto window = MakeWindow();
    auto* combo = window->findChild<QComboBox*>(QStringLiteral("comboBoxServer"));
    // Two rows because developer mode is off; playground sits at combo position 1 but third in the
    // catalogue.
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemData(0).toString(), QStringLiteral("live"));
    QCOMPARE(combo->itemData(1).toString(), QStringLiteral("playground"));
    QCOMPARE(window->CurrentServerKey(), QStringLiteral("live"));

    // Switching servers is allowed only while idle, so the window is put in Play first.
    window->SetButtonToPlay();
    combo->setCurrentIndex(1);
    QCOMPARE(window->CurrentServerKey(), QStringLiteral("playground"));
    // Picking a server starts work again, which shows as Cancel.
    QCOMPARE(window->CurrentButtonState(), ButtonState::Cancel);
    // The news URL is the chosen row's newsbox base with news.html appended.
    QVERIFY(
        window->NewsPageUrl().toString().endsWith(QLatin1String("/playground/launcher_newsbox/news.html")));

    // The choice is what the next start selects.
    window->SaveMainDialogSettings();
    QCOMPARE(QSettings().value(QStringLiteral("server")).toString(), QStringLiteral("playground"));
    auto next = MakeWindow();
    QCOMPARE(next->CurrentServerKey(), QStringLiteral("playground"));
    QCOMPARE(next->findChild<QComboBox*>(QStringLiteral("comboBoxServer"))->currentIndex(), 1);
}

void TestMainDialog::serverSwitchWhileBusy_data()
{
    // Columns: whether a manifest has arrived, whether the list was refilled in developer mode,
    // the server expected afterwards, and the number of boxes expected.
    QTest::addColumn<bool>("manifestReceived");
    QTest::addColumn<bool>("refilled");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("boxes");
    // Before the first manifest nothing of value runs: the switch abandons it.
    QTest::newRow("before the manifest") << false << false << "live" << 0;
    // Once a manifest has arrived, the switch is refused with one error box and the window stays
    // on playground.
    QTest::newRow("after the manifest") << true << false << "playground" << 1;
    // Developer mode lists more rows, so the server in use has moved down.
    QTest::newRow("list refilled") << true << true << "playground" << 1;
}

void TestMainDialog::serverSwitchWhileBusy()
{
    QFETCH(bool, manifestReceived);
    QFETCH(bool, refilled);
    QFETCH(QString, server);
    QFETCH(int, boxes);

    // The stored key makes the new window start on playground.
    QSettings().setValue(QStringLiteral("server"), QStringLiteral("playground"));
    auto window = MakeWindow();
    auto* combo = window->findChild<QComboBox*>(QStringLiteral("comboBoxServer"));
    QCOMPARE(window->CurrentServerKey(), QStringLiteral("playground"));
    if (refilled) {
        MainDialog::bDeveloperMode = true;
        // Refills the combo with all five rows while the window keeps its server.
        window->FillServerOptions();
    }
    if (manifestReceived)
        window->SetManifestReceived(QDateTime::currentDateTime());
    // Built in Cancel, so the window is busy for every row.
    QVERIFY(!window->IsIdle());
    combo->setEnabled(true); // as a popup opened before the work started could
    // Looked up by key because live's position depends on which rows are listed.
    combo->setCurrentIndex(combo->findData(QStringLiteral("live")));

    QCOMPARE(window->CurrentServerKey(), server);
    QCOMPARE(combo->currentData().toString(), server);
    QCOMPARE(m_boxes->Shown().size(), boxes);
    if (boxes) {
        // The refusal is a critical box with the translated error title and text, and the work
        // keeps running.
        const MessageBoxes::Message& box = m_boxes->Shown().first();
        QCOMPARE(box.icon, MessageBoxes::Critical);
        QCOMPARE(box.title, trKey("@LAUNCHER_MAINDIALOG_ERROR"));
        QCOMPARE(box.text, trKey("@LAUNCHER_MAINDIALOG_CANNOT_SWITCH_SERVERS_RIGHT_NO"));
        QCOMPARE(window->CurrentButtonState(), ButtonState::Cancel);
    }
}

void TestMainDialog::developerSequence_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    // The sequence is matched case-sensitively and must be typed unbroken, though other keys may
    // come before it.
    QTest::newRow("exact") << "lantern8owl" << true;
    QTest::newRow("after other keys") << "hello lantern8owl" << true;
    QTest::newRow("capital letter") << "Lantern8owl" << false;
    QTest::newRow("interrupted") << "lantern8 owl" << false;
}

void TestMainDialog::developerSequence()
{
    QFETCH(QString, typed);
    QFETCH(bool, enabled);

    auto window = MakeWindow();
    auto* combo = window->findChild<QComboBox*>(QStringLiteral("comboBoxServer"));
    // Each character goes to the window as a separate key press.
    QTest::keyClicks(window.get(), typed);

    QCOMPARE(MainDialog::bDeveloperMode, enabled);
    // Five rows once developer mode is on, two otherwise.
    QCOMPARE(combo->count(), enabled ? 5 : 2);
    // Turning developer mode on raises exactly one box.
    QCOMPARE(m_boxes->Shown().size(), enabled ? 1 : 0);
    if (enabled) {
        QCOMPARE(m_boxes->Shown().first().title, QStringLiteral("Tessary Online"));
        QCOMPARE(m_boxes->Shown().first().text, trKey("@LAUNCHER_MAINDIALOG_DEVELOPER_MODE_ENABLED"));
    }
    // No key closes the window.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QVERIFY(!window->HasQuit());
}

void TestMainDialog::fitsTheScreen_data()
{
    QTest::addColumn<int>("available");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("zoom");
    // For 600 available pixels the window drops to 540 high. The width keeps 1024:608, so
    // 1024×540/608 ≈ 909, and the page zoom is 540/608 ≈ 0.888.
    QTest::newRow("small screen") << 600 << QSize(909, 540) << 540.0 / 608.0;
    // With 1080 available pixels the window keeps its design size and a zoom of 1.
    QTest::newRow("large screen") << 1080 << QSize(1024, 608) << 1.0;
}

void TestMainDialog::fitsTheScreen()
{
    QFETCH(int, available);
    QFETCH(QSize, size);
    QFETCH(double, zoom);

    // The window reads the available height from this lambda instead of the screen.
    MainDialog::SetAvailableHeightSource([available] { return available; });
    auto window = MakeWindow();
    // Starts at the design size; with a small height the window shrinks itself once shown.
    window->resize(1024, 608);
    window->show();
    // Polled, because the resize can come after show() through the event loop.
    QTRY_COMPARE(window->size(), size);
    auto* view = window->findChild<TessaryWebView*>(QStringLiteral("webView"));
    // The web view is 10 pixels larger than the window in each direction.
    QCOMPARE(view->size(), size + QSize(10, 10));
    // Compared within 0.002 because the zoom is a ratio of integer sizes.
    QVERIFY(qAbs(view->page()->zoomFactor() - zoom) < 0.002);
    // The bars follow the size.
    auto* bottom = window->findChild<QWidget*>(QStringLiteral("BottomBar"));
    // QRect::bottom() is top + height − 1, so for 540 rows the bar must end at row 539.
    QCOMPARE(bottom->geometry().bottom(), size.height() - 1);
    QCOMPARE(bottom->width(), size.width());
}

void TestMainDialog::linksGoToTheBrowserOnce()
{
    UrlRecorder browser;
    // All four schemes are caught, so a file or mailto link the window opened would also be
    // recorded here rather than reaching a real handler.
    for (const char* scheme : {"http", "https", "file", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");

    auto window = MakeWindow();
    auto* shop = window->findChild<QPushButton*>(QStringLiteral("shopButton"));
    QTest::mouseClick(shop, Qt::LeftButton);
    // The second click falls inside the cooldown, so only one shop URL is recorded.
    QTest::mouseClick(shop, Qt::LeftButton);
    QCOMPARE(browser.opened,
             QList<QUrl>{LauncherLogic::LinkUrl(LauncherLogic::Link::Shop, window->Language())});

    // Once the cooldown is over (its timer stopped here instead of waited
    // out) the next link opens; a link the page reports opens the same way.
    window->findChild<QTimer*>(QStringLiteral("browserCooldown"))->stop();
    // A hovered link followed by a mouse release on the view opens that link.
    window->onLinkHovered(QStringLiteral("https://www.tessary.invalid/en/news"));
    emit window->findChild<TessaryWebView*>(QStringLiteral("webView"))->mouseReleased();
    QCOMPARE(browser.opened.size(), 2);
    QCOMPARE(browser.opened.last(), QUrl(QStringLiteral("https://www.tessary.invalid/en/news")));

    // Only web pages leave the launcher, cooldown or not.
    window->findChild<QTimer*>(QStringLiteral("browserCooldown"))->stop();
    // A file path, a mailto link and an https URL with no host must all be refused.
    for (const char* link : {"file:///etc/passwd", "mailto:a@b.invalid", "https:///nohost"}) {
        window->onLinkHovered(QString::fromLatin1(link));
        window->onLinkClicked();
    }
    // Moving off every link leaves nothing to open.
    window->onLinkHovered(QString());
    window->onLinkClicked();
    QCOMPARE(browser.opened.size(), 2);

    // The recorder lives on this stack frame, so the handlers are removed before it is destroyed.
    for (const char* scheme : {"http", "https", "file", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TestMainDialog::newsPagePassword_data()
{
    // Columns: the URL that asks for a login, and whether the window should answer with the news
    // view credentials.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("answered");
    // The live row's update site (https, as the test's server list sets it).
    QTest::newRow("own update site") << "https://127.0.0.1:1/live/autoupdate/manifest.xml" << true;
    // The same host over plain http gets nothing.
    QTest::newRow("own site over http") << "http://127.0.0.1:1/live/autoupdate/" << false;
    // A host that merely contains the name is a different host.
    QTest::newRow("name inside a foreign host") << "https://tessaryonline.evil.invalid/" << false;
    // A name placed before '@' is the user part, not the host, so it must not count.
    QTest::newRow("own host as user part") << "https://update.live.tessary.invalid@evil.invalid/" << false;
}

void TestMainDialog::newsPagePassword()
{
    QFETCH(QString, url);
    QFETCH(bool, answered);

    auto window = MakeWindow();
    QAuthenticator authenticator;
    // Called directly, with no page, to test only the host check.
    window->onAuthenticationRequired(QUrl(url), &authenticator);
    const LauncherLogic::Credentials login = LauncherLogic::NewsViewCredentials();
    // Password and user are compared as a pair: either both are filled in or neither is.
    QCOMPARE(authenticator.password() == login.m_sPassword, answered);
    QCOMPARE(authenticator.user() == login.m_sUser, answered);
    // The password must not appear in any log line.
    QCOMPARE(LogCollector::Count(login.m_sPassword), 0);
}

void TestMainDialog::languageSwitchRetranslates()
{
    QTranslator german;
    // The German file is loaded separately, so expected texts come from the translation file
    // rather than from the window.
    QVERIFY(german.load(LauncherLogic::TranslationFileName(QStringLiteral("DE")),
                        LauncherLogic::BundleResourcesFolder()));
    // Uses the "MainDialog" context, the same one the window translates under.
    const auto inGerman = [&german](const char* key) { return german.translate("MainDialog", key); };

    auto window = MakeWindow();
    // Starting in English makes the later switch to German a real change.
    window->SwitchLanguage(QStringLiteral("EN"));
    // Texts are set by key, so the language switch must translate these stored keys again.
    window->SetMainText(QStringLiteral("@LAUNCHER_MAINDIALOG_CHECKING_SERVER_STATUS"));
    window->SetProgressFields(QStringLiteral("@LAUNCHER_MAINDIALOG_CHECKING_GAME_DATA_INTEGRITY"), QString(),
                              QString(), 10, 1);
    window->UpdateProgressUI();

    window->SwitchLanguage(QStringLiteral("DE"));
    QCOMPARE(window->Language(), QStringLiteral("DE"));
    const QList<QPair<const char*, const char*>> table{
        {"playButton", "@LAUNCHER_MAINDIALOG_CANCEL"},
        {"forumButton", "@LAUNCHER_MAINDIALOG_FORUM"},
        {"newsButton", "@LAUNCHER_MAINDIALOG_NEWS"},
        {"shopButton", "@LAUNCHER_MAINDIALOG_SHOP"},
        {"accountButton", "@LAUNCHER_MAINDIALOG_ACCOUNT"},
        {"supportButton", "@LAUNCHER_MAINDIALOG_SUPPORT"},
        {"settingsButton", "@LAUNCHER_MAINDIALOG_SETTINGS"},
    };
    for (const auto& row : table) {
        auto* button = window->findChild<QPushButton*>(QString::fromLatin1(row.first));
        QCOMPARE(button->text().simplified(), inGerman(row.second).simplified());
    }
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("labelMainLabel"))->text(),
             inGerman("@LAUNCHER_MAINDIALOG_CHECKING_SERVER_STATUS"));
    // The three leading spaces belong to the progress line format, as in progressLine.
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("progressText"))->text(),
             QStringLiteral("   ") + inGerman("@LAUNCHER_MAINDIALOG_CHECKING_GAME_DATA_INTEGRITY"));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("timeLabel"))->toolTip(),
             inGerman("@LAUNCHER_MAINDIALOG_SERVER_TIME"));
    // No key shows through anywhere.
    for (auto* button : window->findChildren<QAbstractButton*>())
        QVERIFY2(!button->text().contains(QLatin1String("@LAUNCHER")), qPrintable(button->text()));

    // A language without a file shows the keys and says so in the log.
    window->SwitchLanguage(QStringLiteral("XX"));
    QCOMPARE(window->findChild<QPushButton*>(QStringLiteral("shopButton"))->text(),
             QStringLiteral("@LAUNCHER_MAINDIALOG_SHOP"));
    QCOMPARE(LogCollector::Count(QStringLiteral("can't load translation file")), 1);
}

void TestMainDialog::steamHidesWebButtons()
{
    auto window = MakeWindow(true);
    // The steam flag hides the four buttons that open web pages and keeps forum, settings and the
    // window buttons.
    for (const char* name : {"shopButton", "newsButton", "supportButton", "accountButton"})
        QVERIFY2(window->findChild<QWidget*>(QString::fromLatin1(name))->isHidden(), name);
    for (const char* name : {"forumButton", "settingsButton", "minimizeButton", "closeButton"})
        QVERIFY2(!window->findChild<QWidget*>(QString::fromLatin1(name))->isHidden(), name);
}

void TestMainDialog::closingQuits_data()
{
    // Three ways to close: the window manager's close, reject(), and the window's own close
    // button.
    QTest::addColumn<QString>("how");
    QTest::newRow("window manager") << "close";
    QTest::newRow("reject") << "reject";
    QTest::newRow("close button") << "button";
}

void TestMainDialog::closingQuits()
{
    QFETCH(QString, how);

    auto window = MakeWindow();
    window->show();
    window->SetButtonToPlay();
    // Choosing position 1 selects playground while idle, but nothing is saved yet.
    window->findChild<QComboBox*>(QStringLiteral("comboBoxServer"))->setCurrentIndex(1);
    QCOMPARE(QSettings().value(QStringLiteral("server")).toString(), QString());

    if (how == QLatin1String("close"))
        window->close();
    else if (how == QLatin1String("reject"))
        window->reject();
    else
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);

    // Each way ends in exactly one exit call, with code 0.
    QCOMPARE(m_exitCodes, QList<int>{0});
    QVERIFY(window->HasQuit());
    // Saved on the way out; the window was not simply closed.
    QCOMPARE(QSettings().value(QStringLiteral("server")).toString(), QStringLiteral("playground"));
    // The exit function only records the code, so the window is still on screen afterwards.
    QVERIFY(window->isVisible());
    // Quitting stops the startup timer, so no delayed start fires afterwards.
    QVERIFY(!window->findChild<QTimer*>(QStringLiteral("startupTimer"))->isActive());
}

void TestMainDialog::quitEndsTheProcess()
{
    // The C library's exit, with the news page and its web engine running.
    QProcess child;
    // Starts this same test binary in child mode (see main), which shows the page and then quits
    // for real.
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--quit-child")});
    // 90 s, longer than the child's own 60 s limit, so a child that hangs still ends with code
    // 102.
    QVERIFY(child.waitForFinished(90000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // Code 3 is the one the child passes to Quit; 100–102 would mean its setup or page load
    // failed.
    QCOMPARE(child.exitCode(), 3);
    // The child uses this process's home, so the server it saved while quitting can be read here.
    QCOMPARE(QSettings().value(QStringLiteral("server")).toString(), QStringLiteral("live"));
}

void TestMainDialog::questionAnswersThroughTheSeam_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestMainDialog::questionAnswersThroughTheSeam()
{
    QFETCH(bool, yes);
    auto window = MakeWindow();
    // The recorder gives this answer instead of waiting for a click.
    m_boxes->SetAnswer(yes);
    // The window's answer must be exactly the recorded one.
    QCOMPARE(window->OnQuestion(window.get(), QStringLiteral("Repair"), QStringLiteral("Repair the game?")),
             yes);
    QCOMPARE(m_boxes->Shown().size(), 1);
    const MessageBoxes::Message& box = m_boxes->Shown().first();
    QCOMPARE(box.icon, MessageBoxes::Question);
    QCOMPARE(box.acceptText, QStringLiteral("Yes"));
    QCOMPARE(box.rejectText, QStringLiteral("No"));
    // The box must be a question with Yes/No buttons, owned by the window that asked.
    QCOMPARE(box.parent, window.get());
}

void TestMainDialog::rootRunsWithoutSandbox()
{
    // geteuid reports the effective user; root is user 0.
    if (geteuid() != 0)
        QSKIP("only root needs the web engine's sandbox switched off");
    QTemporaryDir home;
    // The log path is built from HOME and the organization and application names set in main.
    const QString log = home.path() + QStringLiteral("/.local/share/Quillmark GmbH/Tessary Online Launcher/"
                                                     "launcher.log");
    // Without the switch the test environment sets for every test.
    std::unique_ptr<QProcess> launcher(StartLauncher(home.path(), QStringList(), QProcessEnvironment(),
                                                     {QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")}));
    QVERIFY(launcher->waitForStarted());
    // The first page load finishes only when the page's renderer could start.
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(TestUtils::ReadFile(log)).contains(QLatin1String("OSNAME")),
                             60000);
    // The launcher has no quit switch here, so it is killed once the log has been seen.
    launcher->kill();
    launcher->waitForFinished();
    const QString text = QString::fromUtf8(TestUtils::ReadFile(log));
    // The launcher must log, as a warning, that it switched the sandbox off.
    QVERIFY(text.contains(QLatin1String("WARN ")) && text.contains(QLatin1String("sandbox is switched off")));
}

void TestMainDialog::otherLauncherStopsConstruction_data()
{
    QTest::addColumn<bool>("steam");
    // The steam flag skips the other-launcher check, so that window is built normally.
    QTest::newRow("second launcher") << false;
    QTest::newRow("steam skips the check") << true;
}

void TestMainDialog::otherLauncherStopsConstruction()
{
    QFETCH(bool, steam);

    QSettings().setValue(QStringLiteral("server"), QStringLiteral("playground"));
    // Forces the check to report another launcher.
    MainDialog::SetOtherLauncherCheck([] { return true; });
    auto window = MakeWindow(steam);

    // A refused window quits with code 0 during construction.
    QCOMPARE(window->HasQuit(), !steam);
    QCOMPARE(m_exitCodes, steam ? QList<int>() : QList<int>{0});
    QCOMPARE(m_boxes->Shown().size(), steam ? 0 : 1);
    // Construction stops before the startup timer and web view exist.
    QCOMPARE(window->findChild<QTimer*>(QStringLiteral("startupTimer")) != nullptr, steam);
    QCOMPARE(window->findChild<QWidget*>(QStringLiteral("webView")) != nullptr, steam);
    // The refusal is logged exactly once.
    QCOMPARE(LogCollector::Count(QStringLiteral("There is already an Tessary Online Launcher running.")),
             steam ? 0 : 1);
    if (!steam) {
        const MessageBoxes::Message& box = m_boxes->Shown().first();
        // The refusal is an information box with the translated title and text.
        QCOMPARE(box.icon, MessageBoxes::Information);
        QCOMPARE(box.title, trKey("@LAUNCHER_MAINDIALOG_ALREADY_RUNNING"));
        QCOMPARE(box.text, trKey("@LAUNCHER_MAINDIALOG_THERE_IS_ALREADY_AN_TESSARY_ON"));
        // The first launcher's choice of server is left alone.
        QCOMPARE(QSettings().value(QStringLiteral("server")).toString(), QStringLiteral("playground"));
    }
}

QProcess* TestMainDialog::StartLauncher(const QString& home, const QStringList& arguments,
                                        const QProcessEnvironment& extra, const QStringList& removed)
{
    // Starts from this process's environment, which already has the variables set in main and
    // initTestCase.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    // The XDG folders are removed so paths follow the given HOME; the bundle variable is removed
    // too.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TESSARY_BUNDLE_PARENT"})
        env.remove(QLatin1String(name));
    // Extra variables go in after the defaults, and removals come last, so a removal beats both.
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    for (const QString& key : removed)
        env.remove(key);
    // Parented to the test object; callers hold it in a unique_ptr so each test's process is
    // deleted when that test ends.
    auto* process = new QProcess(this);
    process->setProcessEnvironment(env);
    // The test's server list comes first, followed by any arguments the caller passes.
    process->start(QStringLiteral(TESSARY_LAUNCHER_PATH),
                   QStringList{QStringLiteral("--servers"), m_sServerList} + arguments);
    return process;
}

void TestMainDialog::secondLauncherProcessExits_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("box");
    // A second plain launcher must show a box and log the refusal; a steam launcher skips the
    // check and does neither.
    QTest::newRow("second launcher") << QStringList() << true;
    QTest::newRow("steam") << QStringList{"--steam"} << false;
}

void TestMainDialog::secondLauncherProcessExits()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, box);

    // Both launchers share this home, so they see each other and write the same log.
    QTemporaryDir home;
    const QString log = home.path() + QStringLiteral("/.local/share/Quillmark GmbH/Tessary Online Launcher/"
                                                     "launcher.log");
    std::unique_ptr<QProcess> first(StartLauncher(home.path(), QStringList()));
    QVERIFY(first->waitForStarted());
    // The first launcher counts as up once OSNAME is in the log.
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(TestUtils::ReadFile(log)).contains(QLatin1String("OSNAME")),
                             60000);

    QProcessEnvironment extra;
    // Lets the second launcher's boxes answer themselves, so it never waits for a click.
    extra.insert(QStringLiteral("TESSARY_AUTO_ANSWER_BOXES"), QStringLiteral("1"));
    // A launcher that passes the check leaves as soon as its event loop runs.
    extra.insert(QStringLiteral("TESSARY_QUIT_AFTER_START"), QStringLiteral("1"));
    std::unique_ptr<QProcess> second(StartLauncher(home.path(), arguments, extra));
    QVERIFY(second->waitForFinished(60000));
    // A shown box appears as a "box: " line on standard error, which is what the box column
    // checks.
    const QString stdErr = QString::fromLocal8Bit(second->readAllStandardError());
    const QString secondLog = QString::fromUtf8(TestUtils::ReadFile(log));

    // The first launcher has no quit switch, so it is killed once both outputs have been read.
    first->kill();
    first->waitForFinished();

    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    // Exit code 0 both when refused and when quitting right after start.
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(stdErr.contains(QLatin1String("box: ")), box);
    QCOMPARE(secondLog.contains(QLatin1String("There is already an Tessary Online Launcher running.")), box);
    // The refused launcher never got as far as selecting a server.
    QCOMPARE(secondLog.contains(QLatin1String("Server selected: ")), !box);
}

void TestMainDialog::malformedServerListKeepsCompiledRows()
{
    QTemporaryDir home;
    // The JSON stops in the middle of the first entry.
    const QString broken = WriteServerList(QStringLiteral("broken.json"), "{\"servers\": [ {\"key\": ");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    // Without this the launcher would keep running and the wait below would time out.
    env.insert(QStringLiteral("TESSARY_QUIT_AFTER_START"), QStringLiteral("1"));
    // Unlike StartLauncher, TESSARY_BUNDLE_PARENT is left in place here.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.remove(QLatin1String(name));
    QProcess launcher;
    launcher.setProcessEnvironment(env);
    launcher.start(QStringLiteral(TESSARY_LAUNCHER_PATH), QStringList{QStringLiteral("--servers"), broken});
    QVERIFY(launcher.waitForFinished(60000));
    QCOMPARE(launcher.exitCode(), 0);

    const QStringList lines = TestUtils::ReadLines(
        home.path() + QStringLiteral("/.local/share/Quillmark GmbH/Tessary Online Launcher/launcher.log"));
    // True if some log line starts with the given level and contains the given text.
    const auto has = [&lines](const QString& start, const QString& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(start) && line.contains(text);
        });
    };
    // The failed load is logged at ERROR and names the broken file; the whole log is the failure
    // message.
    QVERIFY2(has(QStringLiteral("ERROR"), broken), qPrintable(lines.join(QLatin1Char('\n'))));
    // The compiled live row: its news page lies on the maker's web site.
    QVERIFY(has(QStringLiteral("INFO"), QStringLiteral("Server selected: live")));
    const ServerEntry live = ServerCatalogue::CompiledRows().first();
    // The first compiled row's launcher URL uses https.
    QVERIFY(live.m_sLauncherUrl.startsWith(QLatin1String("https://")));
}

void TestMainDialog::screenshots()
{
    // Screenshots are written into the build folder so they stay with the bundle.
    const QString folder = buildFolder() + QStringLiteral("/screenshots");
    QVERIFY(QDir().mkpath(folder));
    // With 1080 available pixels the window keeps its full 1024×608 size.
    MainDialog::SetAvailableHeightSource([] { return 1080; });

    auto window = MakeWindow();
    QVERIFY(WaitForPage(*window));
    window->SwitchLanguage(QStringLiteral("EN"));
    // A fixed manifest time makes the drawn time the same on every run.
    window->SetManifestReceived(QDateTime(QDate(2026, 12, 1), QTime(9, 30)));

    // Each entry names a file and holds a lambda that puts the window into that state.
    const QList<QPair<QString, std::function<void()>>> states{
        {QStringLiteral("play"),
         [&] {
             window->SetButtonToPlay();
             window->SetMainText(QString());
         }},
        {QStringLiteral("update"),
         [&] {
             window->SetButtonToUpdate();
             window->SetMainText(QStringLiteral("@LAUNCHER_MAINDIALOG_NEW_VERSION_AVAILABLE__"),
                                 QStringLiteral("1.4.002"));
         }},
        {QStringLiteral("retry"),
         [&] {
             window->SetButtonToRetry();
             window->SetMainText(QStringLiteral("@LAUNCHER_MAINDIALOG_ERROR_COULD_NOT_VERIFY_IDENTI"));
         }},
        {QStringLiteral("cancel"),
         [&] {
             window->SetButtonToCancel();
             // Bar maximum 1887437 and value 524288, beside a text for 512.0 of 1843.2 MB.
             window->SetProgressFields(QStringLiteral("@LAUNCHER_MAINDIALOG_CHECKING_GAME_DATA_INTEGRITY"),
                                       QStringLiteral("512.0 MB / 1843.2 MB"), QString(), 1887437, 524288);
             window->UpdateProgressUI(true, true);
         }},
    };
    // The page is drawn by the web engine's own surface, which only a grab
    // of the screen sees; wait until its headline shows.
    window->raise();
    // Grabs from the screen, because the page is drawn on the web engine's own surface, which
    // grabbing the widget would not capture.
    const auto shot = [&window] {
        return QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
    };
    // Scans rows 60–199 and columns 100–599 in steps of 2 for a bright warm pixel such as the
    // headline's colour; the page's near-black background never passes.
    const auto pageShows = [](const QImage& image) {
        for (int y = 60; y < 200; y += 2) {
            for (int x = 100; x < 600; x += 2) {
                const QColor colour = image.pixelColor(x, y);
                if (colour.red() > 180 && colour.green() > 150)
                    return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(pageShows(shot()), 20000);

    for (const auto& state : states) {
        // Applies one state, then lets the window process the changes before the grab.
        state.second();
        QCoreApplication::processEvents();
        QImage image;
        // The assignment keeps the last grab taken, which is the one checked and saved.
        QTRY_VERIFY_WITH_TIMEOUT(pageShows(image = shot()), 5000);
        // Dividing by the device pixel ratio gives the size in logical pixels, so high-DPI screens
        // pass too.
        QCOMPARE(image.size() / image.devicePixelRatio(), QSize(1024, 608));
        QVERIFY(image.save(folder + QStringLiteral("/window-") + state.first + QStringLiteral(".png")));
        // The action button is red.
        auto* button = window->findChild<QPushButton*>(QStringLiteral("playButton"));
        // Samples 12 pixels in from the button's left edge at half its height, mapped into window
        // coordinates to match the grab.
        const QColor centre = image.pixelColor(button->mapTo(window.get(), QPoint(12, button->height() / 2)));
        // Red above twice the green; the colour's name is the failure message.
        QVERIFY2(centre.red() > 2 * centre.green(), qPrintable(centre.name()));
    }
}

int main(int argc, char** argv)
{
    // A private home for settings, the preference store and the log, and the
    // build folder as the bundle's place so the translations are found; both
    // before the application object reads them.
    // The child of quitEndsTheProcess shares its parent's home.
    const bool quitChild = argc > 1 && qstrcmp(argv[1], "--quit-child") == 0;
    // The temporary folder lives until main returns, and is removed afterwards.
    QTemporaryDir home;
    // The child keeps the HOME it inherits from its parent, so both use the same settings and log.
    if (!quitChild)
        qputenv("HOME", home.path().toLocal8Bit());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qunsetenv(name);
    qputenv("TESSARY_BUNDLE_PARENT", buildFolder().toLocal8Bit());
    // Set for every test; rootRunsWithoutSandbox removes it for its launcher on purpose.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // QSettings and the log folder take their paths from these names.
    QCoreApplication::setApplicationName(QStringLiteral("Tessary Online Launcher"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark GmbH"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("com.quillmark"));
    // Qt WebEngine needs shared OpenGL contexts set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);

    QApplication app(argc, argv);
    // Fixes the default locale, so formatting does not depend on the machine running the tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // Child mode of quitEndsTheProcess: the window with its page up, then
    // Quit() for real.
    if (quitChild) {
        QTemporaryDir files;
        NewsServer news;
        // Exit codes 100 and 101 mark setup failures, so the parent can tell them from the quit
        // code 3.
        if (!news.listen(QHostAddress::LocalHost))
            return 100;
        // A single live row with only a launcher URL, which points at this child's own news
        // server.
        const QByteArray list = "{\"servers\": [{\"key\": \"live\", \"launcher\": \"http://127.0.0.1:" +
                                QByteArray::number(news.serverPort()) + "/launcher/\"}]}";
        QString error;
        if (!TestUtils::WriteFile(files.filePath(QStringLiteral("servers.json")), list) ||
            !ServerCatalogue::LoadOverrides(files.filePath(QStringLiteral("servers.json")), error))
            return 101;
        // Records boxes so none waits for a click in the child.
        MessageBoxRecorder boxes;
        MainDialog::SetOtherLauncherCheck([] { return false; });
        MainDialog window(false, QString(), false, false);
        auto* page = window.findChild<TessaryWebView*>(QStringLiteral("webView"))->page();
        // Quit is queued with a zero timer, so it runs after the loadFinished handlers have
        // returned.
        QObject::connect(page, &QWebEnginePage::loadFinished, &window,
                         [&window] { QTimer::singleShot(0, &window, [&window] { window.Quit(3, true); }); });
        // If the page never loads, the child ends with 102 after 60 s without any cleanup, and the
        // parent sees that instead of 3.
        QTimer::singleShot(60000, &app, [] { std::_Exit(102); });
        return app.exec();
    }
    // Normal mode runs the test object, which uses the rest of the command line as test arguments.
    TestMainDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_maindialog.moc"
