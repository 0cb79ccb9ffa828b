/*
 * Downloads a finished lesson's recordings and starts the player. getRepeatPlayer posts the signed
 * list request with a single-shot timer that aborts it, and getRecorderresult checks the list. It
 * then fetches the last entry's pen trail and the audio of each voiced entry into a folder under
 * the Kelo directory, reports progress through signals and launches the player through the
 * starter. Both downloads go through fetch, a checked GET on a network manager created on first
 * use, and reuse files already on disk. m_playInfo and m_playLessonId carry the requested lesson
 * from the first call to the second.
 */
#include "kelessonplayback.h"

#include <kejsonfield.h>

#include "keaccountstate.h"
#include "kecheckedget.h"
#include "keclientlog.h"
#include "kehttpclient.h"
#include "kelaunchargs.h"
#include "kelaunchfiles.h"
#include "keprocessvalues.h"
#include "kesigning.h"
#include <ketrailconverter.h>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {

QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A JSON value as decimal text, whether it came as a number or as text.
QString decimal(const QJsonValue &v)
{
    return KeJsonField::text(v);
}

// Names from the service become file and folder names: nothing that leaves the folder.
bool safeName(const QString &name)
{
    // The static pattern is compiled once; it allows 1 to 64 letters, digits, underscores and
    // hyphens, so "12" passes while "../12" or "a/b" fail.
    static const QRegularExpression ok(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return ok.match(name).hasMatch();
}

QString signedUtf8Query(const KeParams &params)
{
    const QString query = KeSigning::signSource(params);
    // The signature is the MD5 hex of the whole signed query, upper-cased and appended last, e.g.
    // "a=1&b=2" becomes "a=1&b=2&sign=" plus 32 upper-case hex digits.
    return query + QStringLiteral("&sign=") + KeSigning::md5Hex(query).toUpper();
}

} // namespace

KeLessonPlayback::KeLessonPlayback(KeHttpClient *http, QObject *parent)
    : QObject(parent)
    , m_http(http)
{ }

QString KeLessonPlayback::failedText()
{
    return QStringLiteral("回放文件下载失败，请稍后重试");
}

