#include "DesignSystem/ClockText.h"

#include <cmath>
#include <limits>

QString clockText(double seconds)
{
    qint64 s = 0;
    if (seconds > 0) {
        const double up = std::ceil(seconds);
        // 2^63 is the first double past the largest qint64.
        s = up >= 9223372036854775808.0 ? std::numeric_limits<qint64>::max() : qint64(up);
    }
    const qint64 h = s / 3600;
    const qint64 m = (s % 3600) / 60;
    const qint64 r = s % 60;
    if (s < 3600)
        return QString::asprintf("%02lld:%02lld", static_cast<long long>(m), static_cast<long long>(r));
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(h), static_cast<long long>(m),
                             static_cast<long long>(r));
}
