#pragma once

#include "Domain/HashHelpers.h"

#include <QString>

#include <array>
#include <optional>
#include <variant>

// How the closed panel looks on a display without a camera notch.
enum class NoNotchStyle {
    notch,
    island,
    hidden,
};

// Every style, in declaration order.
inline constexpr std::array<NoNotchStyle, 3> allNoNotchStyles{NoNotchStyle::notch, NoNotchStyle::island,
                                                              NoNotchStyle::hidden};

// "notch", "island" or "hidden".
inline QString rawValue(NoNotchStyle style)
{
    switch (style) {
    case NoNotchStyle::island:
        return QStringLiteral("island");
    case NoNotchStyle::hidden:
        return QStringLiteral("hidden");
    case NoNotchStyle::notch:
        break;
    }
    return QStringLiteral("notch");
}

// The style whose text is exactly `text`, or none.
inline std::optional<NoNotchStyle> noNotchStyleFromRaw(const QString &text)
{
    for (NoNotchStyle style : allNoNotchStyles) {
        if (rawValue(style) == text)
            return style;
    }
    return std::nullopt;
}

inline size_t qHash(NoNotchStyle style, size_t seed = 0)
{
    return ::qHash(int(style), seed);
}

// On which displays the notch is shown: every display, or the one with that display UUID.
struct DisplayAll
{
    bool operator==(const DisplayAll &) const = default;
};
struct DisplayOne
{
    QString displayUUID;
    bool operator==(const DisplayOne &) const = default;
};
using DisplayChoice = std::variant<DisplayAll, DisplayOne>;

// Combines the case and, for `one`, the UUID text.
inline size_t qHash(const DisplayChoice &choice, size_t seed = 0)
{
    const auto *one = std::get_if<DisplayOne>(&choice);
    return HashHelpers::combine(seed, int(choice.index()), one ? one->displayUUID : QString());
}
