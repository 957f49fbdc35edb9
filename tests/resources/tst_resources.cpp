// The launcher's compiled-in images and fonts, and the translation files built
// beside it: every name the window asks for exists and every language
// translates every text the window and the settings dialog show.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

// TESSARY_BUILD_DIR, when set, overrides the folder compiled in, so the test can check another
// build.
QString BuildDir()
{
    const QString dir = qEnvironmentVariable("TESSARY_BUILD_DIR");
    return dir.isEmpty() ? QStringLiteral(TESSARY_DEFAULT_BUILD_DIR) : dir;
}

// Source folder; translations reads the English .ts from here as its reference list.
QString SourceDir()
{
    const QString dir = qEnvironmentVariable("TESSARY_SOURCE_DIR");
    return dir.isEmpty() ? QStringLiteral(TESSARY_DEFAULT_SOURCE_DIR) : dir;
}

// Translations and bundle resources are read from the built .app, not from the source tree.
QString BundleResourcesDir()
{
    return BuildDir() + QStringLiteral("/Tessary-Online.app/Contents/Resources");
}

// One translation entry: the context it was read under, its source key, and the text of its
// translation element, which in the English file is the English wording.
struct Message
{
    QString context;
    QString source;
    QString english;
};

// The English file is the reference list every other language must cover.
QList<Message> ReadTsFile(const QString& path, QString& error)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open %1").arg(path);
        return messages;
    }
    // Streams the .ts. A name element sets the context for the messages after it, and a message
    // element starts a new entry with that context. A translation element completes the entry and
    // appends it, so a message without a translation element is never listed.
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("message"))
            message = Message{context, QString(), QString()};
        else if (xml.name() == QLatin1String("source"))
            message.source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation")) {
            message.english = xml.readElementText();
            messages.append(message);
        }
    }
    // The messages read before a parse error are still returned; the caller fails on error before
    // using them.
    if (xml.hasError())
        error = QStringLiteral("%1: %2").arg(path, xml.errorString());
    return messages;
}

// Collects the %-digit markers of a text and sorts them, so word order across languages does not
// matter: "%2 of %1" and "%1 of %2" both give ["%1", "%2"]. Duplicates are kept, so "%1 %1"
// differs from "%1".
QStringList Placeholders(const QString& text)
{
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("%\\d")).globalMatch(text);
    while (it.hasNext())
        found.append(it.next().captured());
    found.sort();
    return found;
}

// Returns at the first pixel with alpha below 255, so a fully opaque image is scanned completely;
// an empty image returns false.
bool HasSeeThroughPixel(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) < 255)
                return true;
    return false;
}

// Every code needs a tessarylauncher_<code>.qm in the bundle; translations_data makes one row per
// code.
const char* const kLanguages[] = {"en", "de", "fr", "ru", "pl", "es", "pt", "zh", "ko"};

// Contact sheet order; fade_frame_out is skipped in the grid and drawn scaled below it.
const char* const kImages[] = {"logo_quillmark.png",
                               "logo_tessary.png",
                               "icon_x.png",
                               "icon_minimize.png",
                               "icon_account.png",
                               "icon_support.png",
                               "icon_settings.png",
                               "icon_circle.png",
                               "icon_circle_green.png",
                               "icon_circle_yellow.png",
                               "icon_circle_red.png",
                               "icon_arrow_up.png",
                               "icon_arrow_down.png",
                               "icon_dropdown.png",
                               "icon_dropdown_gray.png",
                               "icon_box_information.png",
                               "icon_box_question.png",
                               "icon_box_critical.png",
                               "fade_frame_out.png",
                               "square.png",
                               "button.png"};

} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void images_data();
    void images();
    void fonts_data();
    void fonts();
    void requiredKeys_data();
    void requiredKeys();
    void translations_data();
    void translations();
    void contactSheet();
};

