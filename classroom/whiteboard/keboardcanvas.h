#pragma once

#include <algorithm>

#include "keboardmapping.h"
#include "kepagepicture.h"
#include "kestroke.h"

#include <msg.h>

#include <QImage>
#include <QList>
#include <QSize>
#include <QVector>

// The trail board's picture: the current page's commands, read once each,
// and the picture they make, plus the pictures of the last few pages shown.
// A page is known by its commands: a page shown again with the same commands
// comes back as it was; one that grew draws only its new commands, one that
// lost its newest commands (undo) starts from a kept earlier state; anything
// else is drawn afresh. Nothing is shown that its commands would not draw.
class KeBoardCanvas
{
public:
    // Pages kept besides the current one.
    static constexpr int kKeptPages = 3;

    // The picture of these commands drawn through the mapping.
    void show(const QList<Msg> &messages, const KeBoardMapping &mapping);
    // A command added to the current page; drawn here unless the caller
    // already drew it over the picture (a stroke drawn live, a panel shape).
    void append(const Msg &message, const KeStroke &stroke, bool drawn);

    const QImage &image() const { return m_current.picture.image(); }
    // For marks drawn over the picture by the caller (the live stroke, a
    // panel shape); they stay until a command drawn by them is appended, or
    // are dropped by the next show.
    QImage *canvas()
    {
        if (!m_liveMarks) {
            m_liveMarks = true;
            m_liveMarksFrom = std::max(0, m_current.picture.count());
        }
        return m_current.picture.canvas();
    }
    // The marks drawn over the picture are dropped: the next command is
    // drawn on what the commands alone make (a live stroke is kept as its
    // commands draw it, pixel for pixel what the room's other boards show).
    void dropLiveMarks();
    int keptPages() const { return m_kept.size(); }

private:
    struct Page
    {
        QList<Msg> messages;
        QVector<KeStroke> strokes; // messages, parsed
        KePagePicture picture;
    };
    static int commonPrefix(const QList<Msg> &a, const QList<Msg> &b);
    void putAside();
    void draw(QPainter *painter, int from, int to) const;

    KeBoardMapping m_mapping;
    Page m_current;
    QList<Page> m_kept; // most recently shown first
    bool m_liveMarks = false;
    int m_liveMarksFrom = 0; // commands shown when the marks began
};
