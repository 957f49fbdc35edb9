/*
 * Keeps the display awake through the session bus's screen saver service: Inhibit returns a cookie
 * that UnInhibit later hands back. Both functions connect to the session bus on each call and use
 * 0 for "no inhibition".
 */
#include "PowerManagement.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace Platform {

namespace {

// The freedesktop screen saver interface, offered by the common desktops.
const char kService[] = "org.freedesktop.ScreenSaver";
const char kPath[] = "/org/freedesktop/ScreenSaver";
const char kInterface[] = "org.freedesktop.ScreenSaver";
// A missing service answers at once; a hung one must not stall the window.
const int kCallTimeoutMs = 2000;

} // namespace

quint32 InhibitDisplaySleep(const QString& reason)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 0;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << reason;
    // Blocks for at most two seconds; a timeout, an error reply or a missing service makes the
    // reply invalid and so gives 0.
    const QDBusReply<quint32> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    return reply.isValid() ? reply.value() : 0;
}

void ReleaseDisplaySleepInhibition(quint32 id)
{
    if (id == 0)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                       QLatin1String(kInterface), QStringLiteral("UnInhibit"));
    call << id;
    // Sent without waiting and the reply never read, so a failed release goes unnoticed.
    bus.call(call, QDBus::NoBlock);
}

} // namespace Platform
