/*
 * Defines the lcWhiteboard logging category, named ke.room.whiteboard, for the library's own
 * diagnostics.
 */
#include "kewhiteboardlog.h"

Q_LOGGING_CATEGORY(lcWhiteboard, "ke.room.whiteboard")
