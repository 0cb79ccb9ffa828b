/*
 * Defines the board's logging category, "ke.room.board", used by qCDebug here.
 */
#include "keboardlog.h"

Q_LOGGING_CATEGORY(lcBoard, "ke.room.board")
