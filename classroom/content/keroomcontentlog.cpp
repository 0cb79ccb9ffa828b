/*
 * Defines the logging category "ke.room.content" that the classroom content code logs to.
 */
#include "keroomcontentlog.h"

Q_LOGGING_CATEGORY(lcRoomContent, "ke.room.content")
