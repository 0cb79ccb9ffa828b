/*
 * Fakes for the two media SDK interfaces. They record what the classroom asks of them as text and
 * answer on the test's terms. FakeRtcEngine logs calls and parameter strings, keeps the event
 * handler from initialize, and answers leaveChannel through that handler unless leaveMode is
 * Never. FakeLive routes login, logout, create and quit through one request path: it runs any
 * `during` hook, then answers at once, keeps the callbacks in `held` for the test to answer later,
 * or drops them. Device and capture calls succeed on the caller's thread, and fed frames are
 * copied into `frames`.
 */
#pragma once

// Stand-ins for the two media SDKs that record what the classroom asks of
// them and answer when the test says: at once (from another thread, as the
// real ones do), later, or never.

#include <ilivesdk.h>
#include <irtcengine.h>

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <thread>

class FakeRtcEngine final : public agora::rtc::IRtcEngine, public agora::media::IMediaEngine
{
public:
    enum class Leave { Answer, Never };
    Leave leaveMode = Leave::Answer;
    agora::rtc::IRtcEngineEventHandler *handler = nullptr;
    agora::media::IVideoFrameObserver *observer = nullptr;
    QStringList calls; // "join <channel> <uid> <key>", "leave", "enableVideo", ...
    QStringList parameters;
    // When set, release(bool) writes true through it before deleting the engine, so the test can
    // see the teardown after the object is gone.
    bool *released = nullptr;

    // Counts recorded calls by prefix. count("join") counts every join whatever its channel, and
    // count("enable") matches both enableVideo and enableAudio.
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &c : calls)
            n += c.startsWith(prefix);
        return n;
    }
    // The last parameter text that names this key.
    QString lastParameter(const QString &key) const
    {
        // Searches from the newest entry, so the latest setting of a key wins. The match is by
        // substring, and the result is an empty QString when no entry contains the key.
        for (int i = parameters.size() - 1; i >= 0; --i)
            if (parameters.at(i).contains(key))
                return parameters.at(i);
        return QString();
    }

    int initialize(const agora::rtc::RtcEngineContext &context) override
    {
        handler = context.eventHandler;
        return 0;
    }
    // The engine deletes itself here, so no member may be touched afterwards.
    void release(bool) override
    {
        if (released)
            *released = true;
        delete this;
    }
    int queryInterface(agora::rtc::INTERFACE_ID_TYPE iid, void **inter) override
    {
        *inter = iid == agora::rtc::AGORA_IID_MEDIA_ENGINE ? static_cast<agora::media::IMediaEngine *>(this) : nullptr;
        return *inter ? 0 : -1;
    }
    int enableVideo() override { return note("enableVideo"); }
    int disableVideo() override { return note("disableVideo"); }
    int enableAudio() override { return note("enableAudio"); }
    int disableAudio() override { return note("disableAudio"); }
    // These calls are accepted but not recorded, so count() never sees them.
    int startPreview() override { return 0; }
    int stopPreview() override { return 0; }
    int startEchoTest() override { return 0; }
    int stopEchoTest() override { return 0; }
    int enableLastmileTest() override { return 0; }
    int disableLastmileTest() override { return 0; }
    int joinChannel(const char *key, const char *channel, const char *, agora::rtc::uid_t uid) override
    {
        // Channel "299914", uid 8001 and key "k" record "join 299914 8001 k".
        return note(
            QStringLiteral("join %1 %2 %3").arg(QString::fromUtf8(channel)).arg(uid).arg(QString::fromUtf8(key)));
    }
    int leaveChannel() override
    {
        note("leave");
        // initialize must have run first so that handler is set. The handler is copied for the
        // lambda, and because the thread is joined, onLeaveChannel has finished before
        // leaveChannel returns.
        if (leaveMode == Leave::Answer) {
            auto *h = handler;
            std::thread([h] { h->onLeaveChannel(agora::rtc::RtcStats()); }).join();
        }
        return 0;
    }
    int setParameters(const char *text) override
    {
        parameters << QString::fromUtf8(text);
        return 0;
    }
    int registerVideoFrameObserver(agora::media::IVideoFrameObserver *o) override
    {
        observer = o;
        return 0;
    }

private:
    // Unlike release(bool), this overload neither deletes nor flags anything.
    void release() override { }
    int note(const QString &call)
    {
        calls << call;
        return 0;
    }
};

