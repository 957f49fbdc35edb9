/*
 * Routes every message box to a lambda that records it and answers with m_bAccept; the destructor
 * clears the interceptor.
 */
#include "MessageBoxRecorder.h"

MessageBoxRecorder::MessageBoxRecorder(bool accept)
    : m_bAccept(accept)
{
    MessageBoxes::SetInterceptor([this](const MessageBoxes::Message& message) {
        m_shown.append(message);
        return m_bAccept;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    MessageBoxes::SetInterceptor(nullptr);
}
