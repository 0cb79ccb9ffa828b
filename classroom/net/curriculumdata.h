#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

class StudentData;
class TemporaryParameter;

// The UI's read-only window on the roster, who is in the room, everyone's
// camera and microphone and the permissions. Holds nothing: every answer is
// looked up at the moment of the call in the launch record and the room
// state, so any number of instances agree. The UI's "0" stands for the
// teacher seat; each lookup says how it reads it.
class CurriculumData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString curriculumName READ curriculumName CONSTANT)
    Q_PROPERTY(QString startToEndTime READ startToEndTime CONSTANT)
    Q_PROPERTY(
        int beginClassTimeData READ beginClassTimeData WRITE setBeginClassTimeData NOTIFY beginClassTimeDataChanged)
    Q_PROPERTY(QString studentName READ studentName CONSTANT)
    Q_PROPERTY(QString flipStudentName READ flipStudentName CONSTANT)
    Q_PROPERTY(QString exitStudentName READ exitStudentName CONSTANT)
    Q_PROPERTY(QString applyExitStudentName READ applyExitStudentName CONSTANT)
    Q_PROPERTY(QString enterRoomRequestName READ enterRoomRequestName CONSTANT)
    Q_PROPERTY(QString droppedRoomName READ droppedRoomName CONSTANT)
    Q_PROPERTY(QString cameraStatusName READ cameraStatusName CONSTANT)
    Q_PROPERTY(int courseTimeTotalLength READ courseTimeTotalLength CONSTANT)
    Q_PROPERTY(QString curriculumId READ curriculumId CONSTANT)
    Q_PROPERTY(QStringList listAllUserId READ listAllUserId CONSTANT)

public:
    // The process-wide records.
    explicit CurriculumData(QObject *parent = nullptr);
    // Other records (tests).
    CurriculumData(StudentData *data, TemporaryParameter *room, QObject *parent = nullptr);

    QString curriculumName() const;
    QString startToEndTime() const;
    int beginClassTimeData() const;
    void setBeginClassTimeData(int value);
    QString studentName() const;
    QString flipStudentName() const;
    QString exitStudentName() const { return QString(); }
    QString applyExitStudentName() const;
    QString enterRoomRequestName() const;
    QString droppedRoomName() const { return QString(); }
    QString cameraStatusName() const { return QString(); }
    int courseTimeTotalLength() const;
    QString curriculumId() const;
    QStringList listAllUserId() const;

    Q_INVOKABLE QString getUserName(QString userId) const;
    Q_INVOKABLE void getListAllUserId();
    Q_INVOKABLE QString getUserUrl(QString userId) const;
    Q_INVOKABLE QString justUserOnline(QString userId) const;
    Q_INVOKABLE QString getIsVideo() const;
    Q_INVOKABLE QString isTeacher(QString userId) const;
    Q_INVOKABLE QString getUserBrushPermissions() const;
    Q_INVOKABLE QString getUserIdBrushPermissions(QString userId) const;
    Q_INVOKABLE QString getUserType(QString userId) const;
    Q_INVOKABLE QString getCurrentUserType() const { return QStringLiteral("TEA"); }
    Q_INVOKABLE bool justTeacherOnline() const;
    Q_INVOKABLE bool justAStundentOnline() const;
    Q_INVOKABLE QString getStartClassTimelen() const;
    Q_INVOKABLE bool justIsStartClass() const;
    Q_INVOKABLE bool isUserPagePermissions() const;
    Q_INVOKABLE QString getUserCamcera(QString userId) const;
    Q_INVOKABLE QString getUserPhone(QString userId) const;
    Q_INVOKABLE QString getUserChanncel() const;
    Q_INVOKABLE QStringList getAllIpList() const;
    Q_INVOKABLE QJsonObject getUserInfo(QString userId) const;
    Q_INVOKABLE QString getLessonType() const;

signals:
    void beginClassTimeDataChanged();
    void sigListAllUserId(QStringList list);

private:
    // The display name of the first listed student with this id; "" for an
    // empty id or none.
    QString listedName(const QString &userId) const;
    // "0" reads as the room identity's id.
    QString mediaId(const QString &userId) const;

    StudentData *m_data;
    TemporaryParameter *m_room;
};
