#pragma once

#include <QRectF>
#include <QString>

class QPainter;

// Drawn imitations of the browser's extensions page for each step of the guide: the address
// bar with the extensions page typed in, the Developer mode switch, the Load unpacked button,
// and the loaded extension's card. Built from plain shapes and texts; nothing is captured.
namespace GuidePictures {

// Paints the picture of `step` (0 to 3) into `box` (416 × 200), with the browser's extensions
// page (`address`) in the address field.
void paint(QPainter &painter, const QRectF &box, const QString &address, int step);

}
