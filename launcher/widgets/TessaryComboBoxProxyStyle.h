#pragma once

#include <QProxyStyle>

// Makes combo boxes open a list popup instead of the platform's menu-style
// popup, which cannot be styled or driven by TessaryComboBox's slots.
class TessaryComboBoxProxyStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
