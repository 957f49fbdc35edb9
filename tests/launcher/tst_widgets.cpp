/*
 * Tests for the launcher's custom widgets: the button's signal order, the combo box's key and
 * popup handling, the combo proxy style, the web view's input filtering, the font set, and the
 * styled message and password boxes. The web tests load kLink, whose script writes its mouse
 * counters into the page title, so loadLinkPage and syncInput can read the page's state back
 * through titleChanged. The box tests answer modal boxes from timers (answerNextBox, singleShot),
 * because showing a box blocks in its own event loop. initTestCase installs the log collector that
 * the wrapper test reads, and styledBoxAnswersByRole resets the presenter it installs.
 */
#include "LogCollector.h"
#include "MessageBoxRecorder.h"

#include "launcher/widgets/LauncherFonts.h"
#include "launcher/widgets/StyledMessageBox.h"
#include "launcher/widgets/TessaryButton.h"
#include "launcher/widgets/TessaryComboBox.h"
#include "launcher/widgets/TessaryComboBoxProxyStyle.h"
#include "launcher/widgets/TessaryWebView.h"

#include <QApplication>
#include <QCommonStyle>
#include <QDialog>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QWebEnginePage>
#include <QtTest>

#include <functional>

namespace {

// A child of the web view that records which of the events sent to it got
// past the view's filter.
class EventProbe : public QWidget
{
public:
    using QWidget::QWidget;
    // Types of the mouse and key events that reached event(), in order of arrival; no other event
    // type is recorded.
    QList<QEvent::Type> received;
    // Key codes of the received KeyPress events, one per KeyPress entry in received.
    QList<int> keys;

protected:
    // Consumes mouse presses, releases, double clicks and key presses by returning true, so
    // nothing else handles them; every other event goes to QWidget as usual.
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            received.append(event->type());
            return true;
        case QEvent::KeyPress:
            received.append(event->type());
            keys.append(static_cast<QKeyEvent*>(event)->key());
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

// A base style that asks for the menu-style combo popup, as the macOS style does.
class MenuPopupStyle : public QCommonStyle
{
public:
    // Besides asking for the menu popup, this returns a distinctive value for an unrelated hint,
    // so a test can see whether a proxy forwards other hints to this base unchanged.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 1;
        if (hint == SH_ToolTip_WakeUpDelay)
            return 4242;
        return QCommonStyle::styleHint(hint, option, widget, returnData);
    }
};

// Builds a left-button event: only a press reports the button as held, a release reports no held
// buttons, and a move carries no button at all. sendEvent delivers it synchronously, so the
// target's filters have run by the time this returns.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& pos)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Keeps looking for the visible modal message box and hands it to `answer`
// once, so a test can run a box's nested event loop without ever blocking.
void answerNextBox(std::function<void(QMessageBox*)> answer)
{
    // Has no parent and deletes itself through deleteLater once a box is found; it polls every 10
    // ms.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer]() {
        // Only a visible QMessageBox counts; any other modal widget is skipped until a box
        // appears.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before answer runs, so the callback is handed only this one box even if
        // answering spins the event loop.
        timer->stop();
        timer->deleteLater();
        answer(box);
    });
    timer->start();
}

// Returns the first button whose role matches, or nullptr; for example a single-button box has no
// NoRole button.
QAbstractButton* buttonWithRole(QMessageBox* box, QMessageBox::ButtonRole role)
{
    const QList<QAbstractButton*> buttons = box->buttons();
    for (QAbstractButton* button : buttons) {
        if (box->buttonRole(button) == role)
            return button;
    }
    return nullptr;
}

// The link fills the top 400 px, which covers the 400x300 view, so (100, 100) is on it. Each
// mousemove writes the down, up and move counts and the hash into the title; a click that follows
// the link sets the hash to #clicked.
const char kLink[] = "<html><body style='margin:0'>"
                     "<a id='link' href='#clicked' style='display:block;width:100%;height:400px'>news</a>"
                     "<script>"
                     "var downs = 0, ups = 0, moves = 0;"
                     "document.addEventListener('mousedown', function() { downs++; });"
                     "document.addEventListener('mouseup', function() { ups++; });"
                     "document.addEventListener('mousemove', function() {"
                     "  moves++; document.title = 'moves=' + moves + ' downs=' + downs + ' ups=' + ups"
                     "    + ' hash=' + location.hash; });"
                     "</script></body></html>";

} // namespace

