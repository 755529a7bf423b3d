#include "DesignSystem/NotchCard.h"

#include "DesignSystem/SymbolView.h"
#include "DesignSystem/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

NotchCard::NotchCard(std::optional<QString> title, std::optional<QString> systemImage, QWidget *content,
                     QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_systemImage(std::move(systemImage))
    , m_content(content)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *column = new QVBoxLayout(this);
    const int pad = int(NotchSpacing::md);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(int(NotchSpacing::sm));

    if (m_title) {
        m_header = new QWidget(this);
        m_header->setObjectName(QStringLiteral("header"));
        auto *row = new QHBoxLayout(m_header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(int(NotchSpacing::xs));
        const QFont font = NotchFont::title();
        if (m_systemImage) {
            auto *symbol = new SymbolView(*m_systemImage, font.pixelSize(), NotchColor::secondary, m_header);
            symbol->setObjectName(QStringLiteral("symbol"));
            row->addWidget(symbol, 0, Qt::AlignVCenter);
        }
        auto *label = new QLabel(m_header);
        label->setObjectName(QStringLiteral("title"));
        label->setTextFormat(Qt::PlainText);
        label->setText(*m_title);
        label->setFont(font);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, NotchColor::secondary);
        label->setPalette(pal);
        row->addWidget(label, 0, Qt::AlignVCenter);
        row->addStretch(1);
        column->addWidget(m_header);
    }
    if (m_content) {
        m_content->setParent(this);
        column->addWidget(m_content);
    }
}

void NotchCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QPainterPath card;
    card.addRoundedRect(bounds, NotchRadius::card, NotchRadius::card);
    p.fillPath(card, NotchColor::cardFill);

    // A 1-point border inside the edge: stroke the outline inset by half the line width.
    QPen pen(NotchColor::cardBorder, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF inner = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(inner, NotchRadius::card - 0.5, NotchRadius::card - 0.5);
}
