/*
 * Defines the logging category used by the classroom window code.
 */
#include "keroomwindowlog.h"

Q_LOGGING_CATEGORY(lcRoomWindow, "ke.room.window")
