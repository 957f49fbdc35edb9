/*
 * Registers the two bundled fonts once per process and builds the launcher's six pixel-sized fonts
 * from the family names the font database reports. Registered() is the usual entry point: it
 * registers the fonts, falls back to the application font's family for an unknown family, and
 * calls Make().
 */
#include "LauncherFonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

const QString LauncherFonts::TextFontResource = QStringLiteral(":/TessaryText.otf");
const QString LauncherFonts::HeadlineFontResource = QStringLiteral(":/TessaryHeadline.otf");

namespace {

struct RegisteredFamilies
{
    // Set before registering, so a font that failed to load is not tried again and its family
    // stays empty.
    bool m_bDone = false;
    QString m_sText;
    QString m_sHeadline;
};

RegisteredFamilies& registeredFamilies()
{
    static RegisteredFamilies families;
    return families;
}

QString registerFont(const QString& resource)
{
    const int id = QFontDatabase::addApplicationFont(resource);
    // A negative id means the font could not be added. Otherwise the first reported family is
    // used, or an empty string when none is reported.
    if (id < 0)
        return QString();
    return QFontDatabase::applicationFontFamilies(id).value(0);
}

} // namespace

void LauncherFonts::RegisterApplicationFonts()
{
    RegisteredFamilies& families = registeredFamilies();
    if (families.m_bDone)
        return;
    families.m_bDone = true;
    families.m_sText = registerFont(TextFontResource);
    families.m_sHeadline = registerFont(HeadlineFontResource);
}

QString LauncherFonts::TextFamily()
{
    return registeredFamilies().m_sText;
}

QString LauncherFonts::HeadlineFamily()
{
    return registeredFamilies().m_sHeadline;
}

QFont LauncherFonts::MakeFont(const QString& family, int pixelSize, int weight)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

LauncherFonts LauncherFonts::Make(const QString& textFamily, const QString& headlineFamily)
{
    LauncherFonts fonts;
    // 63 is Qt's demi-bold weight; only bigHeadline uses the normal weight.
    fonts.smallText = MakeFont(textFamily, 8, 63);
    fonts.normalText = MakeFont(textFamily, 10, 63);
    fonts.largeText = MakeFont(textFamily, 14, 63);
    fonts.smallHeadline = MakeFont(headlineFamily, 13, 63);
    fonts.headline = MakeFont(headlineFamily, 16, 63);
    fonts.bigHeadline = MakeFont(headlineFamily, 22, QFont::Normal);
    return fonts;
}

QString LauncherFonts::FamilyOrDefault(const QString& family)
{
    // An empty or unknown family falls back to the application font's family.
    if (!family.isEmpty() && QFontDatabase().families().contains(family))
        return family;
    return QGuiApplication::font().family();
}

LauncherFonts LauncherFonts::Registered()
{
    RegisterApplicationFonts();
    return Make(FamilyOrDefault(TextFamily()), FamilyOrDefault(HeadlineFamily()));
}

LauncherLogic::ButtonText LauncherFonts::FitButtonText(const QString& text, const QFont& font,
                                                       const QString& gameServer, bool developerMode)
{
    const QFontMetrics metrics(font);
    return LauncherLogic::FitButtonText(
        text, [&metrics](const QString& part) { return metrics.horizontalAdvance(part); }, gameServer,
        developerMode);
}

QFont LauncherFonts::MatchFontToWidth(const QString& text, int width, const QFont& font,
                                      const QFont& smallerFont)
{
    // The trailing blank leaves a margin: a 100 px text plus a 4 px blank measures 104 px, so for
    // width 100 the smaller font is returned.
    return QFontMetrics(font).horizontalAdvance(text + QLatin1Char(' ')) > width ? smallerFont : font;
}
