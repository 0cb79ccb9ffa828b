#include "kepagepicture.h"

#include <QPainter>

#include <algorithm>

void KePagePicture::reset(const QSize &size)
{
    m_checkpoints.clear();
    m_count = 0;
    if (size.isEmpty()) {
        m_image = QImage();
        return;
    }
    m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_image.fill(QColor(255, 255, 255, 0));
}

void KePagePicture::forgetFrom(int index)
{
    while (!m_checkpoints.isEmpty() && m_checkpoints.last().first > index)
        m_checkpoints.removeLast();
    if (m_count > index)
        m_count = -1;
}

void KePagePicture::show(int n, const DrawItems &draw)
{
    n = std::max(0, n);
    if (m_image.isNull()) {
        m_count = n;
        return;
    }
    if (m_count < 0 || n < m_count) {
        // Back to the latest kept state at or before n, or to an empty picture.
        int from = 0;
        for (int i = m_checkpoints.size() - 1; i >= 0; --i) {
            if (m_checkpoints.at(i).first <= n) {
                from = m_checkpoints.at(i).first;
                m_image = m_checkpoints.at(i).second.copy();
                break;
            }
        }
        if (from == 0)
            m_image.fill(QColor(255, 255, 255, 0));
        m_count = from;
    }
    drawUpTo(n, draw);
}

void KePagePicture::adopt(int n)
{
    if (m_count < 0 || n < m_count)
        return;
    const int next = (m_count / kCheckpointEvery + 1) * kCheckpointEvery;
    m_count = n;
    if (n >= next && n % kCheckpointEvery == 0)
        keepCheckpoint();
}

void KePagePicture::drawUpTo(int n, const DrawItems &draw)
{
    if (n <= m_count)
        return;
    // Checkpoints only where stepping back may go: the last few multiples,
    // and when a whole page is drawn at once just the last (each costs a
    // copy of the picture, and most pages are never stepped back on).
    const bool wholePage = n - m_count > kCheckpointEvery;
    const int firstKept = n - (wholePage ? 1 : kCheckpoints) * kCheckpointEvery;
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing);
    while (m_count < n) {
        int stop = (m_count / kCheckpointEvery + 1) * kCheckpointEvery;
        if (stop <= firstKept)
            stop = std::max(stop, (firstKept / kCheckpointEvery + 1) * kCheckpointEvery);
        stop = std::min(stop, n);
        draw(&painter, m_count, stop);
        m_count = stop;
        if (m_count % kCheckpointEvery == 0 && m_count > firstKept)
            keepCheckpoint();
    }
}

void KePagePicture::keepCheckpoint()
{
    if (!m_checkpoints.isEmpty() && m_checkpoints.last().first >= m_count)
        return;
    // A deep copy: the painter may still be open on the picture.
    m_checkpoints.append(qMakePair(m_count, m_image.copy()));
    while (m_checkpoints.size() > kCheckpoints)
        m_checkpoints.removeFirst();
}