// QTest runs the private slots in declaration order, each _data slot feeding rows to the slot of
// the same name.
class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every other test.
    void initTestCase();

    void buttonSignalsEndWithReleaseAfterClick();

    void comboBoxIgnoresKeys();
    void comboBoxNavigatesAndAcceptsOnlyWhilePopupShown();
    void comboBoxHoverSelectsLinkedCell();
    void proxyStyleForcesListPopup();

    void webViewFiltersChildEvents();
    void webViewClickNeverNavigates();

    void fontsUsePixelSizes();

    void styledBoxLook_data();
    void styledBoxLook();
    void styledBoxAnswersByRole_data();
    void styledBoxAnswersByRole();
    void passwordBoxHidesWhatIsTyped_data();
    void passwordBoxHidesWhatIsTyped();
    void wrappersLogAndGoThroughSeam_data();
    void wrappersLogAndGoThroughSeam();

private:
    // Loads kLink into `view`, shows it, and returns the widget the page's
    // input goes to.
    QWidget* loadLinkPage(QWebEngineView* view);
    // Moves the mouse over `target` and waits until the page has handled it;
    // input events reach the page in order, so everything sent before has
    // been handled too. Returns the page's counters.
    QString syncInput(QWebEngineView* view, QWidget* target, const QPoint& pos);
};

// Installed at debug level so the wrapper test can find the DEBUG lines its calls write.
void TestWidgets::initTestCase()
{
    LogCollector::Install(QsLogging::DebugLevel);
}

// Checks the order of the button's signals on hover, on a click and on a leave.
void TestWidgets::buttonSignalsEndWithReleaseAfterClick()
{
    TessaryButton button;
    button.setText(QStringLiteral("Account"));
    button.resize(120, 40);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    QStringList signalsSeen;
    connect(&button, &TessaryButton::hovered, [&]() { signalsSeen << QStringLiteral("hovered"); });
    connect(&button, &QPushButton::pressed, [&]() { signalsSeen << QStringLiteral("pressed"); });
    connect(&button, &QPushButton::released, [&]() { signalsSeen << QStringLiteral("released"); });
    connect(&button, &QPushButton::clicked, [&]() { signalsSeen << QStringLiteral("clicked"); });

    // Local, window and global positions all point at (10, 10) inside the button.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(button.mapToGlobal(QPoint(10, 10))));
    QCoreApplication::sendEvent(&button, &enter);
    QCOMPARE(signalsSeen, QStringList{QStringLiteral("hovered")});

    // The mouse stays over the button, yet the click ends with a leave, so
    // the window dims the button again.
    signalsSeen.clear();
    // A click is a press and a release; the expected list shows one extra released emitted after
    // clicked.
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(signalsSeen, (QStringList{QStringLiteral("pressed"), QStringLiteral("released"),
                                       QStringLiteral("clicked"), QStringLiteral("released")}));
    // The button is no longer down after the click.
    QVERIFY(!button.isDown());

    signalsSeen.clear();
    // A leave on its own emits only released, with no hovered.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    QCOMPARE(signalsSeen, QStringList{QStringLiteral("released")});
}

// Every key here, including Alt+Down and Space, must leave the index unchanged and the popup
// closed.
void TestWidgets::comboBoxIgnoresKeys()
{
    TessaryComboBox combo;
    combo.addItems({QStringLiteral("live"), QStringLiteral("staging"), QStringLiteral("playground")});
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));
    combo.setFocus();
    // Set before the spy exists, so the spy counts only changes caused by the keys.
    combo.setCurrentIndex(1);
    QSignalSpy changed(&combo, qOverload<int>(&QComboBox::currentIndexChanged));

    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Home, Qt::Key_End, Qt::Key_P, Qt::Key_PageDown})
        QTest::keyClick(&combo, key);
    QTest::keyClick(&combo, Qt::Key_Down, Qt::AltModifier); // would open the popup
    QTest::keyClick(&combo, Qt::Key_Space);

    QCOMPARE(combo.currentIndex(), 1);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!combo.IsPopupShown());
    QVERIFY(!combo.view()->isVisible());
}

