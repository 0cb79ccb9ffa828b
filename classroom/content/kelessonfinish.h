#pragma once

#include <QVariantMap>

class QString;

// The lesson-end evaluation for the lesson service: a signed form-encoded
// POST to "/lesson/finishLesson?" through the classroom's HTTP client, with
// the lesson, the user and what the evaluation form gave. True when the
// service answered "success".
namespace KeLessonFinish {

bool post(const QVariantMap &evaluation);

} // namespace KeLessonFinish
