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

// An address QUrl cannot read (a stage longer than a host name's label may
// be) reaches no host at all; one it can read reaches only the service.
void checkHost(const QUrl &url, const QString &host)
{
    if (url.isValid() && (url.host().compare(host, Qt::CaseInsensitive) != 0 || url.port() != -1))
        abort();
}

void readArgument(const QString &argument)
{
    const KeSkyClassEntry entry = KeSkyClassEntry::fromArguments({ argument });
    if (entry.isValid()) {
        if (!KeWebAddress::isStageName(entry.envType) || entry.roomId.isEmpty())
            abort();
        const QString stage = entry.envType == QLatin1String("api") ? QString() : entry.envType;
        checkHost(QUrl(KeSkyClassEntry::enterUrl(QStringLiteral("live.example.org"), QString(), entry.envType)),
            stage.isEmpty() ? QStringLiteral("live.example.org") : stage + "-live.example.org");
    }

    const KePlayerArgs player = KePlayerArgs::parse(QStringLiteral("rewindo"), { argument });
    if (player.form == KePlayerArgs::LiveRoom
        && (!KeWebAddress::isStageName(player.envType) || player.lessonId.isEmpty()))
        abort();

    const KePreviewStartup::LaunchParameters preview = KePreviewStartup::fromArguments({ argument });
    const QString api = KePreviewStartup::apiUrl(preview.envType, QStringLiteral("live.example.org"));
    if (!api.isEmpty()) {
        const QString stage = preview.envType.trimmed();
        checkHost(QUrl(api), stage.isEmpty() ? QStringLiteral("live.example.org") : stage + "-live.example.org");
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
