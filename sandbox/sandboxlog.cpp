/*
 * Defines the sandbox logging category, filtered under the name ke.sandbox.
 */
#include "sandboxlog.h"

Q_LOGGING_CATEGORY(lcSandbox, "ke.sandbox")
