#include "DesignSystem/SymbolView.h"

#include "DesignSystem/Symbols.h"

#include <QPainter>

SymbolView::SymbolView(QString name, int pixelSize, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_pixelSize(pixelSize)
    , m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void SymbolView::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize SymbolView::sizeHint() const
{
    return {m_pixelSize, m_pixelSize};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Symbols draw at their font size; a box grown by the layout only adds room around them.
    Symbols::paint(p, QRectF(rect()), m_name, m_pixelSize, m_color);
}
