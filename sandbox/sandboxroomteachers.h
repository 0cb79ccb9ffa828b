#pragma once

#include <kemediaconfig.h>

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class SandboxClassroomServer;
class SandboxMediaTeacher;

// The media teachers of the classroom rooms: for a room, one in way A's
// channel ("KeloThSd" + room) and one in way B's room ("ilive_" + room), each
// speaking a tone and showing a moving picture under the room's teacher id.
// Following a classroom server, a room gets its teachers when the first
// classroom enters it. They leave when this object goes.
class SandboxRoomTeachers : public QObject
{
    Q_OBJECT
public:
    // media: the relay the teachers join.
    explicit SandboxRoomTeachers(const KeMediaConfig &media, QObject *parent = nullptr);
    ~SandboxRoomTeachers() override;

    // Starts the room's teachers unless it has them; false when one could not join.
    bool teach(const QString &room, uint32_t uid);
    // Every room the server opens, under the room's teacher id (fallbackUid
    // when that is not a number).
    void follow(SandboxClassroomServer *server, uint32_t fallbackUid);
    bool teaches(const QString &room) const { return m_rooms.contains(room); }
    // The teacher in way A (wayB false) or way B of a room; nullptr when none.
    SandboxMediaTeacher *teacher(const QString &room, bool wayB) const;

private:
    KeMediaConfig m_media;
    QSet<QString> m_rooms;
    std::vector<std::pair<std::string, std::unique_ptr<SandboxMediaTeacher>>> m_teachers;
};
