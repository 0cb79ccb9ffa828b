/*
 * Keeps the media teachers of each room. teach starts two SandboxMediaTeacher instances, one on
 * each channel name from wayA and wayB, and keeps them for this object's lifetime. follow makes
 * every roomOpened signal of a classroom server call teach. A room is recorded before its teachers
 * start, so a failed join is not retried by a later teach for that room. teacher finds one by
 * channel name.
 */
#include "sandboxroomteachers.h"

#include "sandboxclassroomserver.h"
#include "sandboxlog.h"
#include "sandboxmediateacher.h"

#include <QDebug>

namespace {

std::string wayA(const QString &room)
{
    return "KeloThSd" + room.toStdString();
}

std::string wayB(const QString &room)
{
    return "ilive_" + room.toStdString();
}

} // namespace

SandboxRoomTeachers::SandboxRoomTeachers(const KeMediaConfig &media, QObject *parent)
    : QObject(parent)
    , m_media(media)
{ }

SandboxRoomTeachers::~SandboxRoomTeachers() = default;

bool SandboxRoomTeachers::teach(const QString &room, uint32_t uid)
{
    // An empty or already taught room returns true and does nothing, so repeated roomOpened
    // signals are harmless.
    if (room.isEmpty() || m_rooms.contains(room))
        return true;
    m_rooms.insert(room);
    bool ok = true;
    for (const std::string &channel : { wayA(room), wayB(room) }) {
        auto teacher = std::make_unique<SandboxMediaTeacher>(m_media, channel, uid);
        if (!teacher->start()) {
            qCWarning(lcSandbox) << "SandboxRoomTeachers: the media teacher cannot join" << channel.c_str();
            ok = false;
        }
        // Kept even when start failed, so teacher() still returns it, and its joined() stays
        // false.
        m_teachers.emplace_back(channel, std::move(teacher));
    }
    return ok;
}

void SandboxRoomTeachers::follow(SandboxClassroomServer *server, uint32_t fallbackUid)
{
    connect(server, &SandboxClassroomServer::roomOpened, this,
        [this, fallbackUid](const QString &room, const QString &teacherId) {
            bool ok = false;
            // A non-numeric or zero teacherId uses fallbackUid: "abc" and "0" fall back, while
            // "506" gives 506.
            const uint uid = teacherId.toUInt(&ok);
            teach(room, ok && uid > 0 ? uint32_t(uid) : fallbackUid);
        });
}

SandboxMediaTeacher *SandboxRoomTeachers::teacher(const QString &room, bool b) const
{
    const std::string channel = b ? wayB(room) : wayA(room);
    // Linear search; nullptr when the room was never taught.
    for (const auto &t : m_teachers) {
        if (t.first == channel)
            return t.second.get();
    }
    return nullptr;
}
