#pragma once

#include <QPushButton>

// A push button that reports hovering. The window lights a bar button up on
// hovered() or pressed() and dims it again on released(); leaving the button
// also emits released(), and every click ends with a synthetic leave so the
// button returns to its dim look even though the mouse still rests on it.
class TessaryButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TessaryButton(QWidget* parent = nullptr);

signals:
    void hovered();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
