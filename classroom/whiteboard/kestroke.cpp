#include "kestroke.h"

#include "kestrokesmoother.h"

#include <kejsonfield.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// Geometry is in fractions of the board; a peer's value far outside it
// would only make the painter work (or overflow its fixed-point rasteriser).
double coordinate(const QJsonObject &o, const char *key)
{
    return qBound(-KeStroke::kCoordinateLimit, KeJsonField::number(o, key), KeStroke::kCoordinateLimit);
}

QVector<QPointF> pointsOf(const QJsonValue &trail)
{
    QVector<QPointF> points;
    const QJsonArray array = trail.toArray();
    const int count = qMin(array.size(), KeStroke::kMaxPoints);
    points.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QJsonObject p = array.at(i).toObject();
        points << QPointF(coordinate(p, "x"), coordinate(p, "y"));
    }
    return points;
}

// The trail text as the boards write it (compact, members in order, every
// value a string without escapes) is read by a plain scan: a page holds
// thousands of them. Anything else goes through the JSON reader.
class TrailScan
{
public:
    explicit TrailScan(const QString &text)
        : m_text(text)
        , m_data(text.constData())
        , m_size(text.size())
    { }

    bool read(KeStroke *stroke)
    {
        QStringRef color, type, width;
        if (!expect("{\"command\":\"trail\",\"content\":{\"color\":\"") || !value(&color) || !expect(",\"trail\":["))
            return false;
        QVector<QPointF> points;
        points.reserve((m_size - m_pos) / 30);
        if (!expect("]")) {
            for (;;) {
                QStringRef x, y;
                if (!expect("{\"x\":\"") || !value(&x) || !expect(",\"y\":\"") || !value(&y) || !expect("}"))
                    return false;
                if (points.size() == KeStroke::kMaxPoints)
                    return false;
                points.append(QPointF(coordinate(x), coordinate(y)));
                if (expect("]"))
                    break;
                if (!expect(","))
                    return false;
            }
        }
        if (!expect(",\"type\":\"") || !value(&type) || !expect(",\"width\":\"") || !value(&width))
            return false;
        QStringRef widthType;
        if (expect(",\"widthType\":\"") && !value(&widthType))
            return false;
        if (!expect("},\"domain\":\"draw\"}") || m_pos != m_size)
            return false;

        stroke->kind = KeStroke::Trail;
        const QColor c(QString(QLatin1Char('#')).append(color));
        if (c.isValid())
            stroke->color = c;
        stroke->points = points;
        stroke->width = qBound(0.0, number(width), 1.0);
        stroke->erase = type != QLatin1String("pencil");
        return true;
    }

private:
    bool expect(const char *literal)
    {
        int i = m_pos;
        for (const char *l = literal; *l; ++l, ++i) {
            if (i >= m_size || m_data[i] != QLatin1Char(*l))
                return false;
        }
        m_pos = i;
        return true;
    }
    // A string's text after its opening quote, up to and past the closing one.
    bool value(QStringRef *out)
    {
        const int start = m_pos;
        while (m_pos < m_size && m_data[m_pos] != QLatin1Char('"')) {
            // Escapes and control characters are the JSON reader's business.
            if (m_data[m_pos] == QLatin1Char('\\') || m_data[m_pos].unicode() < 0x20)
                return false;
            ++m_pos;
        }
        if (m_pos >= m_size)
            return false;
        *out = m_text.midRef(start, m_pos - start);
        ++m_pos;
        return true;
    }
    // As the JSON reader's path reads a number given as text. The boards'
    // own fixed-point texts are read directly: digits as a whole number,
    // divided once by a power of ten (both exact, so the quotient is the
    // nearest double, as a full conversion gives).
    static double number(const QStringRef &text)
    {
        static const double powers[]
            = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
        const QChar *s = text.constData();
        const int size = text.size();
        int i = 0;
        const bool negative = size > 0 && s[0] == QLatin1Char('-');
        if (negative)
            ++i;
        qint64 mantissa = 0;
        int digits = 0;
        int decimals = -1;
        for (; i < size; ++i) {
            const ushort ch = s[i].unicode();
            if (ch >= '0' && ch <= '9') {
                mantissa = mantissa * 10 + (ch - '0');
                ++digits;
                if (decimals >= 0)
                    ++decimals;
            } else if (ch == '.' && decimals < 0) {
                decimals = 0;
            } else {
                break;
            }
        }
        if (i == size && digits > 0 && digits <= 15 && decimals != 0) {
            const double value = double(mantissa) / powers[std::max(0, decimals)];
            return negative ? -value : value;
        }
        const double n = text.toDouble();
        return std::isfinite(n) ? n : 0.0;
    }
    static double coordinate(const QStringRef &text)
    {
        return qBound(-KeStroke::kCoordinateLimit, number(text), KeStroke::kCoordinateLimit);
    }

    const QString &m_text;
    const QChar *m_data;
    int m_size;
    int m_pos = 0;
};

} // namespace

QVector<QPointF> KeStroke::smooth(const QVector<QPointF> &points)
{
    return KeStrokeSmoother::curve(points);
}

KeStroke KeStroke::parse(const QString &command)
{
    KeStroke stroke;
    if (TrailScan(command).read(&stroke)) {
        stroke.smoothed = smooth(stroke.points);
        return stroke;
    }
    stroke = KeStroke();
    const QJsonObject object = QJsonDocument::fromJson(command.toUtf8()).object();
    const QString kind = KeJsonField::text(object, "command");
    const QJsonObject content = object.value(QLatin1String("content")).toObject();
    const QColor color(QLatin1Char('#') + KeJsonField::text(content, "color"));
    if (color.isValid())
        stroke.color = color;

    if (kind == QLatin1String("trail")) {
        stroke.kind = Trail;
        stroke.points = pointsOf(content.value(QLatin1String("trail")));
        // The curve is smoothed in the stored system: the mapping to the
        // screen is affine, so it commutes with the spline.
        stroke.smoothed = smooth(stroke.points);
        stroke.width = qBound(0.0, KeJsonField::number(content, "width"), 1.0);
        stroke.erase = KeJsonField::text(content, "type") != QLatin1String("pencil");
    } else if (kind == QLatin1String("polygon")) {
        stroke.kind = Polygon;
        stroke.points = pointsOf(content.value(QLatin1String("trail")));
    } else if (kind == QLatin1String("ellipse")) {
        stroke.kind = Ellipse;
        stroke.rect = QRectF(coordinate(content, "rectX"), coordinate(content, "rectY"),
            coordinate(content, "rectWidth"), coordinate(content, "rectHeight"));
        stroke.angle = std::fmod(KeJsonField::number(content, "angle"), 360.0);
    }
    return stroke;
}
