#pragma once

#include <QString>

#include <optional>

// The two texts of a planned session's length: reading what the user typed into the timer's
// clock, and showing a whole number of seconds as that clock shows it.
namespace TimerFeature {

// The whole seconds a typed time means, from 1 to 86399 (one second less than a day), or none.
// The text is lower-cased and trimmed of spaces and tabs, then read in one of three forms:
//   clock    "1:30" (minutes, seconds), "1:30:00" (hours, minutes, seconds); later pieces may
//            exceed 59 ("1:90" is 150 s);
//   minutes  a bare number: "25" is 1500 s;
//   units    terms of a number and one of h, m, s with nothing between them, in that order, each
//            at most once, separated by any whitespace: "1h 22m 32s", "90m", "2h5s".
// A number is 1 to 6 ASCII digits. Anything else, and values outside the range, give none.
std::optional<qint64> parseDuration(const QString &text);

// Whole seconds as a clock: "mm:ss" under an hour, "h:mm:ss" from an hour on (1500 → "25:00",
// 5400 → "1:30:00"). Negative values show as 0. For every value from 1 to 86399 the text reads
// back through parseDuration as the same value.
QString clockText(qint64 seconds);

} // namespace TimerFeature
