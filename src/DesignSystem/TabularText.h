#pragma once

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

// Text whose digits do not jump: each ASCII digit is drawn centred in a cell as wide as the
// font's widest digit, every other character at its own advance. Inter's tabular figures are an
// OpenType feature that Qt 6.4 cannot switch on, so the cells stand in for them; a clock drawn
// this way keeps its width while its digits change.
namespace TabularText {

// The width of `text` set with digit cells.
qreal width(const QFont &font, const QString &text);

// Draws `text` with digit cells, the baseline starting at `origin`.
void draw(QPainter &painter, const QFont &font, const QPointF &origin, const QString &text);

// Draws `text` with digit cells in `box`: at its left, right or centre as `alignment` says
// (left when it says neither), the line centred vertically.
void draw(QPainter &painter, const QFont &font, const QRectF &box, Qt::Alignment alignment, const QString &text);

} // namespace TabularText
