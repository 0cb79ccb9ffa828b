#pragma once

#include <kepagepicture.h>

#include <QColor>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSharedPointer>
#include <QString>
#include <QVector>

class QQuickItemGrabResult;

// The homework writing board: a local surface the student writes on with
// the mouse (smoothed strokes, undo, redo, clear, two panel shapes), and the
// maker of JPEG snapshots of any visual item for the question views. It
// draws only on itself and sends nothing. Points are kept in fractions of
// the board's width and height, as on the classroom whiteboard.
class KeHomeworkWrittingBoard : public QQuickPaintedItem
{
    Q_OBJECT
public:
    // Pen modes.
    enum Mode { Hand = 0, Pen = 1, Eraser = 2 };
    // Cursor kinds.
    enum Cursor { PenCursor = 1, BigEraserCursor = 2, SmallEraserCursor = 3, HandCursor = 4 };

    // One entry of the board's history: a stroke as it was drawn (its
    // received points, colour, width and whether it erased), or a shape.
    struct Item
    {
        enum Kind { Stroke, ErasePath, Ellipse };
        Kind kind = Stroke;
        QVector<QPointF> points; // Stroke: as received; ErasePath: the path
        QColor color;
        double width = 0; // fraction of the board height
        bool erase = false; // Stroke drawn with the eraser
        QRectF rect; // Ellipse, before rotation
        double angle = 0; // Ellipse: degrees, clockwise on screen
    };

    static constexpr double kInitialBrushWidth = 0.000997;
    static constexpr double kShapeWidth = 0.000977;
    static constexpr double kErasePathWidth = 0.02;

    explicit KeHomeworkWrittingBoard(QQuickItem *parent = nullptr);
    ~KeHomeworkWrittingBoard() override;

    void paint(QPainter *painter) override;

    // Where snapshots go: Documents + "/Kelo/writtingGrap".
    static QString snapshotFolder();

    // State, for whoever needs to look.
    QColor penColor() const { return m_penColor; }
    int penMode() const { return m_penMode; }
    int cursorKind() const { return m_cursorKind; }
    double brushWidth() const { return m_brushWidth; }
    double eraserSize() const { return m_eraserSize; }
    // Entries stored (some may be above the position, for redo) and how many
    // of them are shown.
    QList<Item> items() const { return m_items; }
    int position() const { return m_position; }
    // The picture as shown.
    QImage picture() const { return m_picture.image(); }
    // The smoothed pieces a stroke is drawn through: eleven points for every
    // three neighbouring received points; derived, never stored.
    static QVector<QVector<QPointF>> segments(const QVector<QPointF> &points);

    Q_INVOKABLE void grapItemImage(QObject *itemObj);
    Q_INVOKABLE void setPenColor(int pencolors);
    Q_INVOKABLE void changeBrushSize(double size);
    Q_INVOKABLE void changeEraserSize(double size);
    Q_INVOKABLE void setCursorShapeTypes(int types);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void fallback();
    Q_INVOKABLE void clearScreen();
    Q_INVOKABLE void drawLocalGraphic(QString cmd);

signals:
    void sigMousePress();
    void sigFocusTrailboard();
    void sigBeSavedGrapAnswer(QString imageUrl, int imgWidth, int imgHeight);

public slots:
    void saveIamge();
    void changePenColor(QColor color);
    void onCtentsSizeChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setCursorKind(int kind);
    QPointF relative(const QPointF &position) const;
    void drawItems(QPainter *painter, int from, int to) const;
    void drawItem(QPainter *painter, const Item &item) const;
    // The live stroke's newest piece over the picture.
    void drawLivePiece();
    // The history from the start: after a resize, or to drop live marks.
    void rebuild();
    // A finished entry becomes the one at the position.
    void store(const Item &item, bool drawn);
    void showPosition();
    QString freeSnapshotPath() const;

    KePagePicture m_picture;
    QColor m_penColor { 0, 0, 0, 255 };
    int m_penMode = Pen;
    int m_cursorKind = PenCursor;
    double m_brushWidth = kInitialBrushWidth;
    double m_eraserSize = 0.02;

    Item m_live; // the stroke being drawn
    bool m_drawing = false;
    QList<Item> m_items; // index -> entry
    int m_position = 0; // entries shown

    QList<QSharedPointer<QQuickItemGrabResult>> m_grabs; // snapshots under way
};
