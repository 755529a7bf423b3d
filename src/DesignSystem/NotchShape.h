#pragma once

#include <QPainterPath>
#include <QRectF>

// The notch outline: a tab hanging from the top edge of the screen, with concave flares where
// it meets the edge and rounded lower corners.
//
// The body of the tab is W − 2t wide and hangs between x = t and x = W − t; the flares widen it
// to W along the top edge (which is why the notch geometry adds 2t to the notch's width). The
// bottom radius is limited to half the height; the top radius is used as given.
//
// Both radii animate together: animate the pair (topRadius, bottomRadius) with a
// SpringAnimator, build a NotchShape from its value each frame and fill and clip with path().
struct NotchShape
{
    qreal topRadius = 0;    // t: size of the flares at the two top corners
    qreal bottomRadius = 0; // b: radius of the two bottom corners

    bool operator==(const NotchShape &) const = default;

    // The outline in `rect` (origin at its top-left, y downwards), closed along the top edge.
    QPainterPath path(const QRectF &rect) const;
};
