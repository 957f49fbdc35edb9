/*
 * Relays hover to the window: entering emits hovered(), leaving emits released(), and each mouse
 * release is followed by a synthetic Leave that runs leaveEvent.
 */
#include "TessaryButton.h"

#include <QCoreApplication>
#include <QEvent>

TessaryButton::TessaryButton(QWidget* parent)
    : QPushButton(parent)
{}

void TessaryButton::enterEvent(QEvent* event)
{
    emit hovered();
    QPushButton::enterEvent(event);
}

void TessaryButton::leaveEvent(QEvent* event)
{
    emit released();
    QPushButton::leaveEvent(event);
}

void TessaryButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler runs first, so the click's own signals go out before the extra released()
    // that dims the button.
    QPushButton::mouseReleaseEvent(event);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(this, &leave);
}
