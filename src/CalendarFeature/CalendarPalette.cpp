#include "CalendarFeature/CalendarPalette.h"

#include <algorithm>
#include <cmath>

namespace {

double toLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double toGamma(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

struct Lab
{
    double L, a, b;
};

// Björn Ottosson's OKLab transform from linear sRGB and back.
Lab toOklab(double r, double g, double b)
{
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

void fromOklab(const Lab &c, double &r, double &g, double &b)
{
    const double l = std::pow(c.L + 0.3963377774 * c.a + 0.2158037573 * c.b, 3);
    const double m = std::pow(c.L - 0.1055613458 * c.a - 0.0638541728 * c.b, 3);
    const double s = std::pow(c.L - 0.0894841775 * c.a - 1.2914855480 * c.b, 3);
    r = +4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    b = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
}

} // namespace

QColor eventColor(qint64 rgb)
{
    return QColor(int((rgb >> 16) & 0xff), int((rgb >> 8) & 0xff), int(rgb & 0xff));
}

QColor eventTextColor(std::optional<qint64> color)
{
    if (!color)
        return Qt::white;
    const double r = toLinear(double((*color >> 16) & 0xff) / 255);
    const double g = toLinear(double((*color >> 8) & 0xff) / 255);
    const double b = toLinear(double(*color & 0xff) / 255);
    const double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return luminance > 0.4 ? QColor(29, 29, 31) : QColor(Qt::white);
}

QColor mixWithBlack(const QColor &color, double fraction)
{
    if (fraction <= 0)
        return color;
    if (fraction >= 1)
        return QColor(0, 0, 0, color.alpha());
    const QColor rgb = color.toRgb();
    const Lab c = toOklab(toLinear(rgb.redF()), toLinear(rgb.greenF()), toLinear(rgb.blueF()));
    // Black is (0, 0, 0) in OKLab, so the blend scales every coordinate.
    const double keep = 1 - fraction;
    double r, g, b;
    fromOklab({c.L * keep, c.a * keep, c.b * keep}, r, g, b);
    return QColor::fromRgbF(float(toGamma(r)), float(toGamma(g)), float(toGamma(b)), rgb.alphaF());
}
