/*
 * Turns pointer input into Steps and stroke pieces, keeping the stroke, whether a pen or eraser
 * press began it, and a move counter. Calls run press, moves, then release, and release always
 * empties the stroke.
 */
#include "kestrokecapture.h"

#include <algorithm>

namespace {

bool drawsStrokes(int mode)
{
    return mode == KeStrokeCapture::Pen || mode == KeStrokeCapture::Eraser;
}

} // namespace

QPointF KeStrokeCapture::normalised(const QPointF &position, const QSizeF &board)
{
    // A zero or negative size divides by 1, leaving pixels instead of infinities.
    const double w = board.width() > 0 ? board.width() : 1;
    const double h = board.height() > 0 ? board.height() : 1;
    return QPointF(position.x() / w, position.y() / h);
}

KeStrokeCapture::Step KeStrokeCapture::pointerStep(const QPointF &position, const QSizeF &board, bool report) const
{
    Step step;
    step.pointerShown = true;
    step.pointer = QPoint(int(position.x()) - kPointerDx, int(position.y()) - kPointerDy);
    step.reportCursor = report;
    // The cursor is normalised from the offset tip, not the raw position.
    step.cursor = normalised(QPointF(step.pointer), board);
    return step;
}

KeStrokeCapture::Step KeStrokeCapture::press(const QPointF &position, const QSizeF &board, int mode)
{
    Step step;
    if (drawsStrokes(mode)) {
        m_stroke.clear();
        m_stroke.append(normalised(position, board));
        m_drawing = true;
    } else if (mode == Pointer) {
        step = pointerStep(position, board, true);
    }
    // Every press resets the count, so pointer mode reports on moves 5, 10, 15 after it.
    m_moveCount = 0;
    return step;
}

KeStrokeCapture::Step KeStrokeCapture::move(const QPointF &position, const QSizeF &board, int mode)
{
    ++m_moveCount;
    Step step;
    if (drawsStrokes(mode)) {
        if (!m_drawing)
            return step;
        m_stroke.append(normalised(position, board));
        step.drawPiece = true;
    } else if (mode == Pointer) {
        const bool report = m_moveCount >= kCursorEvery;
        if (report)
            m_moveCount = 0;
        step = pointerStep(position, board, report);
    }
    return step;
}

QList<QList<QPointF>> KeStrokeCapture::release(int mode)
{
    QList<QList<QPointF>> out;
    if (drawsStrokes(mode) && m_drawing)
        out = chunks(m_stroke);
    m_stroke.clear();
    m_drawing = false;
    return out;
}

QList<QPointF> KeStrokeCapture::piece() const
{
    return m_stroke.mid(std::max(0, m_stroke.size() - 3));
}

QList<QList<QPointF>> KeStrokeCapture::chunks(const QList<QPointF> &stroke)
{
    QList<QList<QPointF>> out;
    const int n = stroke.size();
    if (n < 2)
        return out;
    // For 40 points: ⌊39 ÷ 35⌋ + 1 = 2 pieces, points 0–37 and 35–39, sharing 35–37.
    const int count = (n - 1) / kChunkStep + 1;
    for (int k = 0; k < count; ++k) {
        const int from = k * kChunkStep;
        const int to = std::min(from + kChunkSize, n);
        out << stroke.mid(from, to - from);
    }
    return out;
}
