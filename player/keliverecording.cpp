#include "keliverecording.h"

#include <QTimer>

KeLiveRecording::KeLiveRecording(QObject *parent)
    : QObject(parent)
{ }

void KeLiveRecording::fetch(const KePlayerArgs &args, const QString &appDir)
{
    Q_UNUSED(appDir)
    m_result = args;
    m_notices = QStringList { QStringLiteral("暂时无法获取直播课回放") };
    QTimer::singleShot(0, this, &KeLiveRecording::finished);
}
