// The one "appurl://?..." argument the client hands to the live classroom,
// the live-room player and the courseware preview: any bytes, as they are and
// behind the scheme. Whatever is accepted, the stage it names can only go in
// front of the service's own host.
#include "fuzzquiet.h"

#include <keplayerargs.h>
#include <kepreviewstartup.h>
#include <keskyclassentry.h>
#include <kewebaddress.h>

#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

namespace {

void readArgument(const QString &argument)
{
    const KeSkyClassEntry entry = KeSkyClassEntry::fromArguments({ argument });
    if (entry.isValid()) {
        if (!KeWebAddress::isStageName(entry.envType) || entry.roomId.isEmpty())
            abort();
        const QUrl enter(KeSkyClassEntry::enterUrl(QStringLiteral("live.example.org"), QString(), entry.envType));
        if (!enter.host().endsWith(QLatin1String("live.example.org")) || enter.port() != -1)
            abort();
    }

    const KePlayerArgs player = KePlayerArgs::parse(QStringLiteral("rewindo"), { argument });
    if (player.form == KePlayerArgs::LiveRoom
        && (!KeWebAddress::isStageName(player.envType) || player.lessonId.isEmpty()))
        abort();

    const KePreviewStartup::LaunchParameters preview = KePreviewStartup::fromArguments({ argument });
    const QString api = KePreviewStartup::apiUrl(preview.envType, QStringLiteral("live.example.org"));
    if (!api.isEmpty()) {
        const QUrl url(api);
        const QString stage = preview.envType.trimmed();
        const QString host = stage.isEmpty() ? QStringLiteral("live.example.org") : stage + "-live.example.org";
        if (url.host().compare(host, Qt::CaseInsensitive) != 0 || url.port() != -1
            || url.path() != QLatin1String("/v1.0.0/openapi"))
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    keFuzzQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    readArgument(text);
    if (!text.startsWith(QLatin1String("appurl://?"), Qt::CaseInsensitive))
        readArgument(QStringLiteral("appurl://?") + text);
    return 0;
}
