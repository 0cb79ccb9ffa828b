#pragma once

#include <QPointF>

// Where the board's stored geometry lands on screen. Strokes are kept with x
// in fractions of the board width and y in fractions of the content height
// (a long picture is taller than the board); the board shows a window of the
// content scrolled by `offsetY` board heights. Pen widths are fractions of the
// reference height (the middle board's height), so a stroke keeps its
// thickness on boards of another size.
struct KeBoardMapping
{
    double width = 0;
    double height = 0;
    double offsetY = 0; // board heights
    double contentHeight = 0; // pixels; the board's own height when smaller
    double referenceHeight = 0; // pixels

    // The height the content system spans: never less than the board.
    double mappedHeight() const;
    // Content y (fraction of the content height) to visible y (fraction of
    // the board height), and back.
    double toVisibleY(double content) const;
    double toContentY(double visible) const;
    // A stored point in pixels of the board.
    QPointF toPixels(const QPointF &content) const;
    // A stored pen width in pixels.
    double penPixels(double width) const { return width * referenceHeight; }

    // The same board without scroll or long picture: content and visible
    // systems coincide (a panel shape is drawn where the panel showed it).
    KeBoardMapping unscrolled() const;
};
