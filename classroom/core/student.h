#pragma once

#include <QString>

// One participant of the lesson as the launch parameters name it. The
// teacher record has the same shape with an empty type.
struct Student
{
    QString m_userId;
    QString m_headPicture;
    QString m_type;
    QString m_realName;
    QString m_mobileNo;
    QString m_camera = QStringLiteral("1");
    QString m_microphone = QStringLiteral("1");
};

using Teacher = Student;
