#pragma once

#include <QString>
#include <QtGlobal>

// Qt's message handler: feeds Qt's own diagnostics into the launcher log.
void customMessageOutput(QtMsgType type, const QMessageLogContext& context, const QString& msg);
