#include "NotchShell/NotchPalette.h"

#include "DesignSystem/Tokens.h"

// The whole notch is drawn in the dark scheme, whatever the desktop's appearance.
QPalette notchDarkPalette()
{
    QPalette p;
    const QColor white = NotchColor::primary;
    p.setColor(QPalette::Window, NotchColor::background);
    p.setColor(QPalette::WindowText, white);
    p.setColor(QPalette::Base, QColor(28, 28, 30));
    p.setColor(QPalette::AlternateBase, QColor(44, 44, 46));
    p.setColor(QPalette::Text, white);
    p.setColor(QPalette::Button, QColor(44, 44, 46));
    p.setColor(QPalette::ButtonText, white);
    p.setColor(QPalette::BrightText, white);
    p.setColor(QPalette::PlaceholderText, NotchColor::secondary);
    p.setColor(QPalette::ToolTipBase, QColor(44, 44, 46));
    p.setColor(QPalette::ToolTipText, white);
    p.setColor(QPalette::Highlight, NotchColor::accent);
    p.setColor(QPalette::HighlightedText, NotchColor::background);
    p.setColor(QPalette::Disabled, QPalette::Text, NotchColor::secondary);
    p.setColor(QPalette::Disabled, QPalette::WindowText, NotchColor::secondary);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, NotchColor::secondary);
    return p;
}