void TestWidgets::comboBoxNavigatesAndAcceptsOnlyWhilePopupShown()
{
    // Declared before the combo so it is destroyed after it; locals are destroyed in reverse
    // order.
    TessaryComboBoxProxyStyle style;
    TessaryComboBox combo;
    combo.setStyle(&style);
    combo.addItems({QStringLiteral("live"), QStringLiteral("staging"), QStringLiteral("playground")});
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));

    // Without the popup, navigation moves the list but never the selection.
    combo.OnDown();
    combo.OnAccept();
    QCOMPARE(combo.currentIndex(), 0);

    combo.showPopup();
    QVERIFY(combo.IsPopupShown());
    // On showing, the list's current row starts at the combo's current index.
    QCOMPARE(combo.view()->currentIndex().row(), 0);
    combo.OnUp(); // already at the top
    QCOMPARE(combo.view()->currentIndex().row(), 0);
    combo.OnDown();
    combo.OnDown();
    QCOMPARE(combo.view()->currentIndex().row(), 2);
    combo.OnDown(); // already at the bottom
    QCOMPARE(combo.view()->currentIndex().row(), 2);
    // Navigation moved only the list's row; the selection still waits for an accept.
    QCOMPARE(combo.currentIndex(), 0);

    // Accept takes the list's row 2 as the selection and closes the popup.
    combo.OnAccept();
    QVERIFY(!combo.IsPopupShown());
    QCOMPARE(combo.currentIndex(), 2);

    // A second accept with the popup closed changes nothing.
    combo.OnUp();
    // With the popup closed, OnUp before this accept does not make it pick row 1.
    combo.OnAccept();
    QCOMPARE(combo.currentIndex(), 2);

    // Opening and closing directly must also clear IsPopupShown.
    combo.showPopup();
    combo.hidePopup();
    QVERIFY(!combo.IsPopupShown());
}

// OnHover selects the linked table cell; with no table, or with row -1, it leaves the table
// without a current row.
void TestWidgets::comboBoxHoverSelectsLinkedCell()
{
    QTableWidget table(4, 2);
    TessaryComboBox combo;
    combo.OnHover(); // no table linked
    QCOMPARE(table.currentRow(), -1);

    combo.SetTable(&table, -1, 1);
    combo.OnHover();
    QCOMPARE(table.currentRow(), -1);

    combo.SetTable(&table, 3, 1);
    combo.OnHover();
    QCOMPARE(table.currentRow(), 3);
    QCOMPARE(table.currentColumn(), 1);
}

void TestWidgets::proxyStyleForcesListPopup()
{
    // The menu-style base is wrapped; the proxy reports 0 for the popup hint and passes the other
    // hint through.
    TessaryComboBoxProxyStyle style(new MenuPopupStyle);
    QCOMPARE(style.styleHint(QStyle::SH_ComboBox_Popup), 0);
    QCOMPARE(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), 4242);
}

// The probe is a child of the view, so the view sees its events: press, double click and Tab are
// stopped, while the release and A get through and the release emits mouseReleased once.
void TestWidgets::webViewFiltersChildEvents()
{
    TessaryWebView view;
    auto* probe = new EventProbe(&view);
    QSignalSpy released(&view, &TessaryWebView::mouseReleased);

    sendMouse(probe, QEvent::MouseButtonPress, QPoint(5, 5));
    sendMouse(probe, QEvent::MouseButtonDblClick, QPoint(5, 5));
    sendMouse(probe, QEvent::MouseButtonRelease, QPoint(5, 5));
    // keyClick sends a press and a release; the probe records only the press.
    QTest::keyClick(probe, Qt::Key_Tab);
    QTest::keyClick(probe, Qt::Key_A);

    QCOMPARE(probe->received, (QList<QEvent::Type>{QEvent::MouseButtonRelease, QEvent::KeyPress}));
    QCOMPARE(probe->keys, QList<int>{Qt::Key_A});
    QCOMPARE(released.count(), 1);
}

