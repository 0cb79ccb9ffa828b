// The shape panels: where a shape starts, what drags, the wheel and the zoom
// slider do to it, the snapping hints, the description the board receives,
// the pictures on the panel and on the board, and the panel documents.
#include <ellipsepanel.h>
#include <keellipseshape.h>
#include <kepolygonshape.h>
#include <mxresloader.h>
#include <polygonpanel.h>
#include <studentdata.h>
#include <temporaryparameter.h>
#include <trailboard.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// The panel size most rows use. Shapes start a tenth of its width across, so 111.8 pixels, about
// its centre (559, 349).
const QSizeF kPanel(1118, 698);

// Compares each coordinate on its own against the tolerance, so the accepted region is a square
// box, not a circle. Callers that pass handleSize accept a point anywhere in a box of that
// half-width.
bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-3)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// Formats a point to four decimals for failure messages, e.g. (559.0000, 293.1000).
QString text(const QPointF &p)
{
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'f', 4).arg(p.y(), 0, 'f', 4);
}

// Screen y grows downward, so a growing angle turns clockwise on screen. For example, 90 degrees
// at radius 55.9 from (559, 349) gives (559, 404.9), below the centre.
QPointF polar(const QPointF &centre, double radius, double degrees)
{
    const double t = degrees * M_PI / 180;
    return centre + radius * QPointF(std::cos(t), std::sin(t));
}

// The centroid of the vertices. The zoom keeps it fixed, so zoomSteps measures sizes from it.
QPointF mean(const QVector<QPointF> &points)
{
    QPointF sum;
    for (const QPointF &p : points)
        sum += p;
    return sum / points.size();
}

// A drag in `steps` even moves, the pointer on whole pixels as the mouse gives them.
template<class Shape> void drag(Shape &shape, const QPointF &from, const QPointF &to, int steps = 10, bool up = true)
{
    // toPoint rounds to the nearest pixel, so each pointer position can sit up to half a pixel
    // from the exact line.
    shape.press(from.toPoint());
    // Step i places the pointer at the fraction i/steps of the way, so the last move lands on `to`
    // itself. With steps 1 it is a single jump.
    for (int i = 1; i <= steps; ++i)
        shape.move((from + (to - from) * i / steps).toPoint());
    // Passing up as false leaves the button down, so state that exists only during a drag, such as
    // the hints, can still be read.
    if (up)
        shape.release();
}

// Turns the ellipse by pulling the pointer round it, far outside its handles.
void turn(KeEllipseShape &shape, double degrees)
{
    // The centre is read once, before the press. The pointer then runs round it in 12 equal steps,
    // e.g. 30 degrees in 2.5-degree steps, each rounded to a whole pixel, which is why callers
    // allow the angle half a degree of slack.
    const QPointF c = shape.centre();
    // Starts at angle 0, straight to the right of the centre, so the pointer's angle about the
    // centre measures the turn from there.
    shape.press(polar(c, 250, 0).toPoint());
    for (int i = 1; i <= 12; ++i)
        shape.move(polar(c, 250, degrees * i / 12).toPoint());
    shape.release();
}

