/*
 * Writes a line to the ke.media category, as a warning for failures or info otherwise, unless it
 * equals the last line stored for its topic.
 */
#include "kemedialog.h"

#include <QHash>
#include <QMutex>

Q_LOGGING_CATEGORY(lcMedia, "ke.media")

void KeMediaLog::once(const char *topic, const QString &line, bool failure)
{
    static QMutex mutex;
    static QHash<QByteArray, QString> last;
    {
        QMutexLocker lock(&mutex);
        QString &previous = last[QByteArray(topic)];
        if (previous == line)
            return;
        previous = line;
    }
    if (failure)
        qCWarning(lcMedia).noquote() << line;
    else
        qCInfo(lcMedia).noquote() << line;
}
