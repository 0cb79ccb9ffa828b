/*
 * Defines the logging category that the homework adapter's upload failures go to.
 */
#include "kehomeworklog.h"

Q_LOGGING_CATEGORY(lcHomework, "ke.room.homework")
