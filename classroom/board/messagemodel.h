#pragma once

#include "msg.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

// One whiteboard page: background, size ratios, question markers and the
// drawing commands on it. Copied by value into signals.
struct MessageModel
{
    QList<Msg> messages;
    bool isCourseware = false;
    QString bgimg;
    double width = 1.0;
    double height = 1.0;
    int totalPage = 0;
    int currentPage = 0;
    QString questionId;
    QString columnId = QStringLiteral("0");
    double offsetY = 0;
    bool questionBtnStatus = false;

    static MessageModel blank() { return MessageModel(); }

    // Content equality: the page numbers are filled only when a page is
    // handed out, so they are left out. Inline: hosts of the courseware hub
    // carry pages without linking the board library.
    bool sameContent(const MessageModel &other) const
    {
        return messages == other.messages && isCourseware == other.isCourseware && bgimg == other.bgimg
            && qFuzzyCompare(width, other.width) && qFuzzyCompare(height, other.height)
            && questionId == other.questionId && columnId == other.columnId
            && qFuzzyCompare(1.0 + offsetY, 1.0 + other.offsetY) && questionBtnStatus == other.questionBtnStatus;
    }
};

Q_DECLARE_METATYPE(MessageModel)
