#pragma once

#include <QString>

// What the student is told when the engine reports that a speaker or a
// microphone cannot be used; other errors are not theirs to act on.
namespace KeMediaProblem {

// Empty for errors the student is not told about.
QString studentText(int engineError);

} // namespace KeMediaProblem