void TestResources::images_data()
{
    QTest::addColumn<QString>("name");
    // fitsIn is an upper bound, not an exact size. The 4096 box for "anything" leaves, in effect,
    // only the loading and transparency checks.
    QTest::addColumn<QSize>("fitsIn");
    QTest::addColumn<bool>("seeThrough");

    // The boxes the window gives each image.
    const QSize leftBarButton(64, 47);
    const QSize topBarIcon(24, 24);
    const QSize statusDot(16, 16);
    const QSize comboArrow(16, 16);
    const QSize messageBoxIcon(32, 32);
    const QSize anything(4096, 4096);
    QTest::newRow("logo_quillmark") << QStringLiteral("logo_quillmark.png") << QSize(140, 48) << true;
    QTest::newRow("logo_tessary") << QStringLiteral("logo_tessary.png") << QSize(200, 70) << true;
    QTest::newRow("icon_x") << QStringLiteral("icon_x.png") << topBarIcon << true;
    QTest::newRow("icon_minimize") << QStringLiteral("icon_minimize.png") << topBarIcon << true;
    QTest::newRow("icon_account") << QStringLiteral("icon_account.png") << leftBarButton << true;
    QTest::newRow("icon_support") << QStringLiteral("icon_support.png") << leftBarButton << true;
    QTest::newRow("icon_settings") << QStringLiteral("icon_settings.png") << leftBarButton << true;
    QTest::newRow("icon_circle") << QStringLiteral("icon_circle.png") << statusDot << true;
    QTest::newRow("icon_circle_green") << QStringLiteral("icon_circle_green.png") << statusDot << true;
    QTest::newRow("icon_circle_yellow") << QStringLiteral("icon_circle_yellow.png") << statusDot << true;
    QTest::newRow("icon_circle_red") << QStringLiteral("icon_circle_red.png") << statusDot << true;
    QTest::newRow("icon_arrow_up") << QStringLiteral("icon_arrow_up.png") << comboArrow << true;
    QTest::newRow("icon_arrow_down") << QStringLiteral("icon_arrow_down.png") << comboArrow << true;
    QTest::newRow("icon_dropdown") << QStringLiteral("icon_dropdown.png") << comboArrow << true;
    QTest::newRow("icon_dropdown_gray") << QStringLiteral("icon_dropdown_gray.png") << comboArrow << true;
    QTest::newRow("icon_box_information")
        << QStringLiteral("icon_box_information.png") << messageBoxIcon << true;
    QTest::newRow("icon_box_question") << QStringLiteral("icon_box_question.png") << messageBoxIcon << true;
    QTest::newRow("icon_box_critical") << QStringLiteral("icon_box_critical.png") << messageBoxIcon << true;
    QTest::newRow("fade_frame_out") << QStringLiteral("fade_frame_out.png") << anything << true;
    QTest::newRow("square") << QStringLiteral("square.png") << anything << false;
    QTest::newRow("button") << QStringLiteral("button.png") << anything << true;
}

void TestResources::images()
{
    QFETCH(QString, name);
    QFETCH(QSize, fitsIn);
    QFETCH(bool, seeThrough);

    // Code uses both spellings of a root resource path.
    QVERIFY(QFile::exists(QStringLiteral(":/") + name));
    // QFile::exists above uses ":/name" and QImage here uses ":name"; both must reach the same
    // resource.
    const QImage image(QLatin1Char(':') + name);
    QVERIFY2(!image.isNull(), qPrintable(name));
    // E.g. a 25 x 24 icon_x fails against the 24 x 24 top bar box, and the message gives its real
    // size.
    QVERIFY2(image.width() <= fitsIn.width() && image.height() <= fitsIn.height(),
             qPrintable(QStringLiteral("%1 is %2 x %3").arg(name).arg(image.width()).arg(image.height())));
    // Icons and frames are drawn over the dark window, never on a box of
    // their own; only the plain tile is opaque.
    if (seeThrough)
        QVERIFY(image.hasAlphaChannel() && HasSeeThroughPixel(image));
}

void TestResources::fonts_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("text") << QStringLiteral(":/TessaryText.otf");
    QTest::newRow("headline") << QStringLiteral(":/TessaryHeadline.otf");
}

