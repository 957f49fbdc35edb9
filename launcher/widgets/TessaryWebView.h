#pragma once

#include <QWebEngineView>

// The news view. Mouse presses and the Tab key never reach the page, so the
// page cannot navigate on a click or move focus; every mouse release is
// reported through mouseReleased() (and still passed on), and the window
// opens the link under the mouse in the system browser instead.
class TessaryWebView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit TessaryWebView(QWidget* parent = nullptr);

signals:
    void mouseReleased();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
