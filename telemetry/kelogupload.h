#pragma once

// Upload of the daily debug log. Runs on the caller's thread; callers that
// must not wait start it on a detached thread.
namespace KeLogUpload {

void uploadNow();

} // namespace KeLogUpload
