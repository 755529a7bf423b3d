#include "MeetControl/GuidePictures.h"

#include "DesignSystem/Tokens.h"
#include "MeetControl/GuidePalette.h"

#include <QPainter>
#include <QPainterPath>

namespace {

using namespace GuidePalette;

void roundRect(QPainter &p, const QRectF &r, qreal radius, const QColor &fill, const QColor &stroke = {}, qreal width = 1)
{
    p.setPen(stroke.isValid() ? QPen(stroke, width) : Qt::NoPen);
    p.setBrush(fill.isValid() ? QBrush(fill) : Qt::NoBrush);
    p.drawRoundedRect(r, radius, radius);
}

// The ring around the element to click: guide blue at 0.3, 3 wide, 3 outside the element.
void focusRing(QPainter &p, const QRectF &r, qreal radius)
{
    QColor ring = blue;
    ring.setAlphaF(0.3);
    roundRect(p, r.adjusted(-3, -3, 3, 3), radius + 3, {}, ring, 3);
}

void text(QPainter &p, const QRectF &r, const QString &s, int size, const QColor &color, QFont::Weight weight = QFont::Normal,
          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    p.setFont(NotchFont::system(size, weight));
    p.setPen(color);
    p.drawText(r, int(align) | Qt::TextSingleLine, s);
}

void bar(QPainter &p, qreal x, qreal y, qreal w)
{
    roundRect(p, QRectF(x, y, w, 8), 4, placeholder);
}

void toggle(QPainter &p, const QRectF &r, bool on)
{
    roundRect(p, r, r.height() / 2, on ? blue : mockLine);
    const qreal d = r.height() - 4;
    p.setBrush(cardText);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(on ? r.right() - d - 2 : r.left() + 2, r.top() + 2, d, d));
}

// A browser window's tab strip and toolbar, with `address` in the address field.
QRectF chrome(QPainter &p, const QRectF &box, const QString &address, bool highlightAddress)
{
    const QRectF window = box.adjusted(14, 14, -14, 14);
    roundRect(p, window, 10, mockSurface, mockLine);
    // One tab.
    roundRect(p, QRectF(window.left() + 10, window.top() + 8, 120, 22), 6, mockLine);
    bar(p, window.left() + 20, window.top() + 15, 70);
    // Toolbar: back, forward, reload, then the address field.
    for (int i = 0; i < 3; ++i) {
        p.setBrush(mockLine);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(window.left() + 12 + i * 22, window.top() + 40, 14, 14));
    }
    const QRectF field(window.left() + 80, window.top() + 36, window.width() - 96, 22);
    roundRect(p, field, 11, highlightAddress ? QColor(10, 132, 255, 60) : pageFill, highlightAddress ? blue : mockLine);
    if (highlightAddress)
        focusRing(p, field, 11);
    text(p, field.adjusted(12, 0, -12, 0), address, 12, highlightAddress ? cardText : chipText);
    return QRectF(window.left(), window.top() + 66, window.width(), window.bottom() - window.top() - 66);
}

// The extensions page header: its title, a search field and the Developer mode switch.
QRectF extensionsHeader(QPainter &p, const QRectF &page, bool developerMode, bool highlightSwitch)
{
    text(p, QRectF(page.left() + 14, page.top() + 6, 120, 22), QStringLiteral("Extensions"), 15, cardText, QFont::DemiBold);
    roundRect(p, QRectF(page.left() + 130, page.top() + 8, 110, 18), 9, pageFill, mockLine);
    const QRectF label(page.right() - 150, page.top() + 6, 104, 22);
    text(p, label, QStringLiteral("Developer mode"), 12, highlightSwitch ? cardText : chipText, QFont::Normal,
         Qt::AlignRight | Qt::AlignVCenter);
    const QRectF sw(page.right() - 40, page.top() + 9, 28, 16);
    toggle(p, sw, developerMode);
    if (highlightSwitch)
        focusRing(p, sw, 8);
    return QRectF(page.left(), page.top() + 34, page.width(), page.height() - 34);
}

void button(QPainter &p, const QRectF &r, const QString &label, bool highlighted)
{
    roundRect(p, r, 6, highlighted ? blue : QColor(), highlighted ? QColor() : mockLine);
    if (highlighted)
        focusRing(p, r, 6);
    text(p, r, label, 11, highlighted ? QColor(Qt::white) : chipText, QFont::Medium, Qt::AlignCenter);
}

}

void GuidePictures::paint(QPainter &p, const QRectF &box, const QString &address, int step)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(box);
    switch (step) {
    case 0: {
        const QRectF page = chrome(p, box, address, true);
        bar(p, page.left() + 16, page.top() + 12, 204.6);
        bar(p, page.left() + 16, page.top() + 29, 260.4);
        bar(p, page.left() + 16, page.top() + 46, 148.8);
        break;
    }
    case 1: {
        const QRectF page = chrome(p, box, address, false);
        const QRectF content = extensionsHeader(p, page, false, true);
        bar(p, content.left() + 16, content.top() + 16, 230.64);
        bar(p, content.left() + 16, content.top() + 33, 167.4);
        break;
    }
    case 2: {
        const QRectF page = chrome(p, box, address, false);
        const QRectF content = extensionsHeader(p, page, true, false);
        button(p, QRectF(content.left() + 14, content.top() + 4, 100, 24), QStringLiteral("Load unpacked"), true);
        button(p, QRectF(content.left() + 124, content.top() + 4, 100, 24), QStringLiteral("Pack extension"), false);
        button(p, QRectF(content.left() + 234, content.top() + 4, 60, 24), QStringLiteral("Update"), false);
        break;
    }
    default: {
        const QRectF page = chrome(p, box, address, false);
        const QRectF content = extensionsHeader(p, page, true, false);
        const QRectF card(content.left() + 14, content.top() + 2, 250, 64);
        roundRect(p, card, 8, pageFill, mockLine);
        const QRectF icon(card.left() + 10, card.top() + 10, 26, 26);
        roundRect(p, icon, 7, Qt::black, mockLine);
        roundRect(p, QRectF(icon.center().x() - 6, icon.center().y() - 2, 12, 4), 2, cardText);
        text(p, QRectF(card.left() + 44, card.top() + 8, 160, 16), QStringLiteral("Nuvek call controls  1.0.0"), 11, cardText,
             QFont::DemiBold);
        text(p, QRectF(card.left() + 44, card.top() + 24, 200, 14), QStringLiteral("Mute, camera and leave from the notch"), 10, grey);
        text(p, QRectF(card.left() + 10, card.bottom() - 20, 80, 14), QStringLiteral("Details    Remove"), 10, chipText);
        const QRectF sw(card.right() - 38, card.bottom() - 22, 28, 16);
        toggle(p, sw, true);
        focusRing(p, sw, 8);
        break;
    }
    }
    p.restore();
}
