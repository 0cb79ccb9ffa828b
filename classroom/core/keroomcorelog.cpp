/*
 * Defines the lcRoomCore logging category as "ke.room.core".
 */
#include "keroomcorelog.h"

Q_LOGGING_CATEGORY(lcRoomCore, "ke.room.core")