// Fully transparent to start with, so any pixel a shape paints has non-zero alpha and inkNear can
// tell ink from background.
QImage panelPicture()
{
    QImage image(kPanel.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The strongest alpha within `radius` pixels of a point.
int inkNear(const QImage &image, const QPointF &at, int radius)
{
    // Scans a square of 2·radius + 1 pixels per side and returns 0 if nothing there is painted.
    // For example, radius 2 about (559, 293) reads x 557 to 561 and y 291 to 295.
    int most = 0;
    const QPoint c = at.toPoint();
    for (int y = c.y() - radius; y <= c.y() + radius; ++y) {
        for (int x = c.x() - radius; x <= c.x() + radius; ++x) {
            // Pixels off the image are skipped, so a point near the panel's edge reads only the
            // part of its square that exists.
            if (image.rect().contains(x, y))
                most = std::max(most, qAlpha(image.pixel(x, y)));
        }
    }
    return most;
}

// Rotates a vector with the usual rotation matrix. With y pointing down, positive degrees turn it
// clockwise on screen: (95.9, 0) turned 60 gives (47.95, 83.05).
QPointF rotated(const QPointF &v, double degrees)
{
    const double t = degrees * M_PI / 180;
    return QPointF(v.x() * std::cos(t) - v.y() * std::sin(t), v.x() * std::sin(t) + v.y() * std::cos(t));
}

} // namespace

using Points = QVector<QPointF>;
using Factors = QList<int>;

// Drives KeEllipseShape and KePolygonShape directly through press, move and release, then their
// panel items and the QML documents. Each test slot is paired with a _data slot that holds its
// table of rows.
class TestShapePanels : public QObject
{
    Q_OBJECT
private slots:
    void ellipseStartsInTheMiddle_data();
    void ellipseStartsInTheMiddle();
    void polygonStartsRegular_data();
    void polygonStartsRegular();
    void ellipseDrags_data();
    void ellipseDrags();
    void polygonDrags_data();
    void polygonDrags();
    void snappingHints_data();
    void snappingHints();
    void zoomSteps_data();
    void zoomSteps();
    void shapesByPixels_data();
    void shapesByPixels();
    void cursorsOverTheShape_data();
    void cursorsOverTheShape();
    void panelDocuments_data();
    void panelDocuments();
};

void TestShapePanels::ellipseStartsInTheMiddle_data()
{
    QTest::addColumn<QSizeF>("panel");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<int>("handleSize");
    QTest::addColumn<QList<QRect>>("handles");
    QTest::addColumn<QString>("description");
    // The ellipse starts as a circle 111.8 pixels across about (559, 349), with its four handles
    // in the order top, bottom, left, right. The description divides by the panel's size: x is
    // 503.1 / 1118 = 0.45, y is 293.1 / 698 = 0.419914, and height is 111.8 / 698 = 0.160172, so a
    // circle gets unequal width and height fractions.
    QTest::newRow("1118 x 698") << kPanel << QRectF(559 - 55.9, 349 - 55.9, 111.8, 111.8) << 13
                                << QList<QRect> { QRect(553, 287, 13, 13), QRect(553, 399, 13, 13),
                                       QRect(497, 343, 13, 13), QRect(609, 343, 13, 13) }
                                << QStringLiteral("{\"angle\":\"0.000000\",\"command\":\"ellipse\",\"domain\":\"draw\","
                                                  "\"height\":\"0.160172\",\"width\":\"0.100000\",\"x\":\"0.450000\","
                                                  "\"y\":\"0.419914\"}");
    // On 1000 × 600 the same rules give a 100-pixel circle at (450, 250). Here y is 250 / 600 =
    // 0.416667 and height is 100 / 600 = 0.166667, and the 12-pixel handles sit centred exactly on
    // (500, 250), (500, 350), (450, 300) and (550, 300).
    QTest::newRow("1000 x 600") << QSizeF(1000, 600) << QRectF(450, 250, 100, 100) << 12
                                << QList<QRect> { QRect(494, 244, 12, 12), QRect(494, 344, 12, 12),
                                       QRect(444, 294, 12, 12), QRect(544, 294, 12, 12) }
                                << QStringLiteral("{\"angle\":\"0.000000\",\"command\":\"ellipse\",\"domain\":\"draw\","
                                                  "\"height\":\"0.166667\",\"width\":\"0.100000\",\"x\":\"0.450000\","
                                                  "\"y\":\"0.416667\"}");
}

void TestShapePanels::ellipseStartsInTheMiddle()
{
    QFETCH(QSizeF, panel);
    QFETCH(QRectF, rect);
    QFETCH(int, handleSize);
    QFETCH(QList<QRect>, handles);
    QFETCH(QString, description);
    KeEllipseShape shape;
    // The panel size is set before init because both the start rect and the handle size depend on
    // it, as the two rows show.
    shape.setPanelSize(panel);
    shape.init();
    QVERIFY2(near(shape.rect().topLeft(), rect.topLeft()) && near(shape.rect().bottomRight(), rect.bottomRight()),
        qPrintable(text(shape.rect().topLeft()) + text(shape.rect().bottomRight())));
    QCOMPARE(shape.handleSize(), handleSize);
    // The handle list is indexed from zero while the enum runs from Top to Right, so the loop
    // takes Top as 1 and the four values as contiguous.
    for (int which = KeEllipseShape::Top; which <= KeEllipseShape::Right; ++which)
        QCOMPARE(shape.handle(which), handles.at(which - 1));
    QCOMPARE(shape.description(), description);
    QCOMPARE(shape.angle(), 0.0);
}

void TestShapePanels::polygonStartsRegular_data()
{
    QTest::addColumn<QSizeF>("panel");
    QTest::addColumn<int>("count");
    QTest::addColumn<Points>("vertices");
    QTest::addColumn<QRect>("firstHandle");
    QTest::addColumn<QString>("description");
    // Count 1 still gives a triangle, the same as count 3. The vertices lie on a circle of radius
    // 55.9 about (559, 349) with the apex straight up. The base corners sit 55.9 · cos 30° =
    // 48.4108 to either side and 27.95 below the centre, at y 376.95. A closed trail repeats the
    // first vertex at its end.
    QTest::newRow("1: a triangle") << kPanel << 1
                                   << Points { { 559, 293.1 }, { 510.5892, 376.95 }, { 607.4108, 376.95 } }
                                   << QRect(553, 287, 13, 13)
                                   << QStringLiteral("{\"command\":\"polygon\",\"domain\":\"draw\",\"trail\":["
                                                     "{\"x\":\"0.500000\",\"y\":\"0.419914\"},{\"x\":\"0.456699\","
                                                     "\"y\":\"0.540043\"},{\"x\":\"0.543301\",\"y\":\"0.540043\"},"
                                                     "{\"x\":\"0.500000\",\"y\":\"0.419914\"}]}");
    // Two vertices give a vertical diameter at y 349 ∓ 55.9. Its trail has just the two points,
    // with no return to the first.
    QTest::newRow("2: a vertical line, not closed")
        << kPanel << 2 << Points { { 559, 293.1 }, { 559, 404.9 } } << QRect(553, 287, 13, 13)
        << QStringLiteral("{\"command\":\"polygon\",\"domain\":\"draw\",\"trail\":[{\"x\":\"0.500000\",\"y\":"
                          "\"0.419914\"},{\"x\":\"0.500000\",\"y\":\"0.580086\"}]}");
    QTest::newRow("3: apex up") << kPanel << 3 << Points { { 559, 293.1 }, { 510.5892, 376.95 }, { 607.4108, 376.95 } }
                                << QRect(553, 287, 13, 13)
                                << QStringLiteral("{\"command\":\"polygon\",\"domain\":\"draw\",\"trail\":["
                                                  "{\"x\":\"0.500000\",\"y\":\"0.419914\"},{\"x\":\"0.456699\","
                                                  "\"y\":\"0.540043\"},{\"x\":\"0.543301\",\"y\":\"0.540043\"},"
                                                  "{\"x\":\"0.500000\",\"y\":\"0.419914\"}]}");
    // The corners lie at 315°, 225°, 135° and 45° on the same circle, each 55.9 · cos 45° =
    // 39.5273 from the centre on both axes. They run top-right, top-left, bottom-left,
    // bottom-right, which is anticlockwise on screen.
    QTest::newRow("4: axis-aligned square")
        << kPanel << 4
        << Points { { 598.5273, 309.4727 }, { 519.4727, 309.4727 }, { 519.4727, 388.5273 }, { 598.5273, 388.5273 } }
        << QRect(592, 303, 13, 13)
        << QStringLiteral("{\"command\":\"polygon\",\"domain\":\"draw\",\"trail\":[{\"x\":\"0.535355\",\"y\":"
                          "\"0.443371\"},{\"x\":\"0.464645\",\"y\":\"0.443371\"},{\"x\":\"0.464645\",\"y\":"
                          "\"0.556629\"},{\"x\":\"0.535355\",\"y\":\"0.556629\"},{\"x\":\"0.535355\",\"y\":"
                          "\"0.443371\"}]}");
    // Radius 50 is a tenth of 1000, the same rule on a smaller panel. The empty description makes
    // the test skip its description comparison.
    const QPointF c2(500, 300);
    QTest::newRow("4 on 1000 x 600") << QSizeF(
        1000, 600) << 4 << Points { polar(c2, 50, 315), polar(c2, 50, 225), polar(c2, 50, 135), polar(c2, 50, 45) }
                                     << QRect(529, 258, 12, 12) << QString();
}

void TestShapePanels::polygonStartsRegular()
{
    QFETCH(QSizeF, panel);
    QFETCH(int, count);
    QFETCH(Points, vertices);
    QFETCH(QRect, firstHandle);
    QFETCH(QString, description);
    KePolygonShape shape;
    shape.setPanelSize(panel);
    shape.init(count);
    // The sizes are compared first, so the at() calls in the loop stay inside both vectors.
    QCOMPARE(shape.vertices().size(), vertices.size());
    for (int i = 0; i < vertices.size(); ++i)
        QVERIFY2(near(shape.vertices().at(i), vertices.at(i)),
            qPrintable(QString::number(i) + text(shape.vertices().at(i))));
    // There is one handle per vertex, the line's included.
    QCOMPARE(shape.handles().size(), vertices.size());
    QCOMPARE(shape.handles().first(), firstHandle);
    if (!description.isEmpty())
        QCOMPARE(shape.description(), description);
}

void TestShapePanels::ellipseDrags_data()
{
    QTest::addColumn<double>("angle"); // turned first, by a drag round it
    QTest::addColumn<int>("handle"); // 0: the drag starts at the centre
    QTest::addColumn<QPointF>("delta"); // in the shape's frame for handles, on screen for moves
    QTest::addColumn<double>("width"); // −1: the minimum
    QTest::addColumn<double>("height");
    QTest::addColumn<QPointF>("shift"); // of the centre
    // The starting diameter on kPanel. Handles resize symmetrically about the centre, so a handle
    // pulled out by 40 adds 80 to its dimension, and one pushed in by 20 takes 40 off.
    const double d = 111.8;
    QTest::newRow("right handle out") << 0.0 << int(KeEllipseShape::Right) << QPointF(40, 0) << d + 80 << d
                                      << QPointF();
    QTest::newRow("turned 30, right handle out")
        << 30.0 << int(KeEllipseShape::Right) << QPointF(40, 0) << d + 80 << d << QPointF();
    QTest::newRow("turned -50, top handle out")
        << -50.0 << int(KeEllipseShape::Top) << QPointF(0, -30) << d << d + 60 << QPointF();
    QTest::newRow("turned 120, bottom handle in")
        << 120.0 << int(KeEllipseShape::Bottom) << QPointF(0, -20) << d << d - 40 << QPointF();
    // Pushed past the other side: the shape keeps a size and an inside.
    QTest::newRow("left handle in, too far")
        << 0.0 << int(KeEllipseShape::Left) << QPointF(50, 0) << -1.0 << d << QPointF();
    // The bottom handle is 55.9 below the centre. Moving it 46 up would leave a height of 111.8 −
    // 92 = 19.8 and the pointer only 9.9 from the centre; the row expects the minimum size
    // instead.
    QTest::newRow("turned 45, bottom handle in, too far")
        << 45.0 << int(KeEllipseShape::Bottom) << QPointF(0, -46) << d << -1.0 << QPointF();
    // Moves take their delta on screen, not in the shape's frame, and leave both size and angle as
    // they were.
    QTest::newRow("moved") << 0.0 << 0 << QPointF(-150, 80) << d << d << QPointF(-150, 80);
    // The centre stops short of the panel's edge, one step of 60 before it.
    QTest::newRow("moved against the left edge") << 0.0 << 0 << QPointF(-600, 0) << d << d << QPointF(-540, 0);
}

// Handles resize about the unmoved centre, also when the shape is turned.
void TestShapePanels::ellipseDrags()
{
    QFETCH(double, angle);
    QFETCH(int, handle);
    QFETCH(QPointF, delta);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QPointF, shift);
    KeEllipseShape shape;
    shape.setPanelSize(kPanel);
    shape.init();
    // Rows with angle 0 skip the turn, so no stray rotation from rounded pointer positions enters
    // them.
    if (angle != 0) {
        turn(shape, angle);
        QVERIFY2(std::abs(shape.angle() - angle) < 0.5, qPrintable(QString::number(shape.angle())));
    }
    // The centre and angle are captured after the turn, so the checks below measure only the drag.
    const QPointF centre = shape.centre();
    const double angleBefore = shape.angle();
    if (handle) {
        // The press lands on the handle's centre as drawn, turned with the shape, and must select
        // that handle for resizing.
        const QPointF from = shape.handleCentreOnScreen(handle);
        shape.press(from.toPoint());
        QCOMPARE(shape.activeHandle(), handle);
        QVERIFY(shape.isResizing());
        for (int i = 1; i <= 10; ++i) {
            // The row's delta is in the shape's frame. Rotated by the current angle it becomes
            // screen motion along the turned axis, e.g. (40, 0) at 30° is about (34.6, 20).
            shape.move((from + rotated(delta * i / 10, angleBefore)).toPoint());
            // Checked after every step, not only at the end: no intermediate move, even one past
            // the centre, may leave a zero or negative size.
            QVERIFY(shape.rect().width() > 0 && shape.rect().height() > 0);
        }
        shape.release();
        // The drag ran along the shape's own axis: it did not turn it (a
        // pointer ending a few pixels from the centre turns it a little).
        if (width > 0 && height > 0)
            QVERIFY2(std::abs(shape.angle() - angleBefore) < 2, qPrintable(QString::number(shape.angle())));
    } else {
        // A press at the centre, away from every handle, starts a move instead of a resize.
        shape.press(centre.toPoint());
        QVERIFY(shape.isMoving());
        for (int i = 1; i <= 10; ++i)
            shape.move((centre + delta * i / 10).toPoint());
        shape.release();
        // Compared exactly: a move must not change the angle at all, not even through rounding.
        QCOMPARE(shape.angle(), angleBefore);
    }
    QVERIFY(!shape.isResizing() && !shape.isMoving());
    // A resize must leave the centre where it was, and a move must shift it by exactly the row's
    // shift. Against the left edge, nine steps of −60 take x to 19; the tenth would put it at −41,
    // and the row expects the centre left at 19.
    QVERIFY2(near(shape.centre(), centre + shift, 1e-6), qPrintable(text(shape.centre())));
    // A −1 in the row stands for minimumSize(), which is read from the shape because the test does
    // not fix its value.
    const double expectedWidth = width < 0 ? shape.minimumSize() : width;
    const double expectedHeight = height < 0 ? shape.minimumSize() : height;
    // Four pixels of slack absorb the pointer's whole-pixel rounding, which the symmetric resize
    // doubles.
    QVERIFY2(std::abs(shape.rect().width() - expectedWidth) <= 4, qPrintable(QString::number(shape.rect().width())));
    QVERIFY2(std::abs(shape.rect().height() - expectedHeight) <= 4, qPrintable(QString::number(shape.rect().height())));
    QVERIFY(shape.minimumSize() > 0);
    QVERIFY(shape.rect().width() >= shape.minimumSize() && shape.rect().height() >= shape.minimumSize());
    // The handles follow the shape: the right one on the middle of its right side.
    const QRectF right = shape.handle(KeEllipseShape::Right);
    // handle() is compared with rect() even on the turned rows, so it is given in the shape's
    // unturned frame, unlike handleCentreOnScreen.
    QVERIFY(near(right.center(), QPointF(shape.rect().right(), shape.centre().y()), shape.handleSize()));
}

