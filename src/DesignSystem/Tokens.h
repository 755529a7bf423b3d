#pragma once

#include <QColor>
#include <QFont>
#include <QtGlobal>

// The notch's design tokens: every view drawn in or beside the notch takes its lengths, colours
// and fonts from here, so a change of a token changes the whole notch. Lengths are in
// device-independent pixels ("points"). The notch is always drawn light-on-black.
//
// Each token group is a type without instances that only holds static, read-only members.
// Motions live in Motion.h (NotchMotion).

struct NotchSpacing
{
    NotchSpacing() = delete;
    static constexpr qreal xs = 4;  // gap between icon and title in a NotchCard header
    static constexpr qreal sm = 8;  // gap between a NotchCard's header and its content
    static constexpr qreal md = 12; // inner padding of a NotchCard
    static constexpr qreal lg = 16;
};

struct NotchRadius
{
    NotchRadius() = delete;
    // Notch outline radii by phase (closed, hovered, expanded); NotchShape draws them.
    static constexpr qreal closedBottom = 8;
    static constexpr qreal hoveredBottom = 10;
    static constexpr qreal expandedBottom = 30;
    static constexpr qreal closedTop = 4;
    static constexpr qreal hoveredTop = 6;
    static constexpr qreal expandedTop = 15;
    static constexpr qreal field = 10; // NotchTextField background
    static constexpr qreal card = 16;  // NotchCard
};

namespace NotchColorDetail {
// QColor keeps 16-bit components; this rounds a 0…1 component the way QColor::fromRgbF does,
// at compile time.
constexpr ushort component(double f)
{
    return ushort(f * 65535.0 + 0.5);
}
constexpr QColor rgbaF(double r, double g, double b, double a)
{
    return QColor(QColor::Rgb, component(a), component(r), component(g), component(b));
}
constexpr QColor whiteAt(double opacity)
{
    return rgbaF(1, 1, 1, opacity);
}
}

struct NotchColor
{
    NotchColor() = delete;
    static constexpr QColor background = NotchColorDetail::rgbaF(0, 0, 0, 1); // notch fill
    static constexpr QColor primary = NotchColorDetail::whiteAt(1);            // primary text, glyphs
    static constexpr QColor secondary = NotchColorDetail::whiteAt(0.6);        // secondary text
    static constexpr QColor track = NotchColorDetail::whiteAt(0.14);           // ring track, field fill
    static constexpr QColor accent = NotchColorDetail::rgbaF(1.0, 0.624, 0.039, 1); // timer accent
    static constexpr QColor cardFill = NotchColorDetail::whiteAt(0.08);
    static constexpr QColor cardBorder = NotchColorDetail::whiteAt(0.06);
    static constexpr QColor pillFill = NotchColorDetail::whiteAt(0.1);
};

// The desktop's text styles, with the sizes and weights the design was drawn with. Every style
// is set in Inter, the application's system font.
enum class TextStyle {
    largeTitle, // 26
    title,      // 22
    title2,     // 17
    title3,     // 15
    headline,   // 13 semibold
    body,       // 13
    callout,    // 12
    subheadline, // 11
    footnote,   // 10
    caption,    // 10
    caption2,   // 10
};

struct NotchFont
{
    NotchFont() = delete;

    // The family every text of the application is set in.
    static constexpr const char *family = "Inter";

    // Inter at `pixelSize` device-independent pixels and `weight`. The font database must exist
    // (a QGuiApplication), as for any QFont.
    static QFont system(int pixelSize, QFont::Weight weight = QFont::Normal);
    // One of the desktop's text styles in Inter.
    static QFont style(TextStyle style);

    static QFont body();  // 13, regular
    static QFont title(); // 13, semibold
};