QNetworkAccessManager *KeLessonPlayback::network()
{
    // Parented to this object, so the manager is deleted with it and is created at most once.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

KeLessonPlayback::Fetch KeLessonPlayback::fetch(const QString &url, bool withToken, QByteArray *body, QString *why)
{
    // Cleared first, so a failed fetch never leaves an earlier download's bytes for the caller.
    body->clear();
    QNetworkRequest request { QUrl(url) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // Only the trail download passes withToken as true; the audio download sends no token header.
    if (withToken)
        request.setRawHeader("X-AUTH-TOKEN", keAccountState().token.toLatin1());
    // m_timeoutMs bounds the GET, and why is filled by KeCheckedGet::get when it returns false.
    return KeCheckedGet::get(network(), request, m_timeoutMs, body, why) ? Fetch::Ok : Fetch::Failed;
}

bool KeLessonPlayback::downloadTrail(const QString &dir, const QJsonObject &entry, QString *why)
{
    const QString number = decimal(entry.value(QStringLiteral("number")));
    const QString file = dir + QLatin1Char('/') + number + QStringLiteral(".encrypt");
    // An existing file is reused without a request, so playing the same lesson again downloads
    // nothing that is already there.
    if (QFileInfo::exists(file))
        return true;
    // decimal accepts the entry's id as a number or as text, so both 42 and "42" give trailId=42.
    KeParams params { { QStringLiteral("userId"), keAccountState().userId },
        { QStringLiteral("trailId"), decimal(entry.value(QStringLiteral("id"))) },
        { QStringLiteral("type"), QStringLiteral("STU") } };
    KeSigning::addCommonParams(params);
    QByteArray text;
    if (fetch(m_http->baseUrl() + QStringLiteral("/lesson/getStuTrail?") + signedUtf8Query(params), true, &text, why)
        != Fetch::Ok)
        return false;
    qDebug() << "KeLessonManagerAdapter::getStuTraila::data" << text.size();
    // An empty body counts as failure with its own reason, so no zero-length trail file is
    // written.
    if (text.isEmpty()) {
        *why = QStringLiteral("empty trail");
        return false;
    }
    // Converted in memory and written whole: a half file is never left behind.
    if (!KeLaunchFiles::writeFile(file, KeTrailConverter::encode(text))) {
        *why = QStringLiteral("cannot write ") + file;
        return false;
    }
    return true;
}

bool KeLessonPlayback::downloadVoice(const QString &dir, const QJsonObject &entry, QString *why)
{
    const QString file
        = dir + QLatin1Char('/') + decimal(entry.value(QStringLiteral("number"))) + QStringLiteral(".mp3");
    if (QFileInfo::exists(file))
        return true;
    KeParams params { { QStringLiteral("userId"), keAccountState().userId },
        { QStringLiteral("videoId"), decimal(entry.value(QStringLiteral("id"))) },
        { QStringLiteral("type"), QStringLiteral("STU") } };
    KeSigning::addCommonParams(params);
    QByteArray audio;
    // Unlike the trail request, this one goes out without the token header.
    if (fetch(m_http->baseUrl() + QStringLiteral("/lesson/getStuVideo?") + signedUtf8Query(params), false, &audio, why)
        != Fetch::Ok)
        return false;
    if (audio.isEmpty()) {
        *why = QStringLiteral("empty audio");
        return false;
    }
    if (!KeLaunchFiles::writeFile(file, audio)) {
        *why = QStringLiteral("cannot write ") + file;
        return false;
    }
    return true;
}

void KeLessonPlayback::getRepeatPlayer(const QJsonObject &lessonInfo)
{
    qDebug().noquote() << "KeLessonManagerAdapter::getRepeatPlayer" << compact(lessonInfo);
    m_playInfo = lessonInfo;
    // Goes through QVariant to a long long, so 12345 and "12345" both give "12345" and a missing
    // or non-numeric id gives "0".
    m_playLessonId = QString::number(lessonInfo.value(QStringLiteral("lessonId")).toVariant().toLongLong());
    KeParams params { { QStringLiteral("lessonId"), m_playLessonId },
        { QStringLiteral("userId"), keAccountState().userId }, { QStringLiteral("type"), QStringLiteral("STU") } };
    KeSigning::addCommonParams(params);
    // Signed with KeSigning::signedQuery, where the downloads use signedUtf8Query.
    QNetworkRequest request { QUrl(
        m_http->baseUrl() + QStringLiteral("/lesson/getStuTrailVideoList?") + KeSigning::signedQuery(params)) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = network()->post(request, QByteArray());
    // The timer is a child of the reply and dies with it; its abort ends the reply with an error,
    // which getRecorderresult reports as a failed download.
    auto *limit = new QTimer(reply);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit->start(m_timeoutMs);
    // The connection's context is this object, so the lambda is dropped if the playback object is
    // destroyed first.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { getRecorderresult(reply); });
}

void KeLessonPlayback::getRecorderresult(QNetworkReply *reply)
{
    // Scheduled first, so the reply is freed on every return path below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcClient).noquote() << "KeLessonManagerAdapter::getRecorderresult" << reply->errorString();
        emit sigMessageBoxInfo(failedText());
        return;
    }
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    const QJsonArray entries = answer.value(QStringLiteral("data")).toArray();
    // An empty list means no playback: sigRepeatPlayer is emitted before any folder is made.
    if (entries.isEmpty()) {
        emit sigRepeatPlayer();
        return;
    }
    QString start = answer.value(QStringLiteral("startTime")).toString();
    if (start.isEmpty())
        start = m_playInfo.value(QStringLiteral("startTime")).toString();
    // A start time shaped "yyyy-MM-dd HH:mm" becomes "yyyyMMddHH:mm", whose first six characters
    // give the "yyyyMM" folder.
    start.remove(QLatin1Char('-')).remove(QLatin1Char(' '));
    const QString month = start.left(6);
    // Every entry is checked before anything is written; one bad number or id refuses the whole
    // playback.
    for (const QJsonValue &e : entries) {
        if (!safeName(decimal(e.toObject().value(QStringLiteral("number"))))
            || !safeName(decimal(e.toObject().value(QStringLiteral("id"))))) {
            qCWarning(lcClient).noquote()
                << "KeLessonManagerAdapter::getRecorderresult refuses entry" << compact(e.toObject());
            emit sigMessageBoxInfo(failedText());
            return;
        }
    }
    if (!month.isEmpty() && !safeName(month)) {
        emit sigMessageBoxInfo(failedText());
        return;
    }
    const QString folder = month + QLatin1Char('/') + m_playLessonId;
    const QString dir = KeLaunchFiles::keloDir() + folder;
    QDir().mkpath(dir);

    // self turns null if this object is destroyed during a download, and each check after a
    // download returns without touching members.
    const QPointer<KeLessonPlayback> self(this);
    // Only the last entry's trail is fetched; its number also names the trail file passed to the
    // player.
    const QJsonObject last = entries.last().toObject();
    const QString number = decimal(last.value(QStringLiteral("number")));
    const QString trailFile = dir + QLatin1Char('/') + number + QStringLiteral(".encrypt");
    QString why;
    const bool trailOk = downloadTrail(dir, last, &why);
    if (!self)
        return;
    if (!trailOk) {
        // Nothing usable was kept; the UI says there is no playback.
        qCWarning(lcClient).noquote() << "KeLessonManagerAdapter: trail download failed" << why;
        emit sigRepeatPlayer();
        return;
    }
    if (QFileInfo(trailFile).size() < 1024) {
        // Too small to be a whole lesson: start the folder afresh, once.
        QDir folderDir(dir);
        // Every file in the folder is removed, audio included, so the later voice downloads fetch
        // everything again.
        for (const QString &f : folderDir.entryList(QDir::Files))
            folderDir.remove(f);
        const bool again = downloadTrail(dir, last, &why);
        if (!self)
            return;
        if (!again) {
            qCWarning(lcClient).noquote() << "KeLessonManagerAdapter: trail download failed" << why;
            emit sigRepeatPlayer();
            return;
        }
    }

    const int n = entries.size();
    // With one entry the range is 0 to 2 and its step reports 1, so the bar still moves; with
    // three entries the range is 0 to 3 and voiced entries report 0, 1 and 2.
    emit setDownValue(0, n == 1 ? n + 1 : n);
    for (int i = 0; i < n; ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        // hasVoice is read through QVariant, so 1 or "1" both count; entries without audio stay in
        // the range but report no step.
        if (entry.value(QStringLiteral("hasVoice")).toVariant().toInt() != 1)
            continue;
        const bool voiceOk = downloadVoice(dir, entry, &why);
        if (!self)
            return;
        if (!voiceOk) {
            qCWarning(lcClient).noquote() << "KeLessonManagerAdapter: voice download failed" << why;
            // downloadFinished comes before the message, so the progress view closes on failure
            // too.
            emit downloadFinished();
            emit sigMessageBoxInfo(failedText());
            return;
        }
        emit downloadChanged(n == 1 ? i + 1 : i);
    }
    emit downloadFinished();

    const KeAccountState &account = keAccountState();
    KeLaunchArgs::PlayerArgs args;
    args.lessonId = m_playLessonId;
    args.subject = m_playInfo.value(QStringLiteral("subject")).toString();
    args.name = m_playInfo.value(QStringLiteral("name")).toString();
    args.teacherName = m_playInfo.value(QStringLiteral("teacherName")).toString();
    // The folder is rebuilt from documentsDir plus "/Kelo/" and the same month/lesson folder used
    // for the downloads.
    args.trailFolder = KeLaunchFiles::documentsDir() + QStringLiteral("/Kelo/") + folder;
    args.trailFile = number + QStringLiteral(".encrypt");
    args.token = account.token;
    args.appVersion = KeProcessValues::appVersion();
    args.loginName = account.loginName;
    // An unset starter and a start that fails both end in the same failure message.
    if (!m_start || !m_start(QStringLiteral("rewindoOld.exe"), KeLaunchArgs::oldPlayerArguments(args)))
        emit sigMessageBoxInfo(failedText());
}
