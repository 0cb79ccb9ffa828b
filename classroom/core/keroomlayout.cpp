/*
 * Derives the classroom window's geometry from the screen size and lists it for publishing.
 * compute sizes a 16:9 area (16:10 when old) for the full screen and another for the space between
 * the left and right bars, each as 16 units wide; contextValues returns the results under their
 * published names.
 */
#include "keroomlayout.h"

#include <algorithm>

KeRoomLayout KeRoomLayout::compute(int W, int H, bool old)
{
    KeRoomLayout l;
    l.fullWidths = W;
    l.fullHeights = H;

    // For 1440×900 in the new layout: r = (900 − 90) / 9 = 90 and u = min(90, 90) = 90, giving
    // 1440×810 at X 0 and Y 45.
    const double r = old ? H / 10.0 : (H - W / 16) / 9.0;
    const int u = int(std::min(r, W * 0.0625));
    l.fullWidth = 16 * u;
    l.fullHeight = (old ? 10 : 9) * u;
    l.fullWidthX = (W - l.fullWidth) / 2;
    l.fullHeightY = (H - l.fullHeight) / 2;

    l.leftWidth = W * 86 / 1440;
    l.leftMidWidth = W * 66 / 1440;
    l.leftMidHeight = H * 860 / 900;
    l.rightWidth = W * 200 / 1440;
    l.rightWidthX = W - l.rightWidth;
    l.rightWidthY = 0;
    l.leftHeight = H;
    l.rightHeight = H;

    // Same example: the middle space is 1440 − 200 − 86 = 1154, so v = int(min(90, 72.125)) = 72.
    // That gives 1152×648 at midWidthX 86 + 1 = 87.
    const int v = int(std::min(r, (W - l.rightWidth - l.leftWidth) * 0.0625));
    l.middleWidth = 16 * v;
    l.middleHeight = (old ? 10 : 9) * v;
    l.midWidthX = l.leftWidth + (W - l.middleWidth - l.rightWidth - l.leftWidth) / 2;
    l.midHeightY = (H - l.middleHeight) / 2;
    // This lies middleWidth/32 below midHeightY: 162 rather than 126 in the example.
    l.midHeightYs = (H + l.middleWidth / 16 - l.middleHeight) / 2;
    l.leftWidthX = (l.midWidthX - l.leftMidWidth) / 2;
    l.leftWidthY = (H - l.leftMidHeight) / 2;
    l.midWidth = l.middleWidth * 0.82;
    l.midHeight = l.middleHeight * 0.82;
    return l;
}

QString KeRoomLayout::iconForTaskbar(int t)
{
    // 192 and up selects the 256 icon, 96 to 191 the 128 icon, and anything lower, including
    // negative, the 64 icon.
    if (t >= 192)
        return QStringLiteral(":/images/stu256.ico");
    if (t >= 96)
        return QStringLiteral(":/images/stu128.ico");
    return QStringLiteral(":/images/stu64.ico");
}

QList<QPair<QString, QVariant>> KeRoomLayout::contextValues() const
{
    return {
        { QStringLiteral("disibleOss"), true },
        { QStringLiteral("fullWidths"), fullWidths },
        { QStringLiteral("fullHeights"), fullHeights },
        { QStringLiteral("fullWidth"), fullWidth },
        { QStringLiteral("fullHeight"), fullHeight },
        { QStringLiteral("fullWidthX"), fullWidthX },
        { QStringLiteral("fullHeightY"), fullHeightY },
        { QStringLiteral("midWidth"), midWidth },
        { QStringLiteral("midHeight"), midHeight },
        { QStringLiteral("midWidthX"), midWidthX },
        { QStringLiteral("midHeightY"), midHeightY },
        { QStringLiteral("midHeightYs"), midHeightYs },
        { QStringLiteral("leftWidth"), leftWidth },
        { QStringLiteral("leftHeight"), leftHeight },
        { QStringLiteral("leftMidWidth"), leftMidWidth },
        { QStringLiteral("leftMidHeight"), leftMidHeight },
        { QStringLiteral("leftWidthX"), leftWidthX },
        { QStringLiteral("leftWidthY"), leftWidthY },
        { QStringLiteral("rightWidth"), rightWidth },
        { QStringLiteral("rightHeight"), rightHeight },
        { QStringLiteral("rightWidthX"), rightWidthX },
        { QStringLiteral("rightWidthY"), rightWidthY },
    };
}
