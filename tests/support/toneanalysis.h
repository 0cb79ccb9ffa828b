#pragma once

#include <QByteArray>

// Figures of a mono signed 16-bit recording, for checking what reached a
// sound server's sink: how loud, at which pitch, and for how long.
namespace ToneAnalysis {

// Root mean square, 0..1 of full scale.
double rms(const QByteArray &samples);
// The pitch of the loudest part by zero crossings, in hertz (0 for silence).
double zeroCrossingHertz(const QByteArray &samples, int rate);
// Relative power at one frequency (Goertzel), 0..1 of what a full-scale sine
// there would give.
double powerAt(const QByteArray &samples, int rate, double hertz);
// Seconds, in windows of 100 ms, whose RMS is above threshold.
double audibleSeconds(const QByteArray &samples, int rate, double threshold = 0.02);

} // namespace ToneAnalysis
