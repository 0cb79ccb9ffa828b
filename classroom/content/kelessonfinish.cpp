/*
 * Sends the lesson-end evaluation to the lesson service and reports whether it was accepted. The
 * evaluation's entries become form fields. The lesson id, the teacher's user id and the user type
 * are then added, along with the standard token, timestamp and version fields. The signed body
 * goes through the shared HTTP client, which blocks until there is an answer, and only a "result"
 * of "success" (in any letter case) counts as accepted.
 */
#include "kelessonfinish.h"

#include "keroomcontentlog.h"
#include "keroomhttpclient.h"
#include "keroomsigning.h"

#include <studentdata.h>

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace KeLessonFinish {

bool post(const QVariantMap &evaluation)
{
    KeRoom::KeHttpClient *http = KeRoom::KeHttpClient::instance();
    KeRoomFields fields;
    // Booleans are sent as 1 or 0, so a checked box signs and sends as "1", not as "true".
    for (auto it = evaluation.cbegin(); it != evaluation.cend(); ++it)
        fields.insert(
            it.key(), it.value().type() == QVariant::Bool ? QVariant(it.value().toBool() ? 1 : 0) : it.value());
    // These inserts come after the evaluation's entries and replace any entry that uses the same
    // key.
    fields.insert(QStringLiteral("lessonId"), StudentData::requestValues().lessonId);
    fields.insert(QStringLiteral("userId"), StudentData::instance().m_teacher.m_userId);
    fields.insert(QStringLiteral("type"), StudentData::requestValues().userType);
    KeRoomSigning::addStandard(fields);
    const QByteArray reply
        = http->httpPostForm(QStringLiteral("http://") + http->baseUrl() + QStringLiteral("/lesson/finishLesson?"),
            KeRoomSigning::formBody(fields));
    const QJsonObject answer = QJsonDocument::fromJson(reply).object();
    const bool ok = answer.value(QStringLiteral("result")).toString().toLower() == QLatin1String("success");
    // An empty or non-JSON reply also gets here, because it has no "result".
    if (!ok)
        qCDebug(lcRoomContent).noquote() << "KeLessonFinish::post" << QString::fromUtf8(reply);
    return ok;
}

} // namespace KeLessonFinish
