#pragma once

#include <QString>

// The process-wide old-layout flag. Only the version lines of a recorded
// board change it: boards recorded by the old client were laid out for it.
class KeOldLayout
{
public:
    static bool isOld();
    static void setOld(bool old);
    // "version:2.3.2" sets the flag, "version:3.10.19" clears it, any other
    // line leaves it alone. True when the line was a version line it knew.
    static bool applyVersionLine(const QString &line);
};
