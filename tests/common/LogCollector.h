#pragma once

#include "log/QsLogLevel.h"

#include <QString>
#include <QStringList>

// Collects every line the process-wide logger writes, for tests that check
// log texts. Install() adds the collecting destination once per process.
namespace LogCollector {

void Install(QsLogging::Level level);
void Clear();
QStringList Lines();
// Lines that contain `text`.
QStringList Matching(const QString& text);
int Count(const QString& text);

} // namespace LogCollector
