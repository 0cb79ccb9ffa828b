/*
 * Answers the UI's questions about the lesson by reading StudentData and TemporaryParameter on
 * every call, so the results follow whatever those records hold at that moment. The seat id "0" is
 * read differently from one lookup to the next. For names and pictures it means the own student,
 * for the info object's name and for the user type it means the teacher, and for camera,
 * microphone and brush permissions it is replaced by the own student's id. Most answers are the
 * strings "1" and "0" that the views expect.
 */
#include "curriculumdata.h"

#include "temporaryparameter.h"

#include <studentdata.h>

#include <QFileInfo>

namespace {

// This is the UI's seat id. It is compared against incoming ids below and is listed first by
// listAllUserId.
const QLatin1String kSeat("0");

} // namespace

CurriculumData::CurriculumData(QObject *parent)
    : CurriculumData(&StudentData::instance(), &TemporaryParameter::instance(), parent)
{ }

CurriculumData::CurriculumData(StudentData *data, TemporaryParameter *room, QObject *parent)
    : QObject(parent)
    , m_data(data)
    , m_room(room)
{ }

QString CurriculumData::curriculumName() const
{
    return m_data->m_curriculumTitle;
}

QString CurriculumData::startToEndTime() const
{
    return m_data->m_timeRange;
}

int CurriculumData::beginClassTimeData() const
{
    return m_room->m_lessonClock;
}

// The UI owns the lesson clock; writing it tells nobody.
void CurriculumData::setBeginClassTimeData(int value)
{
    m_room->m_lessonClock = value;
}

QString CurriculumData::studentName() const
{
    QString name;
    // The loop does not stop, so the last student typed "A" wins; with none, the name is empty.
    for (const Student &s : qAsConst(m_data->m_studentList)) {
        if (s.m_type == QLatin1String("A"))
            name = s.m_realName;
    }
    return name;
}

QString CurriculumData::listedName(const QString &userId) const
{
    if (userId.isEmpty())
        return QString();
    // The first match wins, so a later duplicate id in the list is never reached.
    for (const Student &s : qAsConst(m_data->m_studentList)) {
        if (s.m_userId == userId)
            return s.m_realName;
    }
    return QString();
}

QString CurriculumData::flipStudentName() const
{
    return listedName(m_room->m_pageControlUserId);
}

QString CurriculumData::applyExitStudentName() const
{
    return listedName(m_room->m_exitRequestId);
}

QString CurriculumData::enterRoomRequestName() const
{
    return listedName(m_room->m_enterRoomRequest);
}

int CurriculumData::courseTimeTotalLength() const
{
    return m_data->m_lessonMinutes;
}

QString CurriculumData::curriculumId() const
{
    return m_data->m_lessonId;
}

QStringList CurriculumData::listAllUserId() const
{
    // For students "11" and "12" this gives ["0","11","12"], with duplicates kept.
    QStringList ids { kSeat };
    for (const Student &s : qAsConst(m_data->m_studentList))
        ids << s.m_userId;
    return ids;
}

void CurriculumData::getListAllUserId()
{
    emit sigListAllUserId(listAllUserId());
}

// An empty id never names anyone, even before the launch record named a
// teacher (whose id is empty then).
QString CurriculumData::getUserName(QString userId) const
{
    if (userId.isEmpty())
        return QString();
    // The teacher's id is tried before the seat, so if the teacher's id were "0" the teacher's
    // name would come back.
    if (userId == m_data->m_teacher.m_userId)
        return m_data->m_teacher.m_realName;
    if (userId == kSeat)
        return m_data->m_selfStudent.m_realName;
    return listedName(userId);
}

QString CurriculumData::getUserUrl(QString userId) const
{
    if (userId.isEmpty())
        return QString();
    if (userId == m_data->m_teacher.m_userId)
        return m_data->m_teacher.m_headPicture;
    if (userId == kSeat)
        return m_data->m_selfStudent.m_headPicture;
    for (const Student &s : qAsConst(m_data->m_studentList)) {
        if (s.m_userId == userId)
            return s.m_headPicture;
    }
    return QString();
}

QString CurriculumData::justUserOnline(QString userId) const
{
    // The seat always counts as online; any other id counts only if it is in the online set.
    if (userId == kSeat)
        return QStringLiteral("1");
    return m_data->m_onlineUserIds.contains(userId) ? QStringLiteral("1") : QStringLiteral("0");
}

QString CurriculumData::getIsVideo() const
{
    return m_room->m_videoType;
}

QString CurriculumData::isTeacher(QString userId) const
{
    // Only the seat counts as teacher, so the real teacher's id gets "0" here, unlike getUserType,
    // which answers "TEA" for it.
    return userId == kSeat ? QStringLiteral("1") : QStringLiteral("0");
}

