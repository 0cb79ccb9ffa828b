/*
 * Writes a debug line saying there is no log to upload yet, then returns without sending anything.
 */
#include "kelogupload.h"

#include <QDebug>

namespace KeLogUpload {

void uploadNow() { qDebug() << "KeLogUpload::uploadNow: no log to upload yet"; }

} // namespace KeLogUpload
