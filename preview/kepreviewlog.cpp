/*
 * Defines the preview program's logging category lcPreview under the name "ke.preview".
 */
#include "kepreviewlog.h"

Q_LOGGING_CATEGORY(lcPreview, "ke.preview")
