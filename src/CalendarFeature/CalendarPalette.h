#pragma once

#include <QColor>

#include <array>
#include <optional>

// The calendar card's own fixed colours (opaque sRGB), drawn on the black notch.
struct CalendarPalette
{
    CalendarPalette() = delete;
    static constexpr QColor primary = QColor(QColor::Rgb, 0xffff, 245 * 257, 245 * 257, 247 * 257);
    static constexpr QColor secondary = QColor(QColor::Rgb, 0xffff, 199 * 257, 199 * 257, 204 * 257);
    static constexpr QColor title = QColor(QColor::Rgb, 0xffff, 229 * 257, 229 * 257, 234 * 257);
    static constexpr QColor tertiary = QColor(QColor::Rgb, 0xffff, 142 * 257, 142 * 257, 147 * 257);
    static constexpr QColor muted = QColor(QColor::Rgb, 0xffff, 99 * 257, 99 * 257, 102 * 257);
    static constexpr QColor hairline = QColor(QColor::Rgb, 0xffff, 28 * 257, 28 * 257, 30 * 257);
    static constexpr QColor selection = QColor(QColor::Rgb, 0xffff, 44 * 257, 44 * 257, 46 * 257);
    static constexpr QColor red = QColor(QColor::Rgb, 0xffff, 192 * 257, 57 * 257, 47 * 257);
    static constexpr QColor blue = QColor(QColor::Rgb, 0xffff, 59 * 257, 123 * 257, 246 * 257);

    // Fills of event blocks without a colour of their own: the first stop for a meeting (an
    // event with a join link), the second for a plain event.
    using Fill = std::array<QColor, 2>;
    static constexpr Fill blueFill{QColor(QColor::Rgb, 0xffff, 59 * 257, 123 * 257, 246 * 257),
                                   QColor(QColor::Rgb, 0xffff, 42 * 257, 79 * 257, 150 * 257)};
    static constexpr Fill navyFill{QColor(QColor::Rgb, 0xffff, 24 * 257, 49 * 257, 98 * 257),
                                   QColor(QColor::Rgb, 0xffff, 17 * 257, 32 * 257, 60 * 257)};
    static constexpr Fill inkFill{QColor(QColor::Rgb, 0xffff, 11 * 257, 22 * 257, 44 * 257),
                                  QColor(QColor::Rgb, 0xffff, 8 * 257, 14 * 257, 27 * 257)};
};

// The colour of an event's 0xRRGGBB value (bits above 23 ignored).
QColor eventColor(qint64 rgb);

// A readable text colour on an event drawn in `color`: #1D1D1F on light colours (relative
// luminance above 0.4), white on dark ones and without a colour.
QColor eventTextColor(std::optional<qint64> color);

// `color` blended toward black by `fraction` (0 leaves it, 1 is black) in OKLab, a perceptual
// colour space, so darkened event colours keep their hue.
QColor mixWithBlack(const QColor &color, double fraction);
