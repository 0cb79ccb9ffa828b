/*
 * Defines the two logging categories the client code writes to.
 */
#include "keclientlog.h"

Q_LOGGING_CATEGORY(lcClient, "ke.client")
Q_LOGGING_CATEGORY(lcHttp, "ke.http")