void TestShapePanels::polygonDrags_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<Points>("shifts"); // of each vertex
    // A press at (559, 349), inside the triangle, moves every vertex by the pointer's travel.
    QTest::newRow("triangle moved") << 3 << QPoint(559, 349) << QPoint(-100, 50) << "move"
                                    << Points(3, QPointF(-100, 50));
    // A single move of (30, −400) would take the apex from 293.1 to −106.9. The row expects the
    // horizontal part kept and the vertical part dropped, so the edge limits each axis on its own.
    QTest::newRow("triangle against the top edge")
        << 3 << QPoint(559, 349) << QPoint(30, -400) << "move" << Points(3, QPointF(30, 0));
    // (510, 377) lies within a pixel of vertex 1 at (510.5892, 376.95), so the press grabs that
    // vertex and only it moves.
    QTest::newRow("triangle vertex 1 dragged")
        << 3 << QPoint(510, 377) << QPoint(-20, 15) << "drag" << Points { {}, { -20, 15 }, {} };
    // The pointer stops at the panel's edge.
    QTest::newRow("square vertex dragged off the panel")
        << 4 << QPoint(598, 309) << QPoint(1000, 0) << "drag" << Points { { 1118 - 598, 0 }, {}, {}, {} };
    // x 563 is 4 pixels from the line at x 559 and still counts as on it. At x 570, 11 pixels
    // away, the press misses.
    QTest::newRow("line grabbed beside it")
        << 2 << QPoint(563, 349) << QPoint(10, 10) << "move" << Points(2, QPointF(10, 10));
    QTest::newRow("line missed") << 2 << QPoint(570, 349) << QPoint(10, 10) << "none" << Points(2, QPointF());
    // (100, 100) is far from every vertex and outside the square, so there is no drag, no move,
    // and nothing shifts.
    QTest::newRow("outside the square") << 4 << QPoint(100, 100) << QPoint(10, 10) << "none" << Points(4, QPointF());
}

