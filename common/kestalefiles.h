#pragma once

#include <QString>
#include <QStringList>

// Files are replaced through QSaveFile: the new content goes to
// "<name>.XXXXXX" beside the file, which is renamed over it. A kill in
// between leaves that temporary for ever, with what the file holds (the
// saved password, a token). Start-up removes what earlier runs left.
namespace KeStaleFiles {

// Removes the temporaries of the files `names` in `folder` that were last
// written more than ageSecs ago (a younger one may be a write in progress).
// Returns how many were removed.
int removeSaveLeftovers(const QString &folder, const QStringList &names, int ageSecs = 60);

} // namespace KeStaleFiles
