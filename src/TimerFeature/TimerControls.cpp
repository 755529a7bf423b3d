#include "TimerFeature/TimerControls.h"

#include "DesignSystem/Symbols.h"
#include "DesignSystem/Tokens.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace TimerControls {
namespace {
constexpr int roundSide = 46;
// The chips' text is 12.5 in the design; Qt sets fonts in whole pixels, and 13 is the nearer.
constexpr int chipsFontSize = 13;
}

QColor whiteAt(qreal opacity)
{
    QColor c = Qt::white;
    c.setAlphaF(float(opacity));
    return c;
}

QColor withOpacity(QColor c, qreal opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

RoundButton::RoundButton(QString symbol, QColor foreground, QColor fill, QString help, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
    , m_foreground(foreground)
    , m_fill(fill)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(roundSide, roundSide);
    setHelp(help);
}

void RoundButton::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void RoundButton::setHelp(const QString &help)
{
    setToolTip(help);
    setAccessibleName(help);
}

void RoundButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawEllipse(QRectF(rect()));
    Symbols::paint(p, QRectF(rect()), m_symbol, 17, m_foreground);
}

bool RoundButton::hitButton(const QPoint &pos) const
{
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    return std::hypot(d.x(), d.y()) <= roundSide / 2.0;
}

ChipButton::ChipButton(QString title, bool isSymbol, QWidget *parent)
    : QAbstractButton(parent)
    , m_title(std::move(title))
    , m_isSymbol(isSymbol)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setFont(NotchFont::system(chipsFontSize, QFont::Medium));
    setFixedSize(sizeHint());
    if (!isSymbol)
        setAccessibleName(m_title);
}

void ChipButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize ChipButton::sizeHint() const
{
    const qreal content = m_isSymbol ? chipsFontSize + 2 : QFontMetricsF(font()).horizontalAdvance(m_title);
    return {int(std::ceil(content)) + 20, 20};
}

void ChipButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (m_selected) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, whiteAt(0.22));
    }
    const QColor colour = m_selected ? NotchColor::primary : NotchColor::secondary;
    if (m_isSymbol) {
        Symbols::paint(p, QRectF(rect()), m_title, chipsFontSize + 1, colour);
        return;
    }
    p.setFont(font());
    p.setPen(colour);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_title);
}

ChipGroup::ChipGroup(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
}

void ChipGroup::add(QWidget *widget)
{
    static_cast<QHBoxLayout *>(layout())->addWidget(widget);
}

void ChipGroup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, whiteAt(0.1));
}

} // namespace TimerControls