void TestShapePanels::polygonDrags()
{
    QFETCH(int, count);
    QFETCH(QPoint, press);
    QFETCH(QPoint, delta);
    QFETCH(QString, mode);
    QFETCH(Points, shifts);
    KePolygonShape shape;
    shape.setPanelSize(kPanel);
    shape.init(count);
    const Points before = shape.vertices();
    shape.press(press);
    // The press alone decides the mode. Drag and move exclude each other, and "none" leaves both
    // false.
    QCOMPARE(shape.isDragging(), mode == QLatin1String("drag"));
    QCOMPARE(shape.isMoving(), mode == QLatin1String("move"));
    // One move straight to the end, so any edge limit is met in a single step.
    shape.move(press + delta);
    shape.release();
    for (int i = 0; i < count; ++i) {
        // In the off-panel row the pointer stops at x 1118, 520 past the press at 598. The vertex
        // moves by those 520 and ends at 1118.5273, not exactly on the edge.
        QVERIFY2(near(shape.vertices().at(i), before.at(i) + shifts.at(i)), qPrintable(text(shape.vertices().at(i))));
        // Each handle stays on its vertex.
        QVERIFY(near(QRectF(shape.handles().at(i)).center(), shape.vertices().at(i), shape.handleSize()));
    }
}

void TestShapePanels::snappingHints_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("prepVertex"); // dragged first, −1 for none
    QTest::addColumn<QPoint>("prepDelta");
    QTest::addColumn<int>("vertex");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<Points>("through"); // a point each hint passes through
    // The apex over the middle of the base: the base's perpendicular bisector.
    QTest::newRow("triangle apex near the bisector")
        << 3 << -1 << QPoint() << 0 << QPoint(6, -40) << Points { { 559, 376.95 } };
    // With (30, −40) the apex ends 30 pixels off the bisector x = 559, too far for a hint. With
    // (6, −40) it ends 6 off and gets one.
    QTest::newRow("triangle apex off it") << 3 << -1 << QPoint() << 0 << QPoint(30, -40) << Points {};
    // Sides along the axes need no hint: the guide lines show them.
    QTest::newRow("square with axis-aligned sides") << 4 << -1 << QPoint() << 0 << QPoint(-3, -3) << Points {};
    // Opposite corner moved by (20, 30): the vertex on the fourth corner of
    // the parallelogram lies on both lines.
    const QPointF b(519.4727, 309.4727); // the next vertex
    // Vertex 0 is the top-right corner. b is vertex 1, top-left, and a is vertex 3, bottom-right,
    // where init placed them.
    const QPointF a(598.5273, 388.5273); // the previous one
    // Vertex 2, bottom-left, first moves by (20, 30) to (539.4727, 418.5273). Then b + a minus
    // that point is (578.5273, 279.4727), which is exactly vertex 0 moved by (−20, −30).
    QTest::newRow("square vertex on the parallelogram corner")
        << 4 << 2 << QPoint(20, 30) << 0 << QPoint(-20, -30) << Points { b, a };
    // Here vertex 0 ends at (551.5273, 293.4727).
    QTest::newRow("square vertex near the line through the next vertex")
        << 4 << 2 << QPoint(20, 30) << 0 << QPoint(-47, -16) << Points { b };
    QTest::newRow("square vertex away from both") << 4 << 2 << QPoint(20, 30) << 0 << QPoint(20, -30) << Points {};
}

