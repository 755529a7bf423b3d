#pragma once

#include <QString>

// Seconds as clock text: rounded up to the next whole second, then "mm:ss" below an hour and
// "h:mm:ss" from an hour on (hours are not wrapped at 24): 0 → "00:00", 59.01 → "01:00",
// 3599.5 → "1:00:00", 90061 → "25:01:01".
// Negative and not-a-number inputs show "00:00"; inputs beyond the largest 64-bit whole number
// show that number of seconds.
QString clockText(double seconds);
