#pragma once

#include "util/MessageBoxes.h"

#include <QList>

// Records every message box the code under test would show and answers it,
// so that no test ever waits on a modal box. Removes itself when destroyed.
class MessageBoxRecorder
{
public:
    explicit MessageBoxRecorder(bool accept = true);
    ~MessageBoxRecorder();

    void SetAnswer(bool accept) { m_bAccept = accept; }
    const QList<MessageBoxes::Message>& Shown() const { return m_shown; }

private:
    bool m_bAccept;
    QList<MessageBoxes::Message> m_shown;
};
