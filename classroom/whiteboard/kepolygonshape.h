#pragma once

#include <QLineF>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QVector>
#include <qnamespace.h>

class QPainter;

// The line, triangle or square being placed on the polygon panel: its
// vertices in panel pixels (y down) and a handle on each, what a drag does,
// zoom steps, the snapping hints shown while a vertex is dragged, and the
// picture. No window: the panel item feeds it pointer positions and paints
// with it.
class KePolygonShape
{
public:
    static constexpr double kMaxScale = 3.1;

    void setPanelSize(const QSizeF &size) { m_panel = size; }
    QSizeF panelSize() const { return m_panel; }

    // A regular shape of `count` vertices (2 a vertical line, 3 a triangle
    // with its apex up, 4 an axis-aligned square; below 2 counts as 3) in the
    // middle of the panel, a twentieth of the panel width from its centre.
    void init(int count);

    // Left-button input; move() and release() return true when the picture
    // changed.
    void press(const QPoint &pointer);
    bool move(const QPoint &pointer);
    bool release();
    // The zoom slider's value × 1000; true when the shape changed.
    bool setAmplificationFactor(int factor);
    static int wheelStep(int delta) { return delta > 0 ? 1 : 2; }

    Qt::CursorShape cursorAt(const QPoint &pointer) const;
    // The confirmed shape for the board, in fractions of the panel size;
    // closed (the first vertex again at the end) when it has an inside.
    QString description() const;
    // The dashed lines a dragged vertex may snap to, each from the top edge
    // of the panel to the bottom edge, drawn only when the vertex is within
    // W ÷ 80 pixels of it.
    QVector<QLineF> hints() const;
    void paint(QPainter *painter) const;

    const QVector<QPointF> &vertices() const { return m_vertices; }
    const QVector<QRect> &handles() const { return m_handles; }
    int handleSize() const { return m_handleSize; }
    int selectedVertex() const { return m_selected; }
    bool isDragging() const { return m_dragging; }
    bool isMoving() const { return m_moving; }
    double scale() const { return m_scale; }

    // The highest-numbered handle holding the position, −1 for none.
    int handleAt(const QPoint &position) const;
    bool contains(const QPointF &position) const;

private:
    QPoint clamped(const QPoint &pointer) const;
    QRect handleOn(const QPointF &vertex) const;
    void placeHandles();
    // Scales about the vertex mean; with mustFit, false (nothing changed)
    // when a vertex would leave the panel.
    bool scaleAboutMean(double factor, bool mustFit);
    // The line through `through` along `direction`, from the panel's top edge
    // to its bottom edge, if the dragged vertex is near enough to it.
    bool hint(const QPointF &through, const QPointF &direction, QLineF *line) const;

    QSizeF m_panel;
    QVector<QPointF> m_vertices;
    QVector<QRect> m_handles;
    int m_handleSize = 0;
    int m_selected = 0;
    bool m_dragging = false;
    bool m_moving = false;
    QPoint m_lastPointer;
    double m_scale = 1.0;
    int m_lastFactor = 1;
};
