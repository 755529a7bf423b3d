#include "TimerFeature/DurationText.h"

#include <QList>
#include <QStringView>

namespace TimerFeature {
namespace {

constexpr qint64 largest = 86399;
constexpr qsizetype maxDigits = 6;

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Spaces and tabs, but not line breaks, come off both ends.
QStringView trimmedOfSpaces(QStringView s)
{
    auto isSpace = [](QChar c) { return c.isSpace() && !isLineBreak(c); };
    while (!s.isEmpty() && isSpace(s.front()))
        s = s.mid(1);
    while (!s.isEmpty() && isSpace(s.back()))
        s.chop(1);
    return s;
}

// A whole piece of 1 to 6 ASCII digits.
std::optional<qint64> number(QStringView s)
{
    if (s.isEmpty() || s.size() > maxDigits)
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : s) {
        if (!isAsciiDigit(c))
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

std::optional<qint64> clockForm(QStringView s)
{
    const auto pieces = s.split(u':', Qt::KeepEmptyParts);
    if (pieces.size() > 3)
        return std::nullopt;
    qint64 total = 0;
    for (QStringView piece : pieces) {
        const auto n = number(piece);
        if (!n)
            return std::nullopt;
        total = total * 60 + *n;
    }
    return total;
}

std::optional<qint64> unitForm(QStringView s)
{
    static constexpr struct
    {
        char16_t letter;
        qint64 factor;
    } units[] = {{u'h', 3600}, {u'm', 60}, {u's', 1}};

    qint64 total = 0;
    int nextUnit = 0; // units must come in order, each at most once
    qsizetype i = 0;
    if (s.isEmpty())
        return std::nullopt;
    while (i < s.size()) {
        const qsizetype start = i;
        while (i < s.size() && isAsciiDigit(s[i]))
            ++i;
        const auto n = number(s.mid(start, i - start));
        if (!n || i == s.size())
            return std::nullopt; // no digits, too many, or a number without its letter
        int unit = nextUnit;
        while (unit < 3 && units[unit].letter != s[i].unicode())
            ++unit;
        if (unit == 3)
            return std::nullopt; // not a unit, or one that repeats or comes out of order
        total += *n * units[unit].factor;
        nextUnit = unit + 1;
        ++i;
        while (i < s.size() && s[i].isSpace())
            ++i;
    }
    return total;
}

} // namespace

std::optional<qint64> parseDuration(const QString &text)
{
    const QString lowered = text.toLower();
    const QStringView s = trimmedOfSpaces(lowered);
    if (s.isEmpty())
        return std::nullopt;

    std::optional<qint64> value;
    if (s.contains(u':'))
        value = clockForm(s);
    else if (const auto minutes = number(s))
        value = *minutes * 60;
    else
        value = unitForm(s);

    if (!value || *value < 1 || *value > largest)
        return std::nullopt;
    return value;
}

QString clockText(qint64 seconds)
{
    const qint64 s = seconds > 0 ? seconds : 0;
    const qint64 m = s / 60 - (s / 3600) * 60;
    if (s < 3600)
        return QString::asprintf("%02lld:%02lld", static_cast<long long>(m), static_cast<long long>(s % 60));
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(s / 3600), static_cast<long long>(m),
                             static_cast<long long>(s % 60));
}

} // namespace TimerFeature
