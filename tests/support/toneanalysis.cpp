/*
 * Converts raw 16-bit sample bytes in native byte order to doubles in -1..1 and measures them:
 * overall RMS, pitch from zero crossings over loud 100 ms windows, Goertzel power at one
 * frequency, and the number of loud 100 ms windows.
 */
#include "toneanalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<double> toDoubles(const QByteArray &samples)
{
    // An odd trailing byte is dropped: 5 bytes give 2 samples.
    std::vector<double> out(std::size_t(samples.size()) / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        int16_t s;
        std::memcpy(&s, samples.constData() + 2 * i, 2);
        // Dividing by 32768 maps -32768 to -1.0 and 32767 to just under 1.
        out[i] = s / 32768.0;
    }
    return out;
}

double rmsOf(const double *x, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += x[i] * x[i];
    // Empty input gives 0 instead of a division by zero.
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

} // namespace

double ToneAnalysis::rms(const QByteArray &samples)
{
    const std::vector<double> x = toDoubles(samples);
    return rmsOf(x.data(), x.size());
}

double ToneAnalysis::zeroCrossingHertz(const QByteArray &samples, int rate)
{
    const std::vector<double> x = toDoubles(samples);
    // Only the audible part counts: silence before and after crosses nothing
    // worth counting, and its noise would cross at random.
    const std::size_t window = std::size_t(rate) / 10;
    int crossings = 0;
    std::size_t counted = 0;
    for (std::size_t at = 0; at + window <= x.size(); at += window) {
        if (rmsOf(x.data() + at, window) < 0.02)
            continue;
        for (std::size_t i = at + 1; i < at + window; ++i)
            crossings += (x[i - 1] < 0) != (x[i] < 0);
        counted += window;
    }
    // Two crossings per cycle: 880 crossings over 1 s of loud windows give 440 Hz.
    return counted ? crossings / 2.0 / (double(counted) / rate) : 0.0;
}

double ToneAnalysis::powerAt(const QByteArray &samples, int rate, double hertz)
{
    const std::vector<double> x = toDoubles(samples);
    if (x.empty())
        return 0.0;
    const double w = 2 * M_PI * hertz / rate, coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        // Goertzel recurrence s0 = x + 2cos(w)·s1 − s2; the power below comes from the last two
        // states.
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // A full-scale sine of n samples gives (n / 2)^2.
    const double n = double(x.size());
    // Capped at 1 so that rounding cannot report more than full scale.
    return std::min(1.0, power / (n * n / 4));
}

double ToneAnalysis::audibleSeconds(const QByteArray &samples, int rate, double threshold)
{
    const std::vector<double> x = toDoubles(samples);
    const std::size_t window = std::size_t(rate) / 10;
    int audible = 0;
    for (std::size_t at = 0; at + window <= x.size(); at += window)
        audible += rmsOf(x.data() + at, window) >= threshold;
    // Each loud window counts 0.1 s: 15 loud windows give 1.5.
    return audible / 10.0;
}