QString CurriculumData::getUserBrushPermissions() const
{
    return m_room->m_userBrushPermissions;
}

QString CurriculumData::mediaId(const QString &userId) const
{
    return userId == kSeat ? m_data->m_selfStudent.m_userId : userId;
}

QString CurriculumData::getUserIdBrushPermissions(QString userId) const
{
    // value() never inserts: asking about someone does not grant or record anything.
    const QString id = mediaId(userId);
    // Only the exact value "1" grants permission; a missing or any other value gives "0".
    return m_room->m_brushPermissions.value(id) == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
}

QString CurriculumData::getUserType(QString userId) const
{
    if (userId.isEmpty())
        return QString();
    if (userId == kSeat || userId == m_data->m_teacher.m_userId)
        return QStringLiteral("TEA");
    // The own student is checked before the list, so its type wins over a listed entry with the
    // same id.
    if (userId == m_data->m_selfStudent.m_userId)
        return m_data->m_selfStudent.m_type;
    for (const Student &s : qAsConst(m_data->m_studentList)) {
        if (s.m_userId == userId)
            return s.m_type;
    }
    return QString();
}

bool CurriculumData::justTeacherOnline() const
{
    const QString id = m_data->m_teacher.m_userId;
    // An empty teacher id never counts as online, even if the online set holds an empty string.
    return !id.isEmpty() && m_data->m_onlineUserIds.contains(id);
}

bool CurriculumData::justAStundentOnline() const
{
    bool online = false;
    for (const Student &s : qAsConst(m_data->m_studentList)) {
        // As in studentName, the last type-"A" student decides, so an earlier online one is
        // overwritten by a later offline one.
        if (s.m_type == QLatin1String("A"))
            online = m_data->m_onlineUserIds.contains(s.m_userId);
    }
    return online;
}

QString CurriculumData::getStartClassTimelen() const
{
    return m_room->m_startClassTimeData;
}

bool CurriculumData::justIsStartClass() const
{
    return m_room->m_enterRoomStatus;
}

bool CurriculumData::isUserPagePermissions() const
{
    return m_room->m_userPagePermissions == QLatin1String("1");
}

QString CurriculumData::getUserCamcera(QString userId) const
{
    const auto it = m_data->m_cameraMicrophone.constFind(mediaId(userId));
    // A user with no entry defaults to "1"; the pair's first value is the camera and its second is
    // the microphone.
    return it == m_data->m_cameraMicrophone.constEnd() ? QStringLiteral("1") : it->first;
}

QString CurriculumData::getUserPhone(QString userId) const
{
    const auto it = m_data->m_cameraMicrophone.constFind(mediaId(userId));
    return it == m_data->m_cameraMicrophone.constEnd() ? QStringLiteral("1") : it->second;
}

QString CurriculumData::getUserChanncel() const
{
    return m_room->m_supplier;
}

QStringList CurriculumData::getAllIpList() const
{
    // Without the settings file the list holds one empty string rather than nothing.
    if (!QFileInfo::exists(StudentData::settingsPath()))
        return { QString() };
    return StudentData::lostItemKeys();
}

QJsonObject CurriculumData::getUserInfo(QString userId) const
{
    QString name;
    QString head;
    // Here the seat's name is the teacher's. Because imagePath below goes through getUserUrl, it
    // is the own student's picture, while headPicture is the teacher's.
    if (userId == kSeat) {
        name = m_data->m_teacher.m_realName;
        head = m_data->m_teacher.m_headPicture;
    } else {
        const Student *found = nullptr;
        for (const Student &s : qAsConst(m_data->m_studentList)) {
            if (!userId.isEmpty() && s.m_userId == userId) {
                found = &s;
                break;
            }
        }
        // An id not in the student list, including the teacher's own id, yields an empty object.
        if (!found)
            return QJsonObject();
        name = found->m_realName;
        head = found->m_headPicture;
    }
    // Built in the order the views read the members.
    QJsonObject info;
    info.insert(QStringLiteral("userName"), name);
    info.insert(QStringLiteral("userOnline"), justUserOnline(userId));
    info.insert(QStringLiteral("userAuth"), getUserIdBrushPermissions(userId));
    info.insert(QStringLiteral("isVideo"), m_room->m_videoType);
    info.insert(QStringLiteral("userAudio"), getUserPhone(userId));
    info.insert(QStringLiteral("userVideo"), getUserCamcera(userId));
    info.insert(QStringLiteral("imagePath"), getUserUrl(userId));
    info.insert(QStringLiteral("isteacher"), isTeacher(userId));
    info.insert(QStringLiteral("supplier"), m_room->m_supplier);
    info.insert(QStringLiteral("headPicture"), head);
    return info;
}

QString CurriculumData::getLessonType() const
{
    return m_data->m_lessonType;
}
