#pragma once

#include "launcher/LauncherLogic.h"

#include <QFont>
#include <QString>

// The six fonts of the launcher's window and dialogs. Sizes are pixel sizes,
// so that texts take the same room on every display whatever its DPI.
struct LauncherFonts
{
    // Resource paths of the two bundled fonts.
    static const QString TextFontResource;     // ":/TessaryText.otf"
    static const QString HeadlineFontResource; // ":/TessaryHeadline.otf"

    // Registers the two bundled fonts with the application (once; later calls
    // do nothing) and remembers the family names the font database reports
    // for them: the files' own names, not the resource names.
    static void RegisterApplicationFonts();
    // The reported families after RegisterApplicationFonts(); empty before,
    // or when a font could not be registered.
    static QString TextFamily();
    static QString HeadlineFamily();

    QFont smallText;     // 8 px, demi-bold
    QFont normalText;    // 10 px, demi-bold: labels, link buttons, combo box, message-box buttons
    QFont largeText;     // 14 px, demi-bold
    QFont smallHeadline; // 13 px, demi-bold
    QFont headline;      // 16 px, demi-bold: top-bar link buttons, action button
    QFont bigHeadline;   // 22 px, normal weight: the action button's base font

    static LauncherFonts Make(const QString& textFamily, const QString& headlineFamily);
    // Make() with the bundled families (registering them on first use), or
    // the application's default family for one that could not be registered.
    static LauncherFonts Registered();

    // `family` when the font database knows it, else the application font's family.
    static QString FamilyOrDefault(const QString& family);
    static QFont MakeFont(const QString& family, int pixelSize, int weight);

    // The action button's text fitted in `font` (see LauncherLogic::FitButtonText).
    static LauncherLogic::ButtonText FitButtonText(const QString& text, const QFont& font,
                                                   const QString& gameServer, bool developerMode);
    // `smallerFont` when `text` followed by a blank is wider than `width` in
    // `font`, otherwise `font`.
    static QFont MatchFontToWidth(const QString& text, int width, const QFont& font,
                                  const QFont& smallerFont);
};
