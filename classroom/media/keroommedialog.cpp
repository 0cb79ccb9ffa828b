/*
 * Defines the lcRoomMedia logging category, named ke.room.media, for the media classes' debug
 * output.
 */
#include "keroommedialog.h"

Q_LOGGING_CATEGORY(lcRoomMedia, "ke.room.media")