// Returns nullptr if the window is never exposed, or if loading fails or takes over 30 s, so the
// caller's QVERIFY fails instead of hanging.
QWidget* TestWidgets::loadLinkPage(QWebEngineView* view)
{
    view->resize(400, 300);
    view->show();
    if (!QTest::qWaitForWindowExposed(view))
        return nullptr;
    // Created before setHtml, so a fast load is not missed.
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    view->setHtml(QString::fromLatin1(kLink), QUrl(QStringLiteral("http://127.0.0.1/news.html")));
    // The first argument of the first loadFinished is its success flag.
    if (!loaded.wait(30000) || !loaded.first().first().toBool())
        return nullptr;
    // The focus proxy is the widget the page's input is sent to.
    return view->focusProxy();
}

QString TestWidgets::syncInput(QWebEngineView* view, QWidget* target, const QPoint& pos)
{
    // Spy set up before the move is sent, so the title change it causes is caught.
    QSignalSpy titles(view, &QWebEngineView::titleChanged);
    // Chromium may drop a move to the point it already knows; alternate.
    static int nudge = 0;
    // Alternates 0 and 1: the first call moves to pos + (1, 0), the next to pos itself.
    nudge = 1 - nudge;
    sendMouse(target, QEvent::MouseMove, pos + QPoint(nudge, 0));
    // On a 10 s timeout this returns an empty string, which fails the caller's startsWith or
    // contains check.
    if (!titles.wait(10000))
        return QString();
    return titles.last().first().toString();
}

// The same press and release on a TessaryWebView must reach the page as a release only and never
// follow the link.
void TestWidgets::webViewClickNeverNavigates()
{
    const QPoint onLink(100, 100);

    // The same click on a plain view follows the link: proof that the
    // events below reach the page at all.
    {
        QWebEngineView plain;
        QWidget* input = loadLinkPage(&plain);
        QVERIFY(input);
        // A first move proves the page takes input before any spy counts.
        QVERIFY(syncInput(&plain, input, onLink).startsWith(QStringLiteral("moves=")));
        QSignalSpy urlChanged(&plain, &QWebEngineView::urlChanged);
        sendMouse(input, QEvent::MouseButtonPress, onLink);
        sendMouse(input, QEvent::MouseButtonRelease, onLink);
        // The spaces on both sides keep this from matching counts such as downs=11.
        QVERIFY(syncInput(&plain, input, onLink).contains(QStringLiteral(" downs=1 ups=1 ")));
        // Navigation is asynchronous, so this retries until the URL changes.
        QTRY_VERIFY(urlChanged.count() > 0);
        QTRY_COMPARE(plain.url().fragment(), QStringLiteral("clicked"));
    }

    TessaryWebView view;
    QWidget* input = loadLinkPage(&view);
    QVERIFY(input);
    QVERIFY(syncInput(&view, input, onLink).startsWith(QStringLiteral("moves=")));
    // Created after the warm-up move so they count only the click.
    QSignalSpy released(&view, &TessaryWebView::mouseReleased);
    QSignalSpy urlChanged(&view, &QWebEngineView::urlChanged);

    sendMouse(input, QEvent::MouseButtonPress, onLink);
    sendMouse(input, QEvent::MouseButtonRelease, onLink);
    const QString state = syncInput(&view, input, onLink);
    // For example "moves=2 downs=0 ups=1 hash=": the press was stopped, the release reached the
    // page, and with no hash the title ends right after it.
    QVERIFY2(state.contains(QStringLiteral(" downs=0 ups=1 hash=")) &&
                 state.endsWith(QStringLiteral("hash=")),
             qPrintable(state));
    QCOMPARE(released.count(), 1);
    QCOMPARE(urlChanged.count(), 0);
    QVERIFY(view.url().fragment().isEmpty());
}

// Checks each font's family, pixel size and weight against a table.
void TestWidgets::fontsUsePixelSizes()
{
    const QString text = QStringLiteral("Body Family");
    const QString headline = QStringLiteral("Headline Family");
    const LauncherFonts fonts = LauncherFonts::Make(text, headline);

    // Holds a reference into fonts, which lives longer than the table.
    struct Expected
    {
        const QFont& font;
        QString family;
        int pixels;
        int weight;
    };
    const Expected table[] = {
        {fonts.smallText, text, 8, 63},     {fonts.normalText, text, 10, 63},
        {fonts.largeText, text, 14, 63},    {fonts.smallHeadline, headline, 13, 63},
        {fonts.headline, headline, 16, 63}, {fonts.bigHeadline, headline, 22, 50},
    };
    for (const Expected& row : table) {
        QCOMPARE(row.font.family(), row.family);
        QCOMPARE(row.font.pixelSize(), row.pixels);
        // A point size of -1 shows the size was set in pixels, not points.
        QCOMPARE(row.font.pointSize(), -1);
        QCOMPARE(row.font.weight(), row.weight);
    }

    // Before the launcher's fonts are registered the boxes use the default family.
    QCOMPARE(LauncherFonts::FamilyOrDefault(QStringLiteral("No Such Family 4711")),
             QApplication::font().family());
}