void TestShapePanels::snappingHints()
{
    QFETCH(int, count);
    QFETCH(int, prepVertex);
    QFETCH(QPoint, prepDelta);
    QFETCH(int, vertex);
    QFETCH(QPoint, delta);
    QFETCH(Points, through);
    KePolygonShape shape;
    shape.setPanelSize(kPanel);
    shape.init(count);
    if (prepVertex >= 0) {
        const QPoint at = shape.vertices().at(prepVertex).toPoint();
        // A one-step drag with release, so the prepared vertex is placed and leaves no hints of
        // its own.
        drag(shape, at, at + prepDelta, 1);
    }
    QVERIFY(shape.hints().isEmpty()); // only while a vertex is dragged
    const QPoint at = shape.vertices().at(vertex).toPoint();
    // The button stays down after four steps, so the dragged vertex's hints can be read and
    // painted.
    drag(shape, at, at + delta, 4, false);
    QVERIFY(shape.isDragging());
    // The press on the rounded vertex position must select that vertex, not another one or a move.
    QCOMPARE(shape.selectedVertex(), vertex);
    const QVector<QLineF> hints = shape.hints();
    // One hint per expected point, in the row's order, so the line through b comes before the line
    // through a.
    QCOMPARE(hints.size(), through.size());
    // The painter lives in its own block, so painting has ended before the image is read.
    QImage picture = panelPicture();
    {
        QPainter painter(&picture);
        shape.paint(&painter);
    }
    for (int i = 0; i < hints.size(); ++i) {
        const QLineF line = hints.at(i);
        // From the top edge to the bottom edge, through the expected point.
        QCOMPARE(line.y1(), 0.0);
        QCOMPARE(line.y2(), kPanel.height());
        const QPointF p = through.at(i);
        // The perpendicular distance from p to the infinite line: the cross product of the line's
        // direction with p minus its start, divided by the line's length.
        const double distance
            = std::abs((line.x2() - line.x1()) * (p.y() - line.y1()) - (line.y2() - line.y1()) * (p.x() - line.x1()))
            / line.length();
        QVERIFY2(distance < 1e-3, qPrintable(QString::number(distance)));
        // Drawn: its pixels near the top edge, far from the shape, are inked.
        QVERIFY(inkNear(picture, line.pointAt(30 / kPanel.height()), 2) > 0);
    }
    // Releasing ends the drag, and the hints go with it.
    shape.release();
    QVERIFY(shape.hints().isEmpty());
}

void TestShapePanels::zoomSteps_data()
{
    QTest::addColumn<int>("count"); // 0: the ellipse
    QTest::addColumn<QPoint>("moveFirst"); // the whole shape, from the centre
    QTest::addColumn<Factors>("factors");
    QTest::addColumn<double>("ratio"); // size against the first size
    QTest::addColumn<double>("scale");
    // Read off the rows, factor f sets the size to 1 + (f − 1)/100 of the first size: 3 gives
    // 1.02, 11 gives 1.1 and 301 gives 4.0. Factor 1 restores the first size, and 0 does not
    // shrink below it.
    QTest::newRow("ellipse 0.001 to 0.003") << 0 << QPoint() << Factors { 3 } << 1.02 << 1.02;
    QTest::newRow("ellipse there and back") << 0 << QPoint() << Factors { 3, 1 } << 1.0 << 1.0;
    QTest::newRow("ellipse not below its first size") << 0 << QPoint() << Factors { 0 } << 1.0 << 1.0;
    QTest::newRow("ellipse stops once at 3.1") << 0 << QPoint() << Factors { 301, 303 } << 4.0 << 4.0;
    QTest::newRow("square 0.001 to 0.003") << 4 << QPoint() << Factors { 3 } << 1.02 << 1.02;
    QTest::newRow("triangle there and back") << 3 << QPoint() << Factors { 3, 1 } << 1.0 << 1.0;
    // Too large for the panel: refused, and the scale is not raised either,
    // so the step back does not shrink it below where it was.
    QTest::newRow("triangle too large, then back") << 3 << QPoint() << Factors { 1001, 999 } << 1.0 << 1.0;
    // Near the right edge the enlargement fits once it is shifted back
    // about its centre; only where the vertices end up counts.
    QTest::newRow("square near the right edge") << 4 << QPoint(440, 0) << Factors { 11 } << 1.1 << 1.1;
}

