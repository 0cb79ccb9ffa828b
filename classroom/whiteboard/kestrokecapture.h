#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSizeF>

// Mouse input of the board turned into what goes to the room: a stroke of
// normalised points (x ÷ board width, y ÷ board height) cut into pieces of at
// most 38 points on release, and in pointer mode the cursor, reported on the
// press and every fifth move. No window and no socket: the board feeds it
// positions and sends what comes out.
class KeStrokeCapture
{
public:
    // The board's operate status.
    enum Mode { Pointer = 0, Pen = 1, Eraser = 2 };

    // Strokes go out in pieces of at most kChunkSize points; neighbouring
    // pieces share three points so the smoothed curve has no gap where they meet.
    static constexpr int kChunkStep = 35;
    static constexpr int kChunkSize = 38;
    // The pointer mode reports the cursor on the press and every fifth move.
    static constexpr int kCursorEvery = 5;
    // The pointer's tip sits this far from the reported mouse position.
    static constexpr int kPointerDx = 5;
    static constexpr int kPointerDy = 35;

    // What one press or move asks of the board.
    struct Step
    {
        bool pointerShown = false; // pointer mode: show the pointer at `pointer`
        QPoint pointer; // pixels, tip offset applied
        bool reportCursor = false; // send the cursor at `cursor`
        QPointF cursor; // fractions of the board size
        bool drawPiece = false; // pen or eraser: draw `piece()` now
    };

    Step press(const QPointF &position, const QSizeF &board, int mode);
    Step move(const QPointF &position, const QSizeF &board, int mode);
    // The finished stroke's pieces, in order; empty for a click without
    // movement or outside pen and eraser.
    QList<QList<QPointF>> release(int mode);

    bool isDrawing() const { return m_drawing; }
    const QList<QPointF> &stroke() const { return m_stroke; }
    // The newest three points (all when fewer): what the live piece redraws.
    QList<QPointF> piece() const;

    // ⌊(n − 1) ÷ 35⌋ + 1 pieces; piece k holds the points 35k up to, not
    // including, min(35k + 38, n). Nothing for fewer than two points.
    static QList<QList<QPointF>> chunks(const QList<QPointF> &stroke);
    static QPointF normalised(const QPointF &position, const QSizeF &board);

private:
    Step pointerStep(const QPointF &position, const QSizeF &board, bool report) const;

    QList<QPointF> m_stroke;
    bool m_drawing = false; // a pen or eraser stroke began with a press here
    int m_moveCount = 0;
};
