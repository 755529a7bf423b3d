#pragma once

#include <QObject>
#include <QTextObjectInterface>

class QTextDocument;

// Draws the marker at the start of a block paragraph (the U+FFFC whose format is a
// PadFormat::markerObjectType object): the bullet dash, the to-do circle (empty, or filled with a
// check mark), the toggle chevron (down when open, right when folded), the divider rule across the
// line and the heading's invisible marker. Boxes are 24 × 18 (the bullet's is the bullet column
// wide), standing 4 px below the baseline; the marker is drawn in the box's left part.
class BlockMarkers : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    // Makes a handler owned by the document and registers it with the document's layout.
    static void install(QTextDocument *document);

    QSizeF intrinsicSize(QTextDocument *document, int positionInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int positionInDocument,
                    const QTextFormat &format) override;
};
