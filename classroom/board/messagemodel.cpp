/*
 * Compares two pages while ignoring their page numbers. qFuzzyCompare fails near zero, so both
 * offsets are shifted by 1.0 before comparing.
 */
#include "messagemodel.h"

bool MessageModel::sameContent(const MessageModel &other) const
{
    return messages == other.messages && isCourseware == other.isCourseware && bgimg == other.bgimg
        && qFuzzyCompare(width, other.width) && qFuzzyCompare(height, other.height) && questionId == other.questionId
        && columnId == other.columnId && qFuzzyCompare(1.0 + offsetY, 1.0 + other.offsetY)
        && questionBtnStatus == other.questionBtnStatus;
}
