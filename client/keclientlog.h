#pragma once

#include <QLoggingCategory>

// Diagnostics of client_lib whose wording is our own; lines with a fixed wording
// stay on the default category.
Q_DECLARE_LOGGING_CATEGORY(lcClient)
// The HTTP client's own lines (time-outs, redirects, sizes).
Q_DECLARE_LOGGING_CATEGORY(lcHttp)