void TestShapePanels::zoomSteps()
{
    QFETCH(int, count);
    QFETCH(QPoint, moveFirst);
    QFETCH(Factors, factors);
    QFETCH(double, ratio);
    QFETCH(double, scale);
    // Count 0 selects the ellipse branch, which returns before the polygon checks.
    if (count == 0) {
        KeEllipseShape shape;
        shape.setPanelSize(kPanel);
        shape.init();
        const QRectF first = shape.rect();
        for (int f : factors)
            shape.setAmplificationFactor(f);
        // The zoom works about the centre. The ellipse's centre stays put to within 1e-9, while
        // width and height scale by the same ratio.
        QVERIFY(near(shape.centre(), first.center(), 1e-9));
        QVERIFY2(std::abs(shape.rect().width() / first.width() - ratio) < 1e-9,
            qPrintable(QString::number(shape.rect().width() / first.width())));
        QVERIFY(std::abs(shape.rect().height() / first.height() - ratio) < 1e-9);
        QVERIFY2(std::abs(shape.scale() - scale) < 1e-9, qPrintable(QString::number(shape.scale())));
        return;
    }
    KePolygonShape shape;
    shape.setPanelSize(kPanel);
    shape.init(count);
    // A press at (559, 349), inside the shape, moves it whole in one step. In the square row that
    // puts the centre at x 999 and the right corners at 1038.5273.
    if (!moveFirst.isNull())
        drag(shape, QPointF(559, 349), QPointF(559, 349) + moveFirst, 1);
    const Points first = shape.vertices();
    // The mean of the vertices is the zoom's fixed point, and the first vertex's distance from it
    // measures the size: 55.9 at the start.
    const QPointF centre = mean(first);
    const double radius = QLineF(centre, first.first()).length();
    for (int f : factors)
        shape.setAmplificationFactor(f);
    QVERIFY(near(mean(shape.vertices()), centre, 1e-9));
    const double now = QLineF(centre, shape.vertices().first()).length();
    QVERIFY2(std::abs(now / radius - ratio) < 1e-9, qPrintable(QString::number(now / radius)));
    QVERIFY2(std::abs(shape.scale() - scale) < 1e-9, qPrintable(QString::number(shape.scale())));
    // No vertex may leave the panel. On the pattern above, factor 1001 would mean scale 11 and a
    // triangle apex 614.9 above a centre only 349 from the top, so that step is refused.
    for (const QPointF &v : shape.vertices())
        QVERIFY(QRectF(QPointF(), kPanel).contains(v));
    // Handles are rebuilt at the zoomed vertices.
    for (int i = 0; i < count; ++i)
        QVERIFY(near(QRectF(shape.handles().at(i)).center(), shape.vertices().at(i), shape.handleSize()));
}

void TestShapePanels::shapesByPixels_data()
{
    QTest::addColumn<int>("count"); // 0: the ellipse
    QTest::addColumn<double>("angle");
    QTest::addColumn<Points>("inked");
    QTest::addColumn<Points>("blank");
    // The ellipse made 80 pixels wider with its right handle (191.8 × 111.8),
    // then turned: the ends of its long axis are inked where the turn put
    // them, clockwise on screen, and not where the other turn would have.
    const QPointF c(559, 349);
    for (double angle : { 60.0, -30.0 }) {
        // These are the half-axes of the 191.8 × 111.8 ellipse, 95.9 and 55.9, turned with it.
        // mirror is the long axis turned the other way, where no ink may be.
        const QPointF major = rotated(QPointF(95.9, 0), angle);
        const QPointF minor = rotated(QPointF(0, 55.9), angle);
        const QPointF mirror = rotated(QPointF(95.9, 0), -angle);
        // The centre must be blank too, since the shape is drawn as an outline, not filled.
        QTest::addRow("ellipse turned %g", angle) << 0 << angle << Points { c + major, c - major, c + minor, c - minor }
                                                  << Points { c + mirror, c - mirror, c };
    }
    // Closed outlines: the side back to the first vertex is drawn too.
    const QPointF apex(559, 293.1), left(510.5892, 376.95), right(607.4108, 376.95);
    // The side midpoints must be inked. The centroid, (559, 349), and a point above the apex must
    // be blank.
    QTest::newRow("triangle") << 3 << 0.0 << Points { (apex + left) / 2, (left + right) / 2, (right + apex) / 2 }
                              << Points { (apex + left + right) / 3, QPointF(559, 250) };
    const QPointF tr(598.5273, 309.4727), tl(519.4727, 309.4727), bl(519.4727, 388.5273), br(598.5273, 388.5273);
    // All four side midpoints are checked, the side from br back to tr included. The centre stays
    // blank.
    QTest::newRow("square") << 4 << 0.0 << Points { (tr + tl) / 2, (tl + bl) / 2, (bl + br) / 2, (br + tr) / 2 }
                            << Points { c };
    // The line runs from y 293.1 to 404.9 on x 559. The points 21 pixels right and 19 pixels left
    // of it stay blank.
    QTest::newRow("line") << 2 << 0.0 << Points { QPointF(559, 320), QPointF(559, 380) }
                          << Points { QPointF(580, 349), QPointF(540, 349) };
}

// What the panel shows, and what the board draws from the confirmed
// description: the same shape in the same place (the board is the panel's size).
void TestShapePanels::shapesByPixels()
{
    QFETCH(int, count);
    QFETCH(double, angle);
    QFETCH(Points, inked);
    QFETCH(Points, blank);
    QImage panel = panelPicture();
    QString description;
    if (count == 0) {
        KeEllipseShape shape;
        shape.setPanelSize(kPanel);
        shape.init();
        // The right handle is pulled 40 out, widening the circle by 80 to 191.8, so that the
        // turned axes can be told apart.
        const QPointF handle = shape.handleCentreOnScreen(KeEllipseShape::Right);
        drag(shape, handle, handle + QPointF(40, 0));
        turn(shape, angle);
        // Turned by whole-pixel pointer positions: put it exactly where the
        // row expects it.
        QVERIFY2(std::abs(shape.angle() - angle) < 0.5, qPrintable(QString::number(shape.angle())));
        QVERIFY(std::abs(shape.rect().width() - 191.8) < 1);
        // The description is rewritten with the row's exact angle and the exact width fraction,
        // 191.8 / 1118 = 0.171556. The board then draws precisely what the row's points assume;
        // every other field keeps the shape's value.
        description = shape.description();
        QJsonObject o = QJsonDocument::fromJson(description.toUtf8()).object();
        o.insert("angle", QString::number(angle, 'f', 6));
        o.insert("width", QString::number(191.8 / kPanel.width(), 'f', 6));
        description = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
        // This painter is destroyed at the end of the branch, which finishes the picture before it
        // is read below.
        QPainter painter(&panel);
        shape.paint(&painter);
    } else {
        KePolygonShape shape;
        shape.setPanelSize(kPanel);
        shape.init(count);
        description = shape.description();
        QPainter painter(&panel);
        shape.paint(&painter);
    }

    StudentData data;
    // The board gets the panel's height and size, so the description's fractions map back onto the
    // same pixels as on the panel.
    data.m_midHeight = kPanel.height();
    TemporaryParameter room;
    TrailBoard board(&data, &room);
    board.setSize(kPanel);
    board.drawLocalGraphic(description, kPanel.height(), 0);
    // The description is stored on the page as exactly one message.
    QCOMPARE(board.pageCopy().messages.size(), 1);
    const QImage drawn = board.picture();

    for (const QPointF &p : inked) {
        // The panel must show strong ink (alpha over 100) within 2 pixels of each point; the board
        // needs only some ink there.
        QVERIFY2(inkNear(panel, p, 2) > 100, qPrintable("panel " + text(p)));
        QVERIFY2(inkNear(drawn, p, 2) > 0, qPrintable("board " + text(p)));
    }
    for (const QPointF &p : blank) {
        // Blank points use a 1-pixel radius and allow no ink at all, in either picture.
        QVERIFY2(inkNear(panel, p, 1) == 0, qPrintable("panel " + text(p)));
        QVERIFY2(inkNear(drawn, p, 1) == 0, qPrintable("board " + text(p)));
    }
}

