/*
 * Deletes the temporaries that QSaveFile leaves beside files when a write is interrupted. Only
 * names made of a listed base, a dot and a six-character suffix are removed, and only when they
 * are older than the given age.
 */
#include "kestalefiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace KeStaleFiles {

int removeSaveLeftovers(const QString &folder, const QStringList &names, int ageSecs)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return 0;
    // QTemporaryFile's replacement of "XXXXXX": six letters or digits.
    static const QRegularExpression suffix(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
    // The cut-off is computed once in UTC and compared with each file's modification time
    // converted to UTC.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-ageSecs);
    int removed = 0;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString name = info.fileName();
        bool ours = false;
        for (const QString &base : names)
            ours = ours || (name.startsWith(base + QLatin1Char('.')) && suffix.match(name.mid(base.size())).hasMatch());
        // Symbolic links are skipped, so the removal never follows them to a file elsewhere.
        if (!ours || info.isSymLink() || info.lastModified().toUTC() > before)
            continue;
        if (QFile::remove(info.filePath()))
            ++removed;
    }
    return removed;
}

} // namespace KeStaleFiles
