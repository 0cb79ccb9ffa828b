// Stored strokes drawn into a small picture: any command text is parsed as
// the board parses a page's commands and drawn with a plain and with a
// scrolled long-picture mapping; the painter must never see a point it
// cannot take, and the picture keeps its size.
#include "fuzzquiet.h"

#include <keboardmapping.h>
#include <kestroke.h>
#include <kestrokerenderer.h>

#include <QImage>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    keFuzzQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const KeStroke stroke = KeStroke::parse(QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    if (stroke.points.size() > KeStroke::kMaxPoints)
        abort();
    for (const QPointF &p : stroke.points) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            abort();
    }
    QImage picture(48, 36, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    KeBoardMapping plain;
    plain.width = picture.width();
    plain.height = picture.height();
    plain.contentHeight = plain.height;
    plain.referenceHeight = plain.height;
    KeStrokeRenderer::draw(&picture, stroke, plain);
    KeBoardMapping scrolled = plain;
    scrolled.offsetY = 2.5;
    scrolled.contentHeight = plain.height * 7;
    KeStrokeRenderer::draw(&picture, stroke, scrolled);
    if (picture.size() != QSize(48, 36))
        abort();
    return 0;
}
