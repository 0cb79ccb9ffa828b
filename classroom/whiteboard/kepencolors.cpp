/*
 * Maps a tool bar index to its colour from a fixed table of hex names.
 */
#include "kepencolors.h"

QColor KePenColors::at(int index)
{
    static const char *const names[kCount]
        = { "#000000", "#ff0000", "#ffd800", "#00aeef", "#aaaaaa", "#363aee", "#84c000", "#ff00ff" };
    if (!contains(index))
        return QColor();
    return QColor(QLatin1String(names[index]));
}
