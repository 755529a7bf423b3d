#include "ScratchpadFeature/BlockMarkers.h"

#include "ScratchpadFeature/PadFormat.h"
#include "ScratchpadFeature/ScratchDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextFrame>

using PadFormat::Marker;

namespace {

// The box reaches this far below the baseline; Qt stands inline objects on the baseline, so the
// reported height is the part above it and the drawing is moved down by the rest.
constexpr qreal belowBaseline = 4;

Marker markerOf(const QTextFormat &format)
{
    return Marker(format.intProperty(PadFormat::markerKey));
}

qreal dividerWidth(QTextDocument *document)
{
    const QTextFrameFormat root = document->rootFrame()->frameFormat();
    const qreal width = document->textWidth() > 0 ? document->textWidth() : document->pageSize().width();
    return std::max<qreal>(1, width - root.leftMargin() - root.rightMargin());
}

void drawChevron(QPainter *painter, const QRectF &box, bool down)
{
    // A chevron of the 11 px semibold weight, centred in the first 18 px of the box.
    const QPointF centre(box.left() + 9, box.center().y());
    QPainterPath path;
    if (down) {
        path.moveTo(centre + QPointF(-4, -2));
        path.lineTo(centre + QPointF(0, 2));
        path.lineTo(centre + QPointF(4, -2));
    } else {
        path.moveTo(centre + QPointF(-2, -4));
        path.lineTo(centre + QPointF(2, 0));
        path.lineTo(centre + QPointF(-2, 4));
    }
    painter->setPen(QPen(PadTheme::muted, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

} // namespace

void BlockMarkers::install(QTextDocument *document)
{
    auto *handler = new BlockMarkers(document);
    document->documentLayout()->registerHandler(PadFormat::markerObjectType, handler);
}

QSizeF BlockMarkers::intrinsicSize(QTextDocument *document, int, const QTextFormat &format)
{
    switch (markerOf(format)) {
    case Marker::bullet:
        return {PadTheme::bulletWidth(), 16 - belowBaseline};
    case Marker::todo:
    case Marker::todoDone:
    case Marker::toggleOpen:
    case Marker::toggleFolded:
        return {24, 18 - belowBaseline};
    case Marker::divider:
        return {dividerWidth(document), 17 - belowBaseline};
    case Marker::heading:
        return {0, 0};
    }
    return {0, 0};
}

void BlockMarkers::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    const QRectF box = rect.adjusted(0, 0, 0, belowBaseline);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (markerOf(format)) {
    case Marker::bullet: {
        painter->setFont(PadTheme::bodyFont());
        painter->setPen(PadTheme::ink);
        const QFontMetricsF metrics(PadTheme::bodyFont());
        const qreal top = box.center().y() - metrics.height() / 2;
        painter->drawText(QPointF(box.left(), top + metrics.ascent()), QStringLiteral("-"));
        break;
    }
    case Marker::todo: {
        painter->setPen(QPen(PadTheme::muted, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(QRectF(box.left(), box.top(), 18, 18).adjusted(0.75, 0.75, -0.75, -0.75));
        break;
    }
    case Marker::todoDone: {
        const QRectF circle(box.left(), box.top(), 18, 18);
        painter->setPen(Qt::NoPen);
        painter->setBrush(PadTheme::accent);
        painter->drawEllipse(circle);
        // The check mark, in y-down coordinates of the 18 × 18 circle.
        QPainterPath check;
        check.moveTo(circle.left() + 4.5, circle.bottom() - 9.3);
        check.lineTo(circle.left() + 7.8, circle.bottom() - 6.2);
        check.lineTo(circle.left() + 13.5, circle.bottom() - 12.2);
        painter->setPen(QPen(QColor(17, 17, 17), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(check);
        break;
    }
    case Marker::toggleOpen:
    case Marker::toggleFolded:
        drawChevron(painter, box, markerOf(format) == Marker::toggleOpen);
        break;
    case Marker::divider:
        painter->fillRect(QRectF(box.left(), box.center().y() - 0.5, box.width(), 1), PadTheme::rule);
        break;
    case Marker::heading:
        break;
    }
    painter->restore();
}