// An empty reject text asks for a single-button box; the warning row expects the same image as the
// critical row.
void TestWidgets::styledBoxLook_data()
{
    QTest::addColumn<QString>("rejectText");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("iconImage");
    QTest::newRow("question") << QStringLiteral("No") << int(MessageBoxes::Question)
                              << QStringLiteral(":/icon_box_question.png");
    QTest::newRow("single button") << QString() << int(MessageBoxes::Critical)
                                   << QStringLiteral(":/icon_box_critical.png");
    QTest::newRow("information") << QString() << int(MessageBoxes::Information)
                                 << QStringLiteral(":/icon_box_information.png");
    QTest::newRow("warning") << QString() << int(MessageBoxes::Warning)
                             << QStringLiteral(":/icon_box_critical.png");
    QTest::newRow("no icon") << QString() << int(MessageBoxes::NoIcon) << QString();
}

// Builds a box with StyledMessageBox::Create and checks its text, icon, flags, style sheet and
// buttons.
void TestWidgets::styledBoxLook()
{
    QFETCH(QString, rejectText);
    QFETCH(int, icon);
    QFETCH(QString, iconImage);

    QWidget window;
    MessageBoxes::Message message;
    message.title = QStringLiteral("Server switch");
    message.text = QStringLiteral("Cannot switch <b>now</b>.");
    message.acceptText = QStringLiteral("Yes");
    message.rejectText = rejectText;
    message.icon = MessageBoxes::Icon(icon);

    // The box is deleted before the window, its parent, since locals are destroyed in reverse
    // order.
    QScopedPointer<QMessageBox> box(StyledMessageBox::Create(&window, message));
    QCOMPARE(box->parentWidget(), &window);
    QCOMPARE(box->windowTitle(), message.title);
    // The title appears in capitals, then a blank line, then the text; in plain text format the
    // markup stays literal.
    QCOMPARE(box->text(), QStringLiteral("SERVER SWITCH\n\nCannot switch <b>now</b>."));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    // The launcher's own icons, never Qt's stock ones drawn for light boxes.
    if (iconImage.isEmpty()) {
        QVERIFY(box->iconPixmap().isNull());
    } else {
        // Both images are converted to one format, so the comparison is by pixels, whatever format
        // each was loaded in.
        const QImage expected = QImage(iconImage).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(!expected.isNull());
        QCOMPARE(box->iconPixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
    }
    for (Qt::WindowType flag :
         {Qt::Dialog, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::X11BypassWindowManagerHint})
        QVERIFY(box->windowFlags().testFlag(flag));
    QVERIFY(box->styleSheet().contains(QStringLiteral("background-color: rgb(19, 19, 19)")));
    QVERIFY(box->styleSheet().contains(QStringLiteral("2px solid rgb(65, 65, 65)")));
    QVERIFY(box->styleSheet().contains(QStringLiteral("rgba(255, 255, 255, 102)")));
    QCOMPARE(box->font().pixelSize(), 10);

    const QString red = QStringLiteral("rgba(138, 11, 11, 255)");
    const QString grey = QStringLiteral("rgba(103, 103, 103, 255)");
    // By role, the reject button is nullptr in a single-button box.
    QAbstractButton* accept = buttonWithRole(box.data(), QMessageBox::YesRole);
    QAbstractButton* reject = buttonWithRole(box.data(), QMessageBox::NoRole);
    QVERIFY(accept);
    QCOMPARE(accept->text(), QStringLiteral("Yes"));
    QCOMPARE(accept->font().pixelSize(), 10);
    // A lone accept button is grey and not red; with two buttons accept is red and reject grey.
    if (rejectText.isEmpty()) {
        QCOMPARE(box->buttons().size(), 1);
        QVERIFY(accept->styleSheet().contains(grey));
        QVERIFY(!accept->styleSheet().contains(red));
    } else {
        QCOMPARE(box->buttons().size(), 2);
        QVERIFY(reject);
        QCOMPARE(reject->text(), rejectText);
        QCOMPARE(reject->font().pixelSize(), 10);
        QVERIFY(accept->styleSheet().contains(red));
        QVERIFY(reject->styleSheet().contains(grey));
    }
}

// Rows give the role to click and the value Show must return for it.
void TestWidgets::styledBoxAnswersByRole_data()
{
    QTest::addColumn<QString>("rejectText");
    QTest::addColumn<int>("clickRole");
    QTest::addColumn<bool>("expected");
    QTest::newRow("yes") << QStringLiteral("No") << int(QMessageBox::YesRole) << true;
    QTest::newRow("no") << QStringLiteral("No") << int(QMessageBox::NoRole) << false;
    QTest::newRow("single button") << QString() << int(QMessageBox::YesRole) << true;
}

void TestWidgets::styledBoxAnswersByRole()
{
    QFETCH(QString, rejectText);
    QFETCH(int, clickRole);
    QFETCH(bool, expected);

    // Installs the styled presenter; with no interceptor, Show opens a real box.
    StyledMessageBox::Install();
    QVERIFY(!MessageBoxes::Interceptor());

    QWidget window;
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QString shownText;
    QStringList shownButtons;
    // Set up before Show, because Show blocks in the box's loop and the timer fires inside that
    // loop.
    answerNextBox([&](QMessageBox* box) {
        shownText = box->text();
        for (QAbstractButton* button : box->buttons())
            shownButtons << button->text();
        // Only the "yes" row saves a screenshot, under TESSARY_BUILD_DIR or else the current
        // directory.
        if (QTest::currentDataTag() == QByteArray("yes")) {
            const QString folder = qEnvironmentVariable("TESSARY_BUILD_DIR", QDir::currentPath());
            QDir().mkpath(folder + QStringLiteral("/screenshots"));
            box->grab().save(folder + QStringLiteral("/screenshots/messagebox-question.png"));
        }
        QAbstractButton* button = buttonWithRole(box, QMessageBox::ButtonRole(clickRole));
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            box->reject(); // the checks below fail, the test goes on
    });

    MessageBoxes::Message message;
    message.title = QStringLiteral("Repair");
    message.text = QStringLiteral("Do you want to repair the game?");
    message.acceptText = QStringLiteral("Yes");
    message.rejectText = rejectText;
    message.icon = MessageBoxes::Question;
    message.parent = &window;
    // A YesRole click makes Show return true and a NoRole click false.
    QCOMPARE(MessageBoxes::Show(message), expected);
    QCOMPARE(shownText, QStringLiteral("REPAIR\n\nDo you want to repair the game?"));
    QCOMPARE(shownButtons.size(), rejectText.isEmpty() ? 1 : 2);
    QVERIFY(shownButtons.contains(QStringLiteral("Yes")));
    // The box is gone once answered.
    QCOMPARE(window.findChildren<QMessageBox*>().size(), 0);

    // Clears the presenter Install set, so it does not carry into later rows or tests.
    MessageBoxes::SetPresenter(nullptr);
}

void TestWidgets::passwordBoxHidesWhatIsTyped_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

// Types into the password field of AskPassword's dialog and checks that the field masks it and
// that the dialog returns it only on OK.
void TestWidgets::passwordBoxHidesWhatIsTyped()
{
    QFETCH(bool, confirm);
    QWidget window;
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QString shown;
    // Runs once AskPassword's dialog loop is going; picks the last visible top-level QDialog.
    QTimer::singleShot(0, &window, [&] {
        QDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* candidate = qobject_cast<QDialog*>(widget); candidate && candidate->isVisible())
                dialog = candidate;
        }
        QLineEdit* field = dialog ? dialog->findChild<QLineEdit*>() : nullptr;
        // Without a dialog or field, rejecting lets AskPassword return so the checks fail instead
        // of hanging.
        if (!field) {
            if (dialog)
                dialog->reject();
            return;
        }
        QTest::keyClicks(field, QStringLiteral("s3cret pw"));
        // The display text must be non-empty yet never contain the typed word.
        shown = field->displayText();
        if (confirm) {
            const QString folder = qEnvironmentVariable("TESSARY_BUILD_DIR", QDir::currentPath());
            QDir().mkpath(folder + QStringLiteral("/screenshots"));
            dialog->grab().save(folder + QStringLiteral("/screenshots/password.png"));
        }
        const QString buttonText = confirm ? QStringLiteral("OK") : QStringLiteral("Cancel");
        // Clicks the button whose text is OK for the confirmed row and Cancel for the other.
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == buttonText)
                QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    QString password;
    QCOMPARE(StyledMessageBox::AskPassword(&window, QStringLiteral("Password"),
                                           QStringLiteral("Update site requires a password:"), password),
             confirm);
    QVERIFY2(!shown.isEmpty() && !shown.contains(QStringLiteral("s3cret")), qPrintable(shown));
    if (confirm)
        QCOMPARE(password, QStringLiteral("s3cret pw"));
}

