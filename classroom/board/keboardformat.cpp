/*
 * Builds the text of the board's draw commands. Every number becomes a string: six fixed decimals
 * for coordinates and sizes, six significant digits for a trail's width. Colours become six hex
 * digits. drawCommand wraps a content object, with its command and the domain "draw", into compact
 * JSON. trail, polygon and ellipse fill that content; polygon and ellipse always take the thin
 * line width, and only a pencil trail may also carry the pen's widthType.
 */
#include "keboardformat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

QJsonArray pointArray(const QList<QPointF> &points)
{
    QJsonArray array;
    // Each point becomes an object of two fixed-decimal strings, so 0.5 is written "0.500000".
    for (const QPointF &p : points)
        array.append(QJsonObject { { QStringLiteral("x"), KeBoardFormat::fixed(p.x()) },
            { QStringLiteral("y"), KeBoardFormat::fixed(p.y()) } });
    return array;
}

QString drawCommand(const QString &command, const QJsonObject &content)
{
    const QJsonObject body { { QStringLiteral("command"), command }, { QStringLiteral("content"), content },
        { QStringLiteral("domain"), QStringLiteral("draw") } };
    // QJsonObject keeps its keys sorted, so the members come out in alphabetical order whatever
    // order they were listed in.
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// The same text the thinnest tool-bar pen's width turns into; shapes always use it and carry no
// widthType.
const QString kThinLine = QStringLiteral("0.000977");

} // namespace

QString KeBoardFormat::fixed(double value)
{
    return QString::number(value, 'f', 6);
}

QString KeBoardFormat::strokeWidth(double value)
{
    // Unlike fixed(), small widths keep six significant digits instead of being cut off after six
    // decimals.
    return QString::number(value, 'g', 6);
}

QString KeBoardFormat::widthType(double width)
{
    // The tool bar's widths compared as they are written, so 0.0009765625
    // and 0.000977 are the same pen.
    const QString text = fixed(width);
    if (text == QLatin1String("0.000977"))
        return QStringLiteral("0");
    if (text == QLatin1String("0.003906"))
        return QStringLiteral("1");
    if (text == QLatin1String("0.007812"))
        return QStringLiteral("2");
    return QString();
}

QString KeBoardFormat::color(unsigned rgb)
{
    // Only the low 24 bits are kept, so a top byte is dropped: 0xFF00A0FF gives "00a0ff", padded
    // with zeros to six digits.
    return QStringLiteral("%1").arg(rgb & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

double KeBoardFormat::contentY(double boardHeight, double contentHeight, double scroll, double visible)
{
    // A zero or negative content height gives 0 rather than dividing by it.
    if (contentHeight <= 0)
        return 0;
    // Example: board height 1, scroll 0.5, visible 0.25 and content height 3 give 1 × 0.75 / 3 =
    // 0.25.
    return boardHeight * (scroll + visible) / contentHeight;
}

QString KeBoardFormat::trail(const QList<QPointF> &points, double width, unsigned rgb, bool eraser)
{
    QJsonObject content { { QStringLiteral("trail"), pointArray(points) },
        { QStringLiteral("width"), strokeWidth(width) },
        { QStringLiteral("color"), eraser ? QStringLiteral("ffffff") : color(rgb) },
        { QStringLiteral("type"), eraser ? QStringLiteral("eraser") : QStringLiteral("pencil") } };
    // An eraser never carries widthType; a pencil carries it only when its width is one of the
    // three tool-bar pens.
    const QString type = eraser ? QString() : widthType(width);
    if (!type.isEmpty())
        content.insert(QStringLiteral("widthType"), type);
    return drawCommand(QStringLiteral("trail"), content);
}

QString KeBoardFormat::polygon(const QList<QPointF> &points, unsigned rgb)
{
    return drawCommand(QStringLiteral("polygon"),
        QJsonObject { { QStringLiteral("trail"), pointArray(points) }, { QStringLiteral("width"), kThinLine },
            { QStringLiteral("color"), color(rgb) } });
}

QString KeBoardFormat::ellipse(
    double rectX, double rectY, double rectWidth, double rectHeight, double angle, unsigned rgb)
{
    return drawCommand(QStringLiteral("ellipse"),
        QJsonObject { { QStringLiteral("rectX"), fixed(rectX) }, { QStringLiteral("rectY"), fixed(rectY) },
            { QStringLiteral("rectWidth"), fixed(rectWidth) }, { QStringLiteral("rectHeight"), fixed(rectHeight) },
            { QStringLiteral("angle"), fixed(angle) }, { QStringLiteral("width"), kThinLine },
            { QStringLiteral("color"), color(rgb) } });
}
