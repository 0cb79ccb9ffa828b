// The frame cutter and the addressing tail on arbitrary text.
#include "fuzzquiet.h"

#include <QJsonDocument>
#include <keroomframe.h>

#include <cstdint>
#include <cstdlib>

// The second '#' is searched for only after the first; "7#12#{}" gives first 1 and second 4, so
// the body must be "{}".
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    keFuzzQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const KeRoomFrame f = KeRoomFrame::cut(text);
    const int first = text.indexOf(QLatin1Char('#'));
    const int second = first < 0 ? -1 : text.indexOf(QLatin1Char('#'), first + 1);
    if (second >= 0 && f.body != text.mid(second + 1))
        abort();
    // With fewer than two '#' signs the cutter must leave the body empty.
    if (second < 0 && !f.body.isEmpty())
        abort();

    // The tail keeps a valid object valid, whatever the ids hold.
    const QString addressed = KeRoomFrame::addressed(f.body, f.senderId, f.seq, { f.seq, f.senderId, f.body });
    // Only a body that Qt reads as a JSON object and whose trimmed text ends in '}' is held to the
    // rule; an enterRoom body may come back as something other than an object.
    if (QJsonDocument::fromJson(f.body.toUtf8()).isObject() && f.body.trimmed().endsWith(QLatin1Char('}'))) {
        if (!QJsonDocument::fromJson(addressed.toUtf8()).isObject()
            && !f.body.contains(QLatin1String("\"command\":\"enterRoom\"")))
            abort();
    }
    return 0;
}
