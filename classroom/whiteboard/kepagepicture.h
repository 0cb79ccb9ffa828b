#pragma once

#include <QImage>
#include <QPair>
#include <QSize>
#include <QVector>

#include <functional>

class QPainter;

// The picture of the first n items of a sequence (a page's strokes, a
// board's strokes up to its undo position), kept so that showing more items
// draws only the new ones, and showing fewer starts from a kept copy of an
// earlier state rather than from an empty picture. The items live with the
// caller, which draws a range of them when asked.
class KePagePicture
{
public:
    // Draw items [from, to) with the painter (open on the picture, antialiased).
    using DrawItems = std::function<void(QPainter *painter, int from, int to)>;
    // A copy of the picture is kept at every kCheckpointEvery-th item, of the
    // last kCheckpoints such states only: memory stays a few pictures, and
    // stepping back never draws more than kCheckpointEvery items.
    static constexpr int kCheckpointEvery = 40;
    static constexpr int kCheckpoints = 3;

    // An empty (transparent) picture of size, showing no item.
    void reset(const QSize &size);
    QSize size() const { return m_image.size(); }
    // The picture as it stands.
    const QImage &image() const { return m_image; }
    // For drawing over it directly (a stroke still being drawn); the items it
    // shows do not change.
    QImage *canvas() { return &m_image; }
    // How many items it shows; -1 when it must be rebuilt before use.
    int count() const { return m_count; }

    // The items from index on are no longer what was drawn: pictures that
    // showed them are dropped.
    void forgetFrom(int index);
    // The picture shows the first n items, drawing what is missing.
    void show(int n, const DrawItems &draw);
    // The caller drew items up to n over the picture itself (a stroke drawn
    // live, then kept): count them as shown.
    void adopt(int n);
    // The picture holds more than its items (marks drawn over it that never
    // became items): rebuild it before its next use.
    void invalidate() { m_count = -1; }
    // Keeps only the picture (a page put aside).
    void dropCheckpoints() { m_checkpoints.clear(); }

private:
    void drawUpTo(int n, const DrawItems &draw);
    void keepCheckpoint();

    QImage m_image;
    int m_count = 0;
    QVector<QPair<int, QImage>> m_checkpoints; // ascending by count
};
