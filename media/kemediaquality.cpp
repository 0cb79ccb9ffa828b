/*
 * Grades round-trip time and loss from 1 to 6, maps grades to the device test's 0..3 scale, and
 * scales peak dB linearly to 0..255.
 */
#include "kemediaquality.h"

#include <cmath>

namespace KeMediaQuality {

int grade(int rttMs, double lossPercent)
{
    if (rttMs < 0 || lossPercent >= 100.0)
        return 6;
    // Both limits must hold: 100 ms with 5% loss lands in grade 3.
    if (rttMs < 60 && lossPercent < 1.0)
        return 1;
    if (rttMs < 120 && lossPercent < 3.0)
        return 2;
    if (rttMs < 250 && lossPercent < 8.0)
        return 3;
    if (rttMs < 500 && lossPercent < 15.0)
        return 4;
    return 5;
}

int internetGrade(int quality)
{
    switch (quality) {
    case 1:
    case 2:
        return 3;
    case 3:
    case 4:
        return 2;
    case 5:
        return 1;
    default:
        return 0;
    }
}

int volumeFromDb(double db)
{
    // -60 dB and below is silence; 0 dB is full scale.
    if (!std::isfinite(db) || db <= -60.0)
        return 0;
    if (db >= 0.0)
        return 255;
    // -30 dB: 30/60*255+0.5 gives 128.
    return int((db + 60.0) / 60.0 * 255.0 + 0.5);
}

} // namespace KeMediaQuality
