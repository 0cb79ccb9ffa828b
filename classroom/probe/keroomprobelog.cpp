/*
 * Defines the ke.room.probe logging category for the probe's debug output.
 */
#include "keroomprobelog.h"

Q_LOGGING_CATEGORY(lcRoomProbe, "ke.room.probe")
