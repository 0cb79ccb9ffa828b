// The synchronize batch readers against Qt's JSON parser: whatever the text,
// the reader of received text and the reader of the UTF-8 bytes must each
// take exactly what a JSON document of the decoded text holds, or refuse it so that the
// general path takes over; when both take it they read the same.
#include "fuzzquiet.h"

#include <kesyncbatchreader.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Reading
{
    bool taken = false;
    QString domain, command, state;
    QStringList commands;
};

// What a reader takes of the text, checked against the document of `json`.
template<typename Reader, typename Text> Reading readAndCheck(const Text &text, const QByteArray &json)
{
    Reading out;
    Reader reader;
    if (!reader.open(text))
        return out;
    out.taken = true;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        std::fprintf(stderr, "taken, but the document says: %s\n", qPrintable(error.errorString()));
        abort();
    }
    const QJsonObject object = doc.object();
    const QJsonObject content = object.value(QLatin1String("content")).toObject();
    out.domain = reader.domain();
    out.command = reader.command();
    out.state = reader.state();
    if (out.domain != object.value(QLatin1String("domain")).toString()
        || out.command != object.value(QLatin1String("command")).toString()
        || out.state != content.value(QLatin1String("state")).toString()) {
        std::fprintf(stderr, "reader %s/%s/%s, document %s/%s/%s\n", qPrintable(out.domain), qPrintable(out.command),
            qPrintable(out.state), qPrintable(object.value(QLatin1String("domain")).toString()),
            qPrintable(object.value(QLatin1String("command")).toString()),
            qPrintable(content.value(QLatin1String("state")).toString()));
        abort();
    }
    const QJsonArray commands = content.value(QLatin1String("commands")).toArray();
    QString command;
    while (reader.next(&command)) {
        if (out.commands.size() >= commands.size() || command != commands.at(out.commands.size()).toString())
            abort();
        out.commands << command;
    }
    if (out.commands.size() != commands.size())
        abort();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    keFuzzQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString text = QString::fromUtf8(bytes);
    const Reading fromText = readAndCheck<KeSyncBatchReader>(text, text.toUtf8());
    // The bytes' general path reads QString::fromUtf8 of them, so both
    // readers answer to the same document.
    const Reading fromBytes = readAndCheck<KeUtf8SyncBatchReader>(bytes, text.toUtf8());
    if (fromText.taken && fromBytes.taken
        && (fromText.domain != fromBytes.domain || fromText.command != fromBytes.command
            || fromText.state != fromBytes.state || fromText.commands != fromBytes.commands))
        abort();
    return 0;
}