// Each log line is a pattern matched against the whole line; information and question log at DEBUG
// and critical at ERROR, with questions prefixed "Question: ".
void TestWidgets::wrappersLogAndGoThroughSeam_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("acceptText");
    QTest::addColumn<QString>("rejectText");
    QTest::addColumn<int>("icon");

    QTest::newRow("information") << QStringLiteral("information") << true
                                 << QStringLiteral("DEBUG .* \"Title: Some text\" ") << QStringLiteral("Ok")
                                 << QString() << int(MessageBoxes::Information);
    QTest::newRow("question yes") << QStringLiteral("question") << true
                                  << QStringLiteral("DEBUG .* \"Question: Title: Some text\" ")
                                  << QStringLiteral("Yes") << QStringLiteral("No")
                                  << int(MessageBoxes::Question);
    QTest::newRow("question no") << QStringLiteral("question") << false
                                 << QStringLiteral("DEBUG .* \"Question: Title: Some text\" ")
                                 << QStringLiteral("Yes") << QStringLiteral("No")
                                 << int(MessageBoxes::Question);
    QTest::newRow("critical") << QStringLiteral("critical") << true
                              << QStringLiteral("ERROR .* \"Title: Some text\" ") << QStringLiteral("Ok")
                              << QString() << int(MessageBoxes::Critical);
}

