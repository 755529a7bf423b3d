#pragma once

#include "MeetControl/MeetTypes.h"

#include <QRectF>

class QPainter;

// Drawn imitations of the browser's extensions page for each step of the guide: the address
// bar with the extensions page typed in, the Developer mode switch, the Load unpacked button,
// and the loaded extension's card. Built from plain shapes and texts; nothing is captured.
namespace GuidePictures {

// Paints the picture of `step` (0 to 3) for `browser` into `box` (416 × 200).
void paint(QPainter &painter, const QRectF &box, MeetBrowser browser, int step);

}
