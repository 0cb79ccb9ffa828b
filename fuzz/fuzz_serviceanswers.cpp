// The account and schedule answers of the lesson service: any bytes as the
// JSON answer of a sign-in, a version check, a location look-up, an
// evaluation, and as the lesson lists the schedule pages shape.
#include "fuzzquiet.h"

#include <keaccountmanager.h>
#include <kelessonschedule.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    keFuzzQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    KeAccountManager::locationFromAnswer(bytes);
    KeAccountManager::cleanDeviceDescription(QString::fromUtf8(bytes));
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    const QJsonObject answer = doc.object();
    KeAccountManager::isLoginSuccess(answer);
    KeAccountManager::loginFailureMessage(answer);
    QJsonObject updateData;
    KeAccountManager::versionFromAnswer(answer, 100, &updateData);
    QString id;
    KeAccountManager::evaluationFromData(answer.value(QLatin1String("data")).toObject(), &id);

    const QJsonArray items = doc.isArray() ? doc.array() : answer.value(QLatin1String("data")).toArray();
    const QJsonArray shaped = KeLessonSchedule::shapeDayItems(items, QStringLiteral("2026-12-13"));
    if (shaped.size() != items.size())
        abort();
    const QJsonArray dates = KeLessonSchedule::timetableDates(items);
    if (dates.size() > items.size())
        abort();
    return 0;
}