void TestShapePanels::cursorsOverTheShape_data()
{
    QTest::addColumn<int>("count"); // 0: the ellipse
    QTest::addColumn<double>("angle");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("cursor");
    // Cursor shapes are held as ints, so the rows compare them as plain data.
    const int hand = Qt::PointingHandCursor, all = Qt::SizeAllCursor, arrow = Qt::ArrowCursor;
    // (615, 349) is just past the rect's right side at 614.9, on the right handle.
    QTest::newRow("ellipse: right handle") << 0 << 0.0 << QPoint(615, 349) << hand;
    QTest::newRow("ellipse: inside") << 0 << 0.0 << QPoint(580, 360) << all;
    QTest::newRow("ellipse: outside") << 0 << 0.0 << QPoint(700, 349) << arrow;
    // Turned an eighth, the right handle is down to the right; where it was
    // is outside the circle.
    QTest::newRow("ellipse turned 45: handle moved") << 0 << 45.0 << QPoint(598, 388) << hand;
    QTest::newRow("ellipse turned 45: handle gone") << 0 << 45.0 << QPoint(615, 349) << arrow;
    QTest::newRow("triangle: apex") << 3 << 0.0 << QPoint(559, 293) << hand;
    QTest::newRow("triangle: inside") << 3 << 0.0 << QPoint(559, 360) << all;
    // At y 300 the triangle's left side is near x 555, so (530, 300) lies outside it and away from
    // the apex handle.
    QTest::newRow("triangle: beside the apex") << 3 << 0.0 << QPoint(530, 300) << arrow;
    // The same 4- and 11-pixel distances from x 559 as in polygonDrags.
    QTest::newRow("line: beside it") << 2 << 0.0 << QPoint(563, 349) << all;
    QTest::newRow("line: off it") << 2 << 0.0 << QPoint(570, 349) << arrow;
}

// The pointer says what a press there would do: pointing hand over a
// handle, size-all inside the shape, arrow elsewhere; the panels show it on
// hover.
void TestShapePanels::cursorsOverTheShape()
{
    QFETCH(int, count);
    QFETCH(double, angle);
    QFETCH(QPoint, at);
    QFETCH(int, cursor);
    // The event's new and old positions are both `at`.
    QHoverEvent hover(QEvent::HoverMove, at, at);
    if (count == 0) {
        EllipsePanel panel;
        panel.setSize(kPanel);
        panel.setInitWindowType();
        // A local copy: turning it leaves the panel's own shape unturned, which is why the hover
        // check on the panel runs only in the unturned rows.
        KeEllipseShape shape = panel.shape();
        if (angle != 0) {
            turn(shape, angle);
            QVERIFY(std::abs(shape.angle() - angle) < 0.5);
        }
        QCOMPARE(int(shape.cursorAt(at)), cursor);
        if (angle == 0) {
            // sendEvent delivers at once, so the cursor can be read straight afterwards.
            QCoreApplication::sendEvent(&panel, &hover);
            QCOMPARE(int(panel.cursor().shape()), cursor);
        }
        return;
    }
    PolygonPanel panel;
    panel.setSize(kPanel);
    panel.setInitWindowType(count);
    // Where the shape's answer and the hover result agree, the panel shows the shape's cursor.
    QCOMPARE(int(panel.shape().cursorAt(at)), cursor);
    QCoreApplication::sendEvent(&panel, &hover);
    QCOMPARE(int(panel.cursor().shape()), cursor);
}

void TestShapePanels::panelDocuments_data()
{
    QTest::addColumn<bool>("ellipse");
    QTest::addColumn<int>("code");
    // code is passed to the QML start function. For the polygon it is the vertex count: 2 for a
    // line, 4 for a square.
    QTest::newRow("ellipse") << true << 1;
    QTest::newRow("line") << false << 2;
    QTest::newRow("square") << false << 4;
}