class FakeLive final : public ilive::iLive
{
public:
    // Now answers success inside the call. Hold stores the callbacks under their kind, replacing
    // any earlier held request of that kind. Never discards them.
    enum class Answer { Now, Hold, Never };
    struct Held
    {
        ilive::iliveSucCallback suc = nullptr;
        ilive::iliveErrCallback err = nullptr;
        void *data = nullptr;
        // Answers from another thread, as the SDK does.
        void answer(bool ok, int code = ilive::ERR_TIMEOUT) const
        {
            // The copy lets the thread capture a value rather than this, which may sit in `held`
            // and be overwritten.
            const Held h = *this;
            // Joining makes the callback complete before answer() returns, even though it runs on
            // another thread.
            std::thread([h, ok, code] { ok ? h.suc(h.data) : h.err(code, "fake", h.data); }).join();
        }
    };
    // How each kind ("login", "logout", "create", "quit") answers; Now by default.
    std::map<QString, Answer> mode;
    std::map<QString, Held> held;
    // Runs inside a request before it answers (the test's chance to act meanwhile).
    std::map<QString, std::function<void()>> during;
    QStringList calls;
    // Each list starts with one device. getSpeakerList and getMicList report each entry as both
    // the pair's id and its name.
    QStringList mics { QStringLiteral("mic-1") };
    QStringList speakers { QStringLiteral("speaker-1") };
    struct Frame
    {
        QString identifier;
        int width = 0, height = 0, rotate = 0, srcType = 0, format = 0;
        QByteArray data;
    };
    QList<Frame> frames;

    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &c : calls)
            n += c.startsWith(prefix);
        return n;
    }

    void login(const char *identifier, const char *sig, ilive::iliveSucCallback suc, ilive::iliveErrCallback err,
        void *data) override
    {
        calls << QStringLiteral("login %1 %2").arg(QString::fromUtf8(identifier), QString::fromUtf8(sig));
        request(QStringLiteral("login"), suc, err, data);
    }
    void logout(ilive::iliveSucCallback suc, ilive::iliveErrCallback err, void *data) override
    {
        calls << QStringLiteral("logout");
        request(QStringLiteral("logout"), suc, err, data);
    }
    void createRoom(
        const ilive::iLiveRoomOption &o, ilive::iliveSucCallback suc, ilive::iliveErrCallback err, void *data) override
    {
        calls << QStringLiteral("create %1 %2").arg(o.roomId).arg(QString::fromUtf8(o.controlRole.c_str()));
        request(QStringLiteral("create"), suc, err, data);
    }
    void quitRoom(ilive::iliveSucCallback suc, ilive::iliveErrCallback err, void *data) override
    {
        calls << QStringLiteral("quit");
        request(QStringLiteral("quit"), suc, err, data);
    }
    int getSpeakerList(ilive::Vector<ilive::Pair<ilive::String, ilive::String>> &list) override
    {
        list.clear();
        for (const QString &s : speakers)
            list.push_back({ ilive::String(s.toStdString()), ilive::String(s.toStdString()) });
        return 0;
    }
    int getMicList(ilive::Vector<ilive::Pair<ilive::String, ilive::String>> &list) override
    {
        list.clear();
        for (const QString &s : mics)
            list.push_back({ ilive::String(s.toStdString()), ilive::String(s.toStdString()) });
        return 0;
    }
    // Device and capture calls always call suc on the caller's thread, and their error callbacks
    // are ignored.
    void openSpeaker(const ilive::String &id, ilive::iliveSucCallback suc, ilive::iliveErrCallback, void *d) override
    {
        calls << QStringLiteral("openSpeaker ") + QString::fromUtf8(id.c_str());
        suc(d);
    }
    void openMic(const ilive::String &id, ilive::iliveSucCallback suc, ilive::iliveErrCallback, void *d) override
    {
        calls << QStringLiteral("openMic ") + QString::fromUtf8(id.c_str());
        suc(d);
    }
    void closeMic(ilive::iliveSucCallback suc, ilive::iliveErrCallback, void *d) override
    {
        calls << QStringLiteral("closeMic");
        suc(d);
    }
    void openExternalCapture(ilive::iliveSucCallback suc, ilive::iliveErrCallback, void *d) override
    {
        calls << QStringLiteral("openExternal");
        suc(d);
    }
    void closeExternalCapture(ilive::iliveSucCallback suc, ilive::iliveErrCallback, void *d) override
    {
        calls << QStringLiteral("closeExternal");
        suc(d);
    }
    int fillExternalCaptureFrame(const ilive::LiveVideoFrame &f) override
    {
        // The pixel bytes are copied, so recorded frames outlive the caller's buffer.
        frames.append({ QString::fromUtf8(f.identifier.c_str()), int(f.desc.width), int(f.desc.height),
            int(f.desc.rotate), int(f.desc.srcType), int(f.desc.colorFormat),
            QByteArray(reinterpret_cast<const char *>(f.data), int(f.dataSize)) });
        return 0;
    }

private:
    void request(const QString &kind, ilive::iliveSucCallback suc, ilive::iliveErrCallback err, void *data)
    {
        const Held h { suc, err, data };
        // The hook runs before any answer, whatever the mode. Checking count first keeps
        // operator[] from inserting entries for kinds that have no hook.
        if (during.count(kind) && during[kind])
            during[kind]();
        // mode[kind] is read only after count confirms the key, so the lookup never inserts a
        // default.
        const Answer a = mode.count(kind) ? mode[kind] : Answer::Now;
        if (a == Answer::Now)
            h.answer(true);
        else if (a == Answer::Hold)
            held[kind] = h;
    }
};
