/*
 * Keeps a rendered picture of the board page and reuses work when the page changes. A new message
 * list is matched against the current page and the kept pages, and the one sharing the longest
 * command prefix keeps its parsed strokes and picture. Only the remaining commands are parsed and
 * drawn. Pages set aside go to the front of m_kept, capped at kKeptPages, and a change of size or
 * mapping discards them all.
 */
#include "keboardcanvas.h"

#include "kestrokerenderer.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

QSize pictureSize(const KeBoardMapping &m)
{
    // Rounds up and clamps at zero, so 800.4 by 600 gives 801 by 600.
    return QSize(std::max(0, int(std::ceil(m.width))), std::max(0, int(std::ceil(m.height))));
}

bool sameMapping(const KeBoardMapping &a, const KeBoardMapping &b)
{
    return a.width == b.width && a.height == b.height && a.offsetY == b.offsetY && a.contentHeight == b.contentHeight
        && a.referenceHeight == b.referenceHeight;
}

} // namespace

int KeBoardCanvas::commonPrefix(const QList<Msg> &a, const QList<Msg> &b)
{
    // Shared texts compare by address; only the drawing matters, not who drew.
    const int n = std::min(a.size(), b.size());
    int i = 0;
    while (i < n && a.at(i).command == b.at(i).command)
        ++i;
    return i;
}

void KeBoardCanvas::putAside()
{
    // Only a non-empty page whose picture covers every message is worth keeping; anything else is
    // dropped.
    if (m_current.messages.isEmpty() || m_current.picture.count() != m_current.messages.size())
        return;
    m_current.picture.dropCheckpoints();
    m_kept.prepend(m_current);
    while (m_kept.size() > kKeptPages)
        m_kept.removeLast();
}

void KeBoardCanvas::show(const QList<Msg> &messages, const KeBoardMapping &mapping)
{
    if (!sameMapping(mapping, m_mapping) || m_current.picture.size() != pictureSize(mapping)) {
        // Pictures of another board size or scroll are of no use.
        m_mapping = mapping;
        m_kept.clear();
        m_current.picture.reset(pictureSize(mapping));
    } else {
        dropLiveMarks();
    }
    m_liveMarks = false;

    // The picture that shares the most commands with the page wins; the
    // current one on a tie (the same page changed).
    int best = -1;
    int bestPrefix = commonPrefix(m_current.messages, messages);
    for (int i = 0; i < m_kept.size(); ++i) {
        const int prefix = commonPrefix(m_kept.at(i).messages, messages);
        if (prefix > bestPrefix) {
            best = i;
            bestPrefix = prefix;
        }
    }
    if (best >= 0) {
        Page kept = m_kept.takeAt(best);
        putAside();
        m_current = kept;
    } else if (bestPrefix == 0 && !m_current.messages.isEmpty()) {
        putAside();
        m_current.messages.clear();
        m_current.strokes.clear();
        m_current.picture.reset(pictureSize(mapping));
    }

    // Read what is new, keep what was read.
    m_current.strokes.resize(bestPrefix);
    m_current.strokes.reserve(messages.size());
    for (int i = bestPrefix; i < messages.size(); ++i)
        m_current.strokes.append(KeStroke::parse(messages.at(i).command));
    m_current.messages = messages;
    m_current.picture.forgetFrom(bestPrefix);
    m_current.picture.show(messages.size(), [this](QPainter *p, int from, int to) { draw(p, from, to); });
}

void KeBoardCanvas::dropLiveMarks()
{
    if (!m_liveMarks)
        return;
    // Copies kept while the marks were on the picture hold them too.
    m_current.picture.forgetFrom(m_liveMarksFrom);
    m_current.picture.invalidate();
    m_liveMarks = false;
}

void KeBoardCanvas::append(const Msg &message, const KeStroke &stroke, bool drawn)
{
    const int index = m_current.messages.size();
    m_current.messages.append(message);
    m_current.strokes.append(stroke);
    m_current.picture.forgetFrom(index);
    // When the caller already drew this stroke onto a picture that was complete up to it, the
    // picture only records the new count. Otherwise it redraws from index.
    if (drawn && m_current.picture.count() == index) {
        m_current.picture.adopt(index + 1);
        m_liveMarks = false;
    } else
        m_current.picture.show(index + 1, [this](QPainter *p, int from, int to) { draw(p, from, to); });
}

void KeBoardCanvas::draw(QPainter *painter, int from, int to) const
{
    for (int i = from; i < to; ++i)
        KeStrokeRenderer::draw(painter, m_current.strokes.at(i), m_mapping);
}
