/*
 * Defines the ke.checks logging category that the checks code writes to.
 */
#include "kecheckslog.h"

Q_LOGGING_CATEGORY(lcChecks, "ke.checks")
