/*
 * Sends each message to the interceptor if one is set, otherwise to the presenter, otherwise
 * prints it to standard error and answers false. Both handlers live in function-local statics, so
 * they exist at their first use.
 */
#include "MessageBoxes.h"

#include <cstdio>

namespace {

MessageBoxes::Handler& presenter()
{
    static MessageBoxes::Handler handler;
    return handler;
}

MessageBoxes::Handler& interceptor()
{
    static MessageBoxes::Handler handler;
    return handler;
}

} // namespace

bool MessageBoxes::Show(const Message& message)
{
    // An interceptor takes precedence over the presenter whenever one is set.
    if (interceptor())
        return interceptor()(message);
    if (presenter())
        return presenter()(message);
    std::fprintf(stderr, "%s: %s\n", message.title.toLocal8Bit().constData(),
                 message.text.toLocal8Bit().constData());
    return false;
}

void MessageBoxes::SetPresenter(Handler handler)
{
    presenter() = std::move(handler);
}

void MessageBoxes::SetInterceptor(Handler handler)
{
    interceptor() = std::move(handler);
}

const MessageBoxes::Handler& MessageBoxes::Interceptor()
{
    return interceptor();
}
