#pragma once

#include <QString>

// Which of the four live classroom programs this is, from the name it was
// started under: a student or a listener (a parent or an auditor), in a
// one-to-one lesson or a small class. One program is installed under all
// four names; the client picks the name.
class KeLiveRoomKind
{
public:
    // "duoroom", "auditroom", "minduoroom", "minauditroom"; a path and a
    // ".exe" ending are ignored. An unknown name gives an invalid kind.
    static KeLiveRoomKind fromProgramName(const QString &programPath);

    bool isValid() const { return m_valid; }
    bool isListener() const { return m_listener; }
    bool isSmallClass() const { return m_smallClass; }
    // The name as given, without folder and ".exe".
    QString programName() const { return m_name; }
    // The launch file the client writes for this program, in its data folder.
    QString launchFileName() const;
    // The single-instance key: "liveroom" + the program's name.
    QString guardKey() const;

private:
    QString m_name;
    bool m_valid = false;
    bool m_listener = false;
    bool m_smallClass = false;
};