void TestWidgets::wrappersLogAndGoThroughSeam()
{
    QFETCH(QString, kind);
    QFETCH(bool, answer);
    QFETCH(QString, logLine);
    QFETCH(QString, acceptText);
    QFETCH(QString, rejectText);
    QFETCH(int, icon);

    QWidget window;
    const QString title = QStringLiteral("Title");
    const QString text = QStringLiteral("Some text");
    // Records each message shown; the question row checks that Question returns the recorder's
    // answer.
    MessageBoxRecorder recorder(answer);
    // Cleared so only lines from this call are counted.
    LogCollector::Clear();

    if (kind == QLatin1String("information"))
        StyledMessageBox::Information(&window, title, text);
    else if (kind == QLatin1String("critical"))
        StyledMessageBox::Critical(&window, title, text);
    else
        QCOMPARE(StyledMessageBox::Question(&window, title, text), answer);

    QCOMPARE(recorder.Shown().size(), 1);
    const MessageBoxes::Message& shown = recorder.Shown().first();
    QCOMPARE(shown.title, title);
    QCOMPARE(shown.text, text);
    QCOMPARE(shown.acceptText, acceptText);
    QCOMPARE(shown.rejectText, rejectText);
    QCOMPARE(int(shown.icon), icon);
    QCOMPARE(shown.parent, &window);

    const QStringList lines = LogCollector::Lines();
    // Anchored, so the pattern must match the whole line; ".*" covers what lies between the level
    // and the message.
    const QRegularExpression expected(QRegularExpression::anchoredPattern(logLine));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(expected.match(lines.first()).hasMatch(), qPrintable(lines.first()));
}

// A hand-written main sets the Chromium flags and the context-sharing attribute before
// QApplication exists, as Qt WebEngine requires for the attribute.
int main(int argc, char** argv)
{
    // Software rendering keeps the page tests the same on every virtual display.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // Must be set before QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestWidgets test;
    // Records this file's directory for QFINDTESTDATA.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_widgets.moc"
