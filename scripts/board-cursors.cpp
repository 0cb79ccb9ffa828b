// Draws the whiteboard's cursor pictures (32 × 32, the tip at the hot spot
// 2, 26) into the folder given as the only argument. Built and run by
// scripts/board-cursors when the art changes; the pictures are committed.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <cstdio>
#include <functional>

namespace {

const QColor kInk("#2b2b2b");

void shape(QPainter &p, const QPolygonF &outline, const QColor &fill)
{
    p.setBrush(fill);
    p.drawPolygon(outline);
}

void rounded(QPainter &p, const QRectF &rect, double radius, const QColor &fill)
{
    p.setBrush(fill);
    p.drawRoundedRect(rect, radius, radius);
}

// Each picture is drawn in a frame whose origin is the tip (the hot spot)
// turned by `turn` degrees (negative: the x axis runs up and to the right).
bool draw(const QString &path, double turn, const std::function<void(QPainter &)> &art)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(2.5, 26.5);
        p.rotate(turn);
        p.setPen(QPen(kInk, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        art(p);
    }
    if (!image.save(path)) {
        std::fprintf(stderr, "board-cursors: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: board-cursors <folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    bool ok = true;

    // A pencil: graphite tip, sharpened wood, yellow body, band and rubber.
    ok &= draw(dir + "sdthcr_mouse_pen.png", -45, [](QPainter &p) {
        shape(p, QPolygonF({ { 0, 0 }, { 8, -3.5 }, { 8, 3.5 } }), "#f3d9a4");
        shape(p, QPolygonF({ { 0, 0 }, { 3, -1.3 }, { 3, 1.3 } }), kInk);
        shape(p, QPolygonF(QRectF(8, -3.5, 15, 7)), "#ffc107");
        p.save();
        p.setPen(QPen(QColor("#d39a00"), 1));
        p.drawLine(QPointF(9, 0), QPointF(22, 0));
        p.restore();
        shape(p, QPolygonF(QRectF(23, -3.5, 2, 7)), "#b8bcc2");
        rounded(p, QRectF(25, -3.5, 4, 7), 1.5, "#f08c8c");
    });

    // Erasers: a pink rubber under a blue sleeve, standing on its corner.
    const auto eraser = [](double k) {
        return [k](QPainter &p) {
            p.scale(k, k);
            shape(p, QPolygonF({ { 0, 0 }, { 19, 0 }, { 22, -7 }, { 3, -7 } }), "#f59a9a");
            shape(p, QPolygonF({ { 3, -7 }, { 22, -7 }, { 26, -16 }, { 7, -16 } }), "#3d8fe0");
            shape(p, QPolygonF({ { 19, 0 }, { 22, -7 }, { 26, -16 }, { 28, -13 }, { 22, 1 } }), "#2a6fb5");
        };
    };
    ok &= draw(dir + "sdthcr_mouse_bigeraser.png", 0, eraser(1.0));
    ok &= draw(dir + "sdthcr_mouse_smalleraser.png", 0, eraser(0.68));

    // A hand pointing with its index finger at the tip.
    ok &= draw(dir + "thcr_mouse_hand.png", -45, [](QPainter &p) {
        rounded(p, QRectF(9, -4, 15, 14), 4, Qt::white); // palm
        rounded(p, QRectF(14, -7.5, 7, 4.5), 2.2, Qt::white); // thumb
        rounded(p, QRectF(0, -2.3, 13, 4.6), 2.3, Qt::white); // index finger
        p.drawLine(QPointF(11, 4.5), QPointF(17, 4.5)); // the curled fingers
        p.drawLine(QPointF(11, 7.5), QPointF(17, 7.5));
    });
    return ok ? 0 : 1;
}
