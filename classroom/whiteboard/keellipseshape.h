#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <qnamespace.h>

class QPainter;

// The ellipse being placed on the ellipse panel: its unrotated bounding
// rectangle and rotation in panel pixels (y down), the four resize handles,
// what a drag does, zoom steps and the picture. No window: the panel item
// feeds it pointer positions and paints with it.
class KeEllipseShape
{
public:
    enum Handle { NoHandle = 0, Top = 1, Bottom = 2, Left = 3, Right = 4 };

    // The zoom never goes past this.
    static constexpr double kMaxScale = 3.1;

    void setPanelSize(const QSizeF &size) { m_panel = size; }
    QSizeF panelSize() const { return m_panel; }

    // A circle a tenth of the panel wide, in the middle of the panel.
    void init();

    // Left-button input. move() and release() return true when the picture
    // changed.
    void press(const QPoint &pointer);
    bool move(const QPoint &pointer);
    bool release();
    // The zoom slider's value × 1000; true when the shape changed.
    bool setAmplificationFactor(int factor);
    // What a wheel turn asks of the slider: 1 up (positive delta), 2 down.
    static int wheelStep(int delta) { return delta > 0 ? 1 : 2; }

    Qt::CursorShape cursorAt(const QPoint &pointer) const;
    // The confirmed shape for the board, in fractions of the panel size.
    QString description() const;
    void paint(QPainter *painter) const;

    QRectF rect() const { return QRectF(m_x, m_y, m_width, m_height); }
    QPointF centre() const { return QPointF(m_x + m_width / 2, m_y + m_height / 2); }
    double angle() const { return m_angle; }
    double scale() const { return m_scale; }
    int handleSize() const { return m_handleSize; }
    QRect handle(int which) const;
    int activeHandle() const { return m_activeHandle; }
    bool isResizing() const { return m_resizing; }
    bool isMoving() const { return m_moving; }
    // Neither side is made smaller than this by a handle: two handles, so
    // the opposite ones stay apart and the shape keeps an inside.
    double minimumSize() const;

    // A panel position in the shape's unrotated frame.
    QPointF mapToShape(const QPointF &position) const;
    // The handle holding a position of the unrotated frame (0 for none); the
    // first of top, bottom, left, right wins.
    int handleAt(const QPoint &mapped) const;
    bool contains(const QPointF &mapped) const;
    // The on-screen centre of a handle.
    QPointF handleCentreOnScreen(int which) const;

private:
    void updateHandles();
    void resizeBy(const QPoint &delta);
    void scaleAboutCentre(double factor);

    QSizeF m_panel;
    double m_x = 0;
    double m_y = 0;
    double m_width = 0;
    double m_height = 0;
    double m_angle = 0;
    int m_handleSize = 0;
    QRect m_handles[4];
    int m_activeHandle = NoHandle;
    bool m_resizing = false;
    bool m_moving = false;
    QPoint m_lastPointer;
    QPoint m_lastMapped;
    QPoint m_lastHandlePointer;
    double m_scale = 1.0;
    int m_lastFactor = 1;
};
