// The synchronize batch reader against Qt's JSON parser: whatever the text,
// the reader must take exactly what a JSON document of it holds, or refuse
// it so that the general path takes over.
#include "fuzzquiet.h"

#include <kesyncbatchreader.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    keFuzzQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    KeSyncBatchReader reader;
    if (!reader.open(text))
        return 0;
    // Taken: the document must agree on every part the reader gives.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        abort();
    const QJsonObject object = doc.object();
    const QJsonObject content = object.value(QLatin1String("content")).toObject();
    if (reader.domain() != object.value(QLatin1String("domain")).toString()
        || reader.command() != object.value(QLatin1String("command")).toString()
        || reader.state() != content.value(QLatin1String("state")).toString()) {
        std::fprintf(stderr, "reader %s/%s/%s, document %s/%s/%s\n", qPrintable(reader.domain()),
            qPrintable(reader.command()), qPrintable(reader.state()),
            qPrintable(object.value(QLatin1String("domain")).toString()),
            qPrintable(object.value(QLatin1String("command")).toString()),
            qPrintable(content.value(QLatin1String("state")).toString()));
        abort();
    }
    const QJsonArray commands = content.value(QLatin1String("commands")).toArray();
    int i = 0;
    QString command;
    while (reader.next(&command)) {
        if (i >= commands.size() || command != commands.at(i).toString())
            abort();
        ++i;
    }
    if (i != commands.size())
        abort();
    return 0;
}