void TestResources::fonts()
{
    QFETCH(QString, path);

    // Returns -1 when the resource is missing or is not a usable font file.
    const int id = QFontDatabase::addApplicationFont(path);
    QVERIFY2(id != -1, qPrintable(path));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    QVERIFY(!families.isEmpty());
    QVERIFY(!families.first().isEmpty());

    // German, French, Spanish, Portuguese and Polish need Latin with its
    // accents, Russian needs Cyrillic; Chinese and Korean fall back to the
    // system's faces.
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase().writingSystems(families.first());
    // writingSystems lists what the face declares it covers; the glyph loop below checks the
    // actual characters.
    QVERIFY(systems.contains(QFontDatabase::Latin));
    QVERIFY(systems.contains(QFontDatabase::Cyrillic));
    const QFont font(families.first());
    const QFontMetrics metrics(font);
    // Accented Latin letters for German, French, Spanish, Portuguese and Polish, plus Cyrillic
    // letters for Russian, each checked in the loaded face.
    for (const QChar c : QStringLiteral("äöüßéèçñãõąęłśźżЖЯё"))
        QVERIFY2(metrics.inFontUcs4(c.unicode()), qPrintable(QString(c)));
}

void TestResources::requiredKeys_data()
{
    // One row per key the window or dialog translates; requiredKeys checks only that English has a
    // real text for it.
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");

    // Every text the window and the settings dialog pass through translation.
    const QString main = QStringLiteral("MainDialog");
    const QString settings = QStringLiteral("Settings");
    const char* const mainKeys[] = {"ACCOUNT",
                                    "SUPPORT",
                                    "SETTINGS",
                                    "FORUM",
                                    "NEWS",
                                    "SHOP",
                                    "SERVER_TIME",
                                    "PLAY",
                                    "CANCEL",
                                    "UPDATE",
                                    "RETRY",
                                    "NEW_VERSION_AVAILABLE__",
                                    "ALREADY_RUNNING",
                                    "THERE_IS_ALREADY_AN_TESSARY_ON",
                                    "ERROR",
                                    "CANNOT_SWITCH_SERVERS_RIGHT_NO",
                                    "CHECKING_SERVER_STATUS",
                                    "SERVER_IS_ONLINE",
                                    "SERVER_IS_STARTING",
                                    "SERVER_IS_OFFLINE",
                                    "DEVELOPER_MODE_ENABLED",
                                    "CDN_DELIVERED_OUTDATED_MANIFES",
                                    "CHECKING_GAME_DATA_INTEGRITY",
                                    "COULD_NOT_CREATE_TEMP_FOLDER_",
                                    "COULD_NOT_READ_PATCH_MANIFEST",
                                    "DOWNLOADING_REMAINING___",
                                    "DOWNLOADING__MB__",
                                    "PATCHING_REMAINING___",
                                    "ERROR_CANNOT_DOWNLOAD_LATEST_",
                                    "ERROR_CANNOT_DOWNLOAD__ER",
                                    "ERROR_COULD_NOT_VERIFY_IDENTI",
                                    "ERROR_DOWNLOADING_NEW_TESSARY_",
                                    "ERROR_WRONG_PATCH_LISTPLEAS",
                                    "FAILED_TO_CREATE_TEMP_FOLDER_",
                                    "NOT_ENOUGH_FREE_SPACE_ON_DISC_",
                                    "REINSTALL_VERSION",
                                    "REPAIRING_VERSION",
                                    "SSL_ERROR_",
                                    "TESSARY_ONLINE_IS_CURRENTLY_RU",
                                    "THERE_IS_NOT_ENOUGH_DISK_SPACE",
                                    "THE_REQUIRED_VERSION_OF_THE_AL"};
    for (const char* key : mainKeys) {
        // E.g. "PLAY" becomes "@LAUNCHER_MAINDIALOG_PLAY" under context MainDialog, and the row is
        // named after the full source, so a failure names the key.
        const QString source = QStringLiteral("@LAUNCHER_MAINDIALOG_") + QLatin1String(key);
        QTest::newRow(qPrintable(source)) << main << source;
    }
    // These sources are plain English rather than keys; the row name is the text itself.
    for (const char* plain : {"Checking Server Status", "Daily Maintenance", "Error loading "})
        QTest::newRow(plain) << main << QString::fromLatin1(plain);

    const char* const settingsKeys[] = {
        // Row labels.
        "DISPLAY_MODE", "GRAPHICS_API", "RESOLUTION", "SKIP_INTRO_VIDEO", "QUALITY", "PREFAB_QUALITY",
        "SHADOW", "SHADOW_RESOLUTION", "SHADOW_CASCADES", "SHADOW_DISTANCE", "SHOW_EFFECTS",
        "ANIMATION_BLEND_WEIGHTS", "SHADER_QUALITY", "SSAO", "SMAA", "ANISOTROPIC_TEXTURE_FILTERING",
        "WINDOW_ANIMATIONS", "HIGHLIGHT_OBSCURED", "CAMERA_SHAKE", "BLOOM", "FOOT_STEP_QUALITY",
        "SOFT_PARTICLES",
        // Combo items: fixed rows, then the option value names upper-cased.
        "FULLSCREEN", "WINDOWED", "NO", "YES", "OFF", "ON", "LOW", "MEDIUM", "HIGH", "ULTRA", "NORMAL",
        "CUSTOM", "SELF", "ALL",
        // Messages.
        "CANNOT_DO_THIS_RIGHT_NOW_PLEA", "TESSARY_ONLINE_IS_CURRENTLY_RU", "REINSTALLING_THE_GAME_IS_ONLY_",
        // The form.
        "SETTINGS", "GENERAL", "GRAPHICS", "NETWORK", "LANGUAGE", "CLEAN_TEMP_FOLDER_ON_CLOSE",
        "OPEN_GAME_FOLDER", "OPEN_GAME_LOGS_FOLDER", "OPEN_LAUNCHER_LOGS_FOLDER", "REPAIR", "REINSTALL",
        "ALTERNATIVE_ROUTING", "APPLY", "CANCEL"};
    for (const char* key : settingsKeys) {
        const QString source = QStringLiteral("@LAUNCHER_SETTINGS_") + QLatin1String(key);
        QTest::newRow(qPrintable(source)) << settings << source;
    }
}

