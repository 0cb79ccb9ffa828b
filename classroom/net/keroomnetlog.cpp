/*
 * Defines the lcRoomNet logging category, named "ke.room.net".
 */
#include "keroomnetlog.h"

Q_LOGGING_CATEGORY(lcRoomNet, "ke.room.net")
