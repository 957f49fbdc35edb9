#pragma once

#include "LauncherLogic.h"

#include <QFont>
#include <QString>

// The window's fonts and the fitting of texts into buttons. Sizes are in
// pixels, so texts keep their size against the pixel-sized form whatever the
// screen's dots per inch.
namespace LauncherFonts {

enum class Use
{
    SmallText,     // Tessary Text 8
    NormalText,    // labels, link buttons, combo box, message-box buttons
    LargeText,     // Tessary Text 14
    SmallHeadline, // Tessary Headline 13
    Headline,      // forum, news and shop buttons; the action button's text
    BigHeadline    // the action button's base font
};
QFont Font(Use use);

// The action button's text fitted in the headline font (see
// LauncherLogic::FitButtonText).
LauncherLogic::ButtonText FitButtonText(const QString& text, const QFont& font, const QString& gameServer,
                                        bool developerMode);

// `smallerFont` when `text` followed by a blank is wider than `width` in
// `font`, otherwise `font`.
QFont MatchFontToWidth(const QString& text, int width, const QFont& font, const QFont& smallerFont);

} // namespace LauncherFonts