// The documents MxResLoader hands out load without a warning, start their
// shape, zoom it from the wheel through the slider and confirm or cancel.
void TestShapePanels::panelDocuments()
{
    QFETCH(bool, ellipse);
    QFETCH(int, code);
    // Registers the two C++ items under their own module names, so the QML documents can import
    // them.
    qmlRegisterType<EllipsePanel>("EllipsePanel", 1, 0, "EllipsePanel");
    qmlRegisterType<PolygonPanel>("PolygonPanel", 1, 0, "PolygonPanel");
    MxResLoader loader;
    // A resource path that does not exist yields an empty string.
    QCOMPARE(MxResLoader::resourceText(QStringLiteral(":/NoSuchPanel.qml")), QString());
    const QString frame = ellipse ? loader.ellipsePanelFrame() : loader.polygonPanelFrame();
    QVERIFY(frame.contains(ellipse ? "EllipsePanel {" : "PolygonPanel {"));

    QQuickWindow window;
    window.resize(kPanel.toSize());
    QQmlEngine engine;
    QList<QQmlError> warnings;
    // Every warning the engine reports is kept, so the test can fail at the end with their text.
    connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError> &w) { warnings << w; });
    QQmlComponent component(&engine);
    // The qrc URL serves as the document's base for resolving relative references.
    component.setData(frame.toUtf8(),
        QUrl(ellipse ? QStringLiteral("qrc:/EllipsePanelWidget.qml") : QStringLiteral("qrc:/PolygonPanelWidget.qml")));
    // Declared after the window and the engine, this object is destroyed before both.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *panel = qobject_cast<QQuickItem *>(object.get());
    // Parented into the window's scene, so the wheel and mouse events sent to the window reach it.
    panel->setParentItem(window.contentItem());
    panel->setSize(kPanel);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // start(code) initialises the shape; the description read below exists only after it.
    QMetaObject::invokeMethod(panel, "start", Q_ARG(QVariant, code));

    QQuickItem *shapeItem
        = panel->findChild<QQuickItem *>(ellipse ? QStringLiteral("ellipsePanel") : QStringLiteral("polygonPanel"));
    QVERIFY(shapeItem);
    // Reads the scale through whichever C++ type this row created.
    const auto currentScale = [&] {
        return ellipse ? qobject_cast<EllipsePanel *>(shapeItem)->shape().scale()
                       : qobject_cast<PolygonPanel *>(shapeItem)->shape().scale();
    };
    // doneBtnClicked holds the current description. It is read now so the zoom can be shown to
    // change it.
    const QString first = shapeItem->property("doneBtnClicked").toString();
    QVERIFY(first.contains(ellipse ? "\"command\":\"ellipse\"" : "\"command\":\"polygon\""));
    // A line's trail has its 2 points; a square's has 4 plus the repeated first, 5.
    if (!ellipse)
        QCOMPARE(
            QJsonDocument::fromJson(first.toUtf8()).object().value("trail").toArray().size(), code == 2 ? 2 : code + 1);

    // A wheel turn up raises the slider one step, which enlarges the shape
    // by 2 %; one down brings it back.
    QObject *slider = panel->findChild<QObject *>(QStringLiteral("zoomSlider"));
    QVERIFY(slider);
    QSignalSpy factors(shapeItem, SIGNAL(sigAmplificationFactor(int)));
    // The wheel is aimed at (300, 200), well away from the shape, which spans about 503 to 615 by
    // 293 to 405.
    const QPointF over(300, 200);
    // An angle delta of 120 is one notch of the wheel, measured in eighths of a degree.
    QWheelEvent up(over, window.mapToGlobal(over.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(&window, &up);
    QCOMPARE(factors.size(), 1);
    QCOMPARE(factors.at(0).at(0).toInt(), 1);
    // The slider value v matches factor 1000·v, so 0.003 is factor 3 and scale 1.02, as in
    // zoomSteps.
    QVERIFY(std::abs(slider->property("value").toDouble() - 0.003) < 1e-9);
    QVERIFY(std::abs(currentScale() - 1.02) < 1e-9);
    QVERIFY(shapeItem->property("doneBtnClicked").toString() != first);
    QWheelEvent down(over, window.mapToGlobal(over.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(&window, &down);
    // Every emission is recorded, so the second notch's argument is at index 1.
    QCOMPARE(factors.at(1).at(0).toInt(), 2);
    QVERIFY(std::abs(currentScale() - 1.0) < 1e-9);
    // From the top of the slider (0.21) four turns down: 0.21 − 4 × 0.002 is
    // 0.20199999... in floating point, still the step to 202, so each turn
    // takes the same 2 % off.
    slider->setProperty("value", 0.21);
    // 0.21 is factor 210, which gives scale 1 + 209/100 = 3.09.
    QVERIFY(std::abs(currentScale() - 3.09) < 1e-9);
    for (int i = 0; i < 4; ++i)
        QGuiApplication::sendEvent(&window, &down);
    // Four notches of 0.002 take the slider to 0.202: factor 202, scale 3.01.
    QVERIFY2(std::abs(currentScale() - 3.01) < 1e-9, qPrintable(QString::number(currentScale(), 'g', 12)));

    // Confirm hands over the description; cancel says so.
    QSignalSpy confirmed(panel, SIGNAL(confirmed(QString)));
    QSignalSpy cancelled(panel, SIGNAL(cancelled()));
    // Both buttons are clicked in turn, confirm first, and each must fire only its own signal.
    for (const char *name : { "confirmButton", "cancelButton" }) {
        auto *button = panel->findChild<QQuickItem *>(QString::fromLatin1(name));
        QVERIFY(button);
        // At 30 × 30, the point (15, 15) is the button's centre.
        QCOMPARE(button->size(), QSizeF(30, 30));
        // Bottom centre.
        const QPointF centre = button->mapToScene(QPointF(15, 15));
        QVERIFY(std::abs(centre.y() - kPanel.height()) < 60);
        QVERIFY(std::abs(centre.x() - kPanel.width() / 2) < 60);
        // The click goes to the window at the button's scene position, the way a real pointer
        // would reach it.
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    QCOMPARE(confirmed.size(), 1);
    // The confirmed payload equals the current description, which already includes the zooms.
    QCOMPARE(confirmed.at(0).at(0).toString(), shapeItem->property("doneBtnClicked").toString());
    QCOMPARE(cancelled.size(), 1);

    QStringList texts;
    for (const QQmlError &w : qAsConst(warnings))
        texts << w.toString();
    // Checked last, so warnings raised by the clicks count too.
    QVERIFY2(warnings.isEmpty(), qPrintable(texts.join('\n')));
}

// Creates the application object that the QML engine and windows need, then runs every slot with
// each of its data rows.
QTEST_MAIN(TestShapePanels)
#include "tst_shapepanels.moc"
