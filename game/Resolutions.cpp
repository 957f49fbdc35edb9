#include "Resolutions.h"

#include <algorithm>

namespace Resolutions {

namespace {

// The game computes shapes in single precision; so do we, so that the
// boundary sizes (1024 x 768, 3440 x 1440) land on the same side.
float Shape(int width, int height)
{
    return static_cast<float>(width) / static_cast<float>(height);
}

} // namespace

bool IsAllowed(int width, int height)
{
    if (width < 1024 || height < 720)
        return false;
    const float shape = Shape(width, height);
    return shape >= 1.3333334f && shape <= 2.3888888f;
}

QStringList FromModes(const QVector<QSize>& modes)
{
    QVector<QSize> allowed;
    for (const QSize& mode : modes) {
        if (IsAllowed(mode.width(), mode.height()))
            allowed.append(mode);
    }
    std::stable_sort(allowed.begin(), allowed.end(), [](const QSize& a, const QSize& b) {
        return qint64(a.width()) * a.height() > qint64(b.width()) * b.height();
    });

    QStringList result;
    for (const QSize& mode : qAsConst(allowed)) {
        if (Shape(mode.width(), mode.height()) >= 2.0f)
            continue;
        const QString text = QStringLiteral("%1 x %2").arg(mode.width()).arg(mode.height());
        if (!result.contains(text))
            result.append(text);
    }
    return result;
}

} // namespace Resolutions
