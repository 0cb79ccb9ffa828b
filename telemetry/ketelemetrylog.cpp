/*
 * Defines the "ke.telemetry" logging category used by the telemetry code.
 */
#include "ketelemetrylog.h"

Q_LOGGING_CATEGORY(lcTelemetry, "ke.telemetry")
