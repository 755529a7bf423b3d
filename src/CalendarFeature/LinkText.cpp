#include "CalendarFeature/LinkText.h"

#include "Domain/LinkRules.h"
#include "DesignSystem/Tokens.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

LinkText::LinkText(UrlOpener opener, QWidget *parent)
    : QWidget(parent)
    , m_opener(std::move(opener))
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_document.setDocumentMargin(0);
    m_document.setDefaultFont(NotchFont::system(13));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_document.setDefaultTextOption(option);
}

void LinkText::setText(const QString &text, double opacity)
{
    if (text == m_text && opacity == m_opacity)
        return;
    m_text = text;
    m_opacity = opacity;
    rebuild();
}

void LinkText::rebuild()
{
    if (m_hovered >= 0) {
        m_hovered = -1;
        unsetCursor();
        Q_EMIT linkHovered(false);
    }
    m_pressed = -1;
    m_links = TextLinks::detect(m_text);
    m_document.setPlainText(m_text); // never markup: event text comes from outside
    applyHighlight();
    updateGeometry();
    update();
}

void LinkText::applyHighlight()
{
    QTextCursor all(&m_document);
    all.select(QTextCursor::Document);
    QTextCharFormat base;
    base.setForeground(QColor::fromRgbF(1, 1, 1, float(m_opacity)));
    base.setFontUnderline(false);
    base.clearBackground();
    all.setCharFormat(base);
    for (int i = 0; i < m_links.size(); ++i) {
        QTextCursor c(&m_document);
        c.setPosition(int(m_links[i].start));
        c.setPosition(int(m_links[i].start + m_links[i].length), QTextCursor::KeepAnchor);
        QTextCharFormat f = base;
        f.setFontUnderline(true);
        if (i == m_hovered)
            f.setBackground(QColor::fromRgbF(1, 1, 1, 0.25f));
        c.setCharFormat(f);
    }
}

std::optional<TextLink> LinkText::hoveredLink() const
{
    if (m_hovered < 0)
        return std::nullopt;
    return m_links.at(m_hovered);
}

QPointF LinkText::linkPosition(int index) const
{
    const int pos = int(m_links.at(index).start);
    m_document.documentLayout()->documentSize(); // lays the text out
    const QTextBlock block = m_document.findBlock(pos);
    const QTextLayout *layout = block.layout();
    const QTextLine line = layout ? layout->lineForTextPosition(pos - block.position()) : QTextLine();
    if (!line.isValid())
        return {};
    const QPointF origin = m_document.documentLayout()->blockBoundingRect(block).topLeft();
    const qreal x = line.cursorToX(pos - block.position());
    return origin + QPointF(x + 2, line.y() + line.height() / 2);
}

int LinkText::linkAt(const QPointF &pos) const
{
    // Only a point on a glyph counts: beside the end of a line or below the text is no link.
    const int hit = m_document.documentLayout()->hitTest(pos, Qt::ExactHit);
    if (hit < 0)
        return -1;
    for (int i = 0; i < m_links.size(); ++i)
        if (hit >= m_links[i].start && hit < m_links[i].start + m_links[i].length)
            return i;
    return -1;
}

void LinkText::setHovered(int index)
{
    if (index == m_hovered)
        return;
    m_hovered = index;
    if (index >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    applyHighlight();
    update();
    Q_EMIT linkHovered(index >= 0);
}

QSize LinkText::sizeHint() const
{
    return {200, heightForWidth(200)};
}

int LinkText::heightForWidth(int width) const
{
    if (m_text.isEmpty())
        return 0;
    QTextDocument probe;
    probe.setDocumentMargin(0);
    probe.setDefaultFont(m_document.defaultFont());
    probe.setDefaultTextOption(m_document.defaultTextOption());
    probe.setPlainText(m_text);
    probe.setTextWidth(width);
    return int(std::ceil(probe.size().height()));
}

void LinkText::resizeEvent(QResizeEvent *)
{
    m_document.setTextWidth(width());
}

void LinkText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, QColor::fromRgbF(1, 1, 1, float(m_opacity)));
    m_document.documentLayout()->draw(&p, context);
}

void LinkText::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(linkAt(event->position()));
}

void LinkText::leaveEvent(QEvent *)
{
    setHovered(-1);
}

void LinkText::mousePressEvent(QMouseEvent *event)
{
    // The press is taken either way, so a click on the text never reaches the block beneath.
    m_pressed = event->button() == Qt::LeftButton ? linkAt(event->position()) : -1;
    event->accept();
}

void LinkText::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const int index = linkAt(event->position());
    const int pressed = std::exchange(m_pressed, -1);
    if (index < 0 || index != pressed)
        return;
    const QUrl url = m_links.at(index).url;
    if (m_opener && LinkRules::isTextLink(url))
        m_opener(url);
}
