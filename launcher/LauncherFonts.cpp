/*
 * Builds the window's fonts from a table indexed by Use, and adapts a QFontMetrics measurement to
 * LauncherLogic's font-free button fitting. Callers take a font from Font and pass it to the other
 * two functions.
 */
#include "LauncherFonts.h"

#include <QFontMetrics>

namespace LauncherFonts {

QFont Font(Use use)
{
    struct Spec
    {
        const char* family;
        int pixels;
        int weight;
    };
    static const Spec specs[] = {
        {"Tessary Text", 8, 63},      {"Tessary Text", 10, 63},     {"Tessary Text", 14, 63},
        {"Tessary Headline", 13, 63}, {"Tessary Headline", 16, 63}, {"Tessary Headline", 22, QFont::Normal},
    };
    // The table's rows must follow the order of Use's enumerators, since the value indexes the
    // table directly; a new enumerator needs a row here.
    const Spec& spec = specs[int(use)];
    QFont font(QString::fromLatin1(spec.family));
    font.setPixelSize(spec.pixels);
    font.setWeight(spec.weight);
    return font;
}

LauncherLogic::ButtonText FitButtonText(const QString& text, const QFont& font, const QString& gameServer,
                                        bool developerMode)
{
    const QFontMetrics metrics(font);
    return LauncherLogic::FitButtonText(
        text, [&metrics](const QString& part) { return metrics.horizontalAdvance(part); }, gameServer,
        developerMode);
}

QFont MatchFontToWidth(const QString& text, int width, const QFont& font, const QFont& smallerFont)
{
    // The trailing blank adds a margin, so a text that only just fits already switches to the
    // smaller font.
    return QFontMetrics(font).horizontalAdvance(text + QLatin1Char(' ')) > width ? smallerFont : font;
}

} // namespace LauncherFonts
