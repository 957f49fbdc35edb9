#include "TessaryWebView.h"

#include <QChildEvent>
#include <QKeyEvent>

TessaryWebView::TessaryWebView(QWidget* parent)
    : QWebEngineView(parent)
{}

bool TessaryWebView::event(QEvent* event)
{
    // The page's input arrives at the render widget the engine adds as a
    // child (again whenever it replaces it), not at the view itself.
    if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child && child->isWidgetType())
            child->installEventFilter(this);
    }
    return QWebEngineView::event(event);
}

bool TessaryWebView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab)
            return true;
        break;
    case QEvent::MouseButtonRelease:
        emit mouseReleased();
        break;
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}
