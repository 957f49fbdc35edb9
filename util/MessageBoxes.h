#pragma once

#include <QString>

#include <functional>

class QObject;

// Every modal message box of the launcher passes through here.
//
// The window library installs a presenter that shows real boxes; code without
// a window (downloader, preference store) calls Show() and gets the answer.
// Tests install an interceptor that records what would have been shown and
// answers it, so no test ever blocks on a modal box.
class MessageBoxes
{
public:
    // Same values as QMessageBox::Icon.
    enum Icon
    {
        NoIcon = 0,
        Information = 1,
        Warning = 2,
        Critical = 3,
        Question = 4
    };

    struct Message
    {
        QString title;
        QString text;
        QString acceptText;
        QString rejectText; // empty for a box with a single button
        Icon icon = NoIcon;
        // The window the box belongs to (a QWidget), or none.
        QObject* parent = nullptr;
    };

    // Returns true when the accepting button was chosen.
    using Handler = std::function<bool(const Message&)>;

    // Shows a stand-alone box: through the interceptor when one is installed,
    // else through the presenter; with neither, the box is only written to
    // standard error and counts as declined.
    static bool Show(const Message& message);

    static void SetPresenter(Handler presenter);
    static void SetInterceptor(Handler interceptor);
    static const Handler& Interceptor();
};
