#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// The classroom window's geometry, computed once from the screen size and
// published to the UI as context values. Integer steps truncate toward zero.
class KeRoomLayout
{
public:
    static KeRoomLayout compute(int screenWidth, int screenHeight, bool oldLayout);

    // The window icon for a task bar of the given height (screen height minus
    // available height).
    static QString iconForTaskbar(int taskbarHeight);

    // The layout values under their context names, in publishing order
    // ("disibleOss" first, "midWidth"/"midHeight" as reals). The two flags
    // and the offset-image object are published by the caller after these.
    QList<QPair<QString, QVariant>> contextValues() const;

    int fullWidths = 0, fullHeights = 0;
    int fullWidth = 0, fullHeight = 0, fullWidthX = 0, fullHeightY = 0;
    int middleWidth = 0, middleHeight = 0; // before the 0.82 scale
    double midWidth = 0, midHeight = 0;
    int midWidthX = 0, midHeightY = 0, midHeightYs = 0;
    int leftWidth = 0, leftHeight = 0, leftMidWidth = 0, leftMidHeight = 0, leftWidthX = 0, leftWidthY = 0;
    int rightWidth = 0, rightHeight = 0, rightWidthX = 0, rightWidthY = 0;
};