void TestResources::requiredKeys()
{
    QFETCH(QString, context);
    QFETCH(QString, source);

    QTranslator english;
    QVERIFY(english.load(QStringLiteral("tessarylauncher_en.qm"), BundleResourcesDir()));
    // translate returns an empty string when the context and source pair is absent.
    const QString text = english.translate(context.toUtf8().constData(), source.toUtf8().constData());
    QVERIFY2(!text.isEmpty(), qPrintable(source));
    // A text starting with '@' is the key echoed back, i.e. the English file was never really
    // translated for it.
    QVERIFY2(!text.startsWith(QLatin1Char('@')), qPrintable(text));
}

void TestResources::translations_data()
{
    QTest::addColumn<QString>("code");
    // English is a row too, so it is checked against its own .ts for missing texts and placeholder
    // mismatches.
    for (const char* code : kLanguages)
        QTest::newRow(code) << QString::fromLatin1(code);
}

void TestResources::translations()
{
    QFETCH(QString, code);

    QString error;
    // The .ts source is read because it lists every context and source, which a loaded QTranslator
    // offers no way to enumerate.
    const QList<Message> reference =
        ReadTsFile(SourceDir() + QStringLiteral("/resources/translations/tessarylauncher_en.ts"), error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!reference.isEmpty());

    const QString fileName = QStringLiteral("tessarylauncher_%1.qm").arg(code);
    // Checked separately so a missing file fails with its name rather than as a failed load.
    QVERIFY2(QFileInfo::exists(BundleResourcesDir() + QLatin1Char('/') + fileName), qPrintable(fileName));
    QTranslator translator;
    QVERIFY(translator.load(fileName, BundleResourcesDir()));

    QStringList missing;
    QStringList placeholderErrors;
    for (const Message& message : reference) {
        const QString text =
            translator.translate(message.context.toUtf8().constData(), message.source.toUtf8().constData());
        // Empty or key-like results count as missing; all gaps are gathered first, so one run
        // lists every problem in a language. E.g. English "Downloading %1 MB" translated without
        // %1 lands in placeholderErrors.
        if (text.isEmpty() || text.startsWith(QLatin1String("@LAUNCHER_")))
            missing.append(message.context + QLatin1Char('/') + message.source);
        else if (Placeholders(text) != Placeholders(message.english))
            placeholderErrors.append(QStringLiteral("%1: \"%2\"").arg(message.source, text));
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
    QVERIFY2(placeholderErrors.isEmpty(), qPrintable(placeholderErrors.join(QLatin1Char(' '))));
}

// Not a check but a picture to look at: every image on the window's
// background, the action button, and both faces with some translated texts.
void TestResources::contactSheet()
{
    // value(0) gives an empty family when the font fails to load, so the sheet is still drawn with
    // a default face instead of failing.
    const QString textFamily = QFontDatabase::applicationFontFamilies(
                                   QFontDatabase::addApplicationFont(QStringLiteral(":/TessaryText.otf")))
                                   .value(0);
    const QString headlineFamily =
        QFontDatabase::applicationFontFamilies(
            QFontDatabase::addApplicationFont(QStringLiteral(":/TessaryHeadline.otf")))
            .value(0);

    // The sheet is filled with the window's dark background colour, so transparency looks as it
    // does in the window.
    QImage sheet(1100, 900, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(19, 19, 19));
    QPainter painter(&sheet);
    // With smoothing off, the three-times copies show each pixel as a hard square.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    QFont label(textFamily, 8);
    // In Qt 5's 0–99 weight scale, 63 is DemiBold.
    label.setWeight(63);

    // Each image at its own size and, when small, three times larger beside
    // it to judge the drawing; a row is as high as its tallest cell.
    int x = 20;
    int y = 20;
    int rowHeight = 0;
    for (const char* name : kImages) {
        const QString file = QString::fromLatin1(name);
        if (file == QLatin1String("fade_frame_out.png"))
            continue;
        const QImage image(QLatin1Char(':') + file);
        // E.g. a 24 x 24 icon gets a 72 x 72 copy: the cell is max(24 + 8 + 72, 110) = 110 wide
        // and max(24, 72) + 24 = 96 high.
        const bool small = image.width() <= 64;
        const QSize big = small ? image.size() * 3 : QSize();
        const int cellWidth = qMax(image.width() + 8 + big.width(), 110);
        const int cellHeight = qMax(image.height(), big.height()) + 24;
        // A cell that would cross the right edge starts a new row below the tallest cell of the
        // current one.
        if (x + cellWidth > sheet.width()) {
            x = 20;
            y += rowHeight + 16;
            rowHeight = 0;
        }
        painter.drawImage(x, y, image);
        if (small)
            painter.drawImage(QRect(QPoint(x + image.width() + 8, y), big), image);
        painter.setPen(QColor(120, 120, 120));
        painter.setFont(label);
        // The label sits at the foot of the cell and shows the file name without ".png".
        painter.drawText(x, y + cellHeight - 6, file.chopped(4));
        x += cellWidth + 20;
        rowHeight = qMax(rowHeight, cellHeight);
    }
    // Everything below starts under the last grid row plus a margin.
    y += rowHeight + 30;

    // The window's frame fade, scaled down, over a bright stand-in page.
    const QRect page(20, y, 512, 304);
    // A bright flat page makes the fade's partly transparent pixels visible.
    painter.fillRect(page, QColor(70, 90, 120));
    painter.drawImage(page, QImage(QStringLiteral(":fade_frame_out.png")));

    // The action button: background colour plus the border image.
    const QImage button(QStringLiteral(":button.png"));
    // Corner size in pixels, used for both the source image and the target.
    const int slice = 8;
    const QStringList states = {QStringLiteral("normal"), QStringLiteral("hover"),
                                QStringLiteral("disabled")};
    // One background per state; the disabled one has alpha 100, so the dark sheet shows through.
    const QList<QColor> backgrounds = {QColor(174, 14, 14), QColor(221, 15, 15), QColor(164, 4, 4, 100)};
    const QList<QColor> inks = {QColor(251, 216, 159), Qt::white, QColor(19, 19, 19)};
    QFont headline(headlineFamily, 22);
    for (int i = 0; i < states.size(); ++i) {
        // Buttons stack 80 pixels apart, each 145 x 60, to the right of the page.
        const QRect target(560, y + i * 80, 145, 60);
        painter.fillRect(target, backgrounds[i]);
        const int w = button.width();
        const int h = button.height();
        // Nine slices: corners as they are, edges and middle stretched.
        const int xs[] = {0, slice, w - slice, w};
        const int ys[] = {0, slice, h - slice, h};
        // Target edges; e.g. at left 560 with width 145: 560, 568, 697, 705, since right() is 704.
        const int txs[] = {target.left(), target.left() + slice, target.right() + 1 - slice,
                           target.right() + 1};
        const int tys[] = {target.top(), target.top() + slice, target.bottom() + 1 - slice,
                           target.bottom() + 1};
        // Nine draws, one per cell. QRect built from two points includes both corners, hence the
        // -1 on each far edge.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                painter.drawImage(QRect(QPoint(txs[c], tys[r]), QPoint(txs[c + 1] - 1, tys[r + 1] - 1)),
                                  button, QRect(QPoint(xs[c], ys[r]), QPoint(xs[c + 1] - 1, ys[r + 1] - 1)));
        painter.setFont(headline);
        painter.setPen(inks[i]);
        painter.drawText(target, Qt::AlignCenter, QStringLiteral("PLAY"));
    }

    // Both faces at the window's sizes, with texts in several languages.
    QFont text(textFamily, 10);
    text.setWeight(63);
    QFont link(headlineFamily, 16);
    link.setWeight(63);
    painter.setPen(QColor(237, 230, 218));
    painter.setFont(link);
    // Cyrillic and Polish words test the headline face beyond plain Latin.
    painter.drawText(730, y + 20, QStringLiteral("FORUM   NEWS   SHOP   ФОРУМ   SKLEP"));
    painter.setFont(text);
    int line = y + 50;
    // Chinese and Korean are left out: the window shows them in the system's
    // own faces, which a build machine may lack.
    for (const char* code : {"en", "de", "fr", "ru", "pl", "es", "pt"}) {
        QTranslator translator;
        // The load result is not checked; with no file, translate returns empty and the line shows
        // only " · ".
        translator.load(QStringLiteral("tessarylauncher_%1.qm").arg(QLatin1String(code)),
                        BundleResourcesDir());
        painter.drawText(730, line,
                         translator.translate("MainDialog", "@LAUNCHER_MAINDIALOG_SERVER_IS_ONLINE") +
                             QStringLiteral(" · ") +
                             translator.translate("Settings", "@LAUNCHER_SETTINGS_GRAPHICS"));
        line += 24;
    }
    painter.end();

    // mkpath also succeeds when the folder already exists, so repeated runs overwrite
    // resources.png.
    const QString folder = BuildDir() + QStringLiteral("/screenshots");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(sheet.save(folder + QStringLiteral("/resources.png")));
}

// A hand-written main so the platform can be chosen before QGuiApplication exists.
int main(int argc, char** argv)
{
    // Fonts need a GUI application; no display is needed for any of this.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QFontDatabase and QFontMetrics need a QGuiApplication; a QCoreApplication would not do.
    QGuiApplication app(argc, argv);
    TestResources test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resources.moc"
