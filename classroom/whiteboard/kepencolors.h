#pragma once

#include <QColor>

// The eight pen colours of the tool bar, by index; both boards offer the
// same table.
class KePenColors
{
public:
    static constexpr int kCount = 8;
    static bool contains(int index) { return index >= 0 && index < kCount; }
    // The colour at index; an invalid colour outside the table.
    static QColor at(int index);
};
