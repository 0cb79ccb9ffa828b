#include "keclientlog.h"

Q_LOGGING_CATEGORY(lcClient, "ke.client")
