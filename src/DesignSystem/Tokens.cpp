#include "DesignSystem/Tokens.h"

QFont NotchFont::system(int pixelSize, QFont::Weight weight)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    // Inter ships optical sizes as a separate family ("Inter Display"); the text sizes here are
    // all small, so the text family is right and fallback substitution must not pick another.
    font.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    return font;
}

QFont NotchFont::style(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle: return system(26);
    case TextStyle::title: return system(22);
    case TextStyle::title2: return system(17);
    case TextStyle::title3: return system(15);
    case TextStyle::headline: return system(13, QFont::DemiBold);
    case TextStyle::body: return system(13);
    case TextStyle::callout: return system(12);
    case TextStyle::subheadline: return system(11);
    case TextStyle::footnote: return system(10);
    case TextStyle::caption: return system(10);
    case TextStyle::caption2: return system(10);
    }
    return system(13);
}

QFont NotchFont::body()
{
    return system(13);
}

QFont NotchFont::title()
{
    return system(13, QFont::DemiBold);
}
