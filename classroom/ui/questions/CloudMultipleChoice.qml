import QtQuick 2.12
import "../js/roomrules.js" as Rules

QuestionTypeView {
    questionKind: Rules.ShortAnswer
}
