#pragma once

#include "keroomsigning.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QHttpMultiPart;
class QNetworkReply;
class QUrl;

namespace KeRoom {

// The classroom's HTTP client: the service addresses of the run
// configuration "Dezed.dll" beside the program, and the blocking requests of
// the classroom's request builders. Every request waits in a local event loop
// (the UI keeps running) under a time limit of its own, so a request started
// from inside another's wait neither cuts nor stretches the outer one.
// (The student client has a class of the same name; this one lives in the
// KeRoom namespace so that both can be linked into one test.)
class KeHttpClient : public QObject
{
    Q_OBJECT
public:
    static KeHttpClient *instance();

    // "host[:port]/path" without a scheme: 0 the "Study" group (lesson-plan
    // service), 1 the "V2.4" group (API). Read once per process; a missing
    // file ends the program with code 1 after a message box.
    static QString getRunUrl(int urlType);
    // A service outside the API by its key in the group "Hosts" of the run
    // configuration ("homework", ...): host[:port], no scheme; builtIn when
    // the file names none. Read once per key and process.
    static QString serviceHost(const QString &key, const QString &builtIn);
    // The folder that holds "Dezed.dll" (the program's folder unless a test
    // names another); naming one forgets the addresses read so far.
    static void setConfigFolder(const QString &folder);
    // How a missing run configuration ends the program (std::exit unless replaced).
    static void setExitHandler(std::function<void(int)> handler);

    QString baseUrl() const { return m_baseUrl; }

    // Multipart/form-data POST, one part per field in key order. The reply
    // body; empty on an error or after the time limit, which also raises
    // onRequstTimerOut().
    QByteArray httpPostMultipart(const QString &url, const KeRoomFields &fields);
    // A picture as the one part "image" of a multipart POST to url (whose
    // query carries the signed fields). The reply body; empty on an error, a
    // file that cannot be read, or after the time limit.
    QByteArray httpPostPicture(const QString &url, const QString &filePath);
    // Form-encoded POST of a ready body; empty on an error or time-out.
    QByteArray httpPostForm(const QString &url, const QByteArray &body);
    // GET of a download (TLS peer not verified); gives up after idleMs
    // without a received byte or totalMs in all. What arrived until then,
    // also on an error.
    QByteArray httpGetDownload(const QString &url);

    // Time limits in milliseconds; tests shorten them.
    void setTimeouts(int requestMs, int downloadIdleMs, int downloadTotalMs);
    // The largest answer taken: of a service call (JSON) and of a download
    // (a recorded board); a download is cut there, a call fails.
    void setReplyLimits(qint64 answerBytes, qint64 downloadBytes);
    int requestTimeout() const { return m_requestMs; }

    explicit KeHttpClient(const QString &baseUrl, QObject *parent = nullptr);

signals:
    void onRequstTimerOut();

private:
    enum class Wait { Finished, TimedOut, TooLarge };
    Wait waitFor(QNetworkReply *reply, int limitMs, int idleMs, qint64 maxBytes);
    // POSTs a multipart body (which the reply takes) and waits for the answer.
    QByteArray postBody(const QUrl &url, QHttpMultiPart *body);

    QString m_baseUrl;
    int m_requestMs = 15000;
    int m_downloadIdleMs = 15000;
    int m_downloadTotalMs = 300000;
    qint64 m_answerBytes = 16 * 1024 * 1024;
    qint64 m_downloadBytes = 256 * 1024 * 1024;
};

} // namespace KeRoom
