/*
 * Defines the player's logging category, "ke.player".
 */
#include "keplayerlog.h"

Q_LOGGING_CATEGORY(lcPlayer, "ke.player")
