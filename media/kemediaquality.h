#pragma once

// Grades from measured figures, shared by the last-mile probe and the
// per-user audio quality.
namespace KeMediaQuality {

// rttMs < 0: no answer at all. lossPercent 0..100. Returns 1 (excellent) .. 6 (down).
int grade(int rttMs, double lossPercent);

// The device test's internet grade for a last-mile quality:
// 1, 2 -> 3; 3, 4 -> 2; 5 -> 1; 0, 6 and anything else -> 0.
int internetGrade(int quality);

// A peak level in dB (-inf..0) as a volume 0..255.
int volumeFromDb(double db);

} // namespace KeMediaQuality
