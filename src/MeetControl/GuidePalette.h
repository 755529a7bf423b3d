#pragma once

#include <QColor>

// The guide's colours (sRGB).
namespace GuidePalette {
inline const QColor blue{10, 132, 255};
inline const QColor grey{161, 161, 166};
inline const QColor mockSurface{44, 44, 46};
inline const QColor mockLine{72, 72, 74};
inline const QColor cardText{242, 242, 247};
inline const QColor cardFill{30, 30, 32, 245};
inline const QColor pictureFill{20, 20, 22};
inline const QColor chipText{209, 209, 214};
inline const QColor counterGrey{142, 142, 147};
inline const QColor backGrey{199, 199, 204};
inline const QColor problemOrange{255, 159, 10};
inline const QColor successGreen{48, 209, 88};
inline const QColor linkBlue{100, 181, 255};
inline const QColor placeholder{58, 58, 60};
inline const QColor pageFill{28, 28, 30};
}
