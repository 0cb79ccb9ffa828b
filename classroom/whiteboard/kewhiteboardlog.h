#pragma once

#include <QLoggingCategory>

// Diagnostics of classroom_whiteboard whose wording is our own; lines with a fixed wording
// stay on the default category.
Q_DECLARE_LOGGING_CATEGORY(lcWhiteboard)
