#pragma once

#include "messagemodel.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

// The board of a lesson as the commands that built it: pages grouped by
// courseware, the current courseware and page, the page remembered for each
// courseware that was left, and the lesson-plan position. The room message
// handler owns one and applies every page and drawing command to it, remote
// and local alike.
class KeBoardModel : public QObject
{
    Q_OBJECT
public:
    explicit KeBoardModel(QObject *parent = nullptr);

    static QString defaultId() { return QStringLiteral("DEFAULT"); }

    // Limits on what the room's commands can make the board hold; far above
    // any real lesson. A command past a limit is dropped with a log line.
    static constexpr int kMaxPages = 2000; // per courseware or plan column
    static constexpr int kMaxCoursewares = 500; // coursewares and plan columns
    static constexpr int kMaxStrokes = 20000; // per page
    static constexpr int kMaxPoints = 20000; // per stroke
    static constexpr int kMaxStrokeText = 4 * 1024 * 1024;
    // True when a drawing command's body is within the limits above.
    static bool strokeFits(const QJsonObject &content, int bodySize);

    // Parses the body and applies it. False (and no change) when the body is
    // not a JSON object; unknown commands are ignored and return true.
    bool apply(const QString &body, const QString &senderId);
    // The same for a body that is already parsed; body is kept as the text of
    // drawing commands.
    void apply(const QJsonObject &object, const QString &body, const QString &senderId);

    // Back to {"DEFAULT": [blank]} at index 0, nothing remembered.
    void reset();

    // The current page with its numbers filled in; a blank page when the
    // current courseware has none.
    MessageModel currentPage() const;
    int pageCount() const;
    int currentIndex() const { return m_currentIndex; }
    QString currentCoursewareId() const { return m_currentId; }
    bool isLessonPlan() const { return m_currentId.contains(QLatin1Char('|')); }
    const QMap<QString, QList<MessageModel>> &pages() const { return m_pages; }
    const QMap<QString, int> &rememberedPages() const { return m_remembered; }

    // The current page's open-question flag.
    void setCurrentQuestionStatus(bool open);
    // Selects a page of the current courseware; false when out of range.
    bool selectPage(int index);

    QString planId() const { return m_planId; }
    QString columnId() const { return m_columnId; }
    QString questionId() const { return m_questionId; }
    int questionOpen() const { return m_questionOpen; }

    // While a history batch is applied; and after the first complete one.
    void setSynchronising(bool on) { m_synchronising = on; }
    void setSynchronised(bool on) { m_synchronised = on; }
    bool isSynchronised() const { return m_synchronised; }

    // Same pages, current position and remembered pages.
    bool sameBoard(const KeBoardModel &other) const;
    // Takes over the other board's pages, position, remembered pages and
    // lesson-plan position (a snapshot of a replay; the lists are shared
    // until either board changes).
    void copyBoard(const KeBoardModel &other);

signals:
    void sigCurrentQuestionId(
        QString planId, QString columnId, QString questionId, double offsetY, bool questionBtnStatus);
    void sigSynQuestionStatus(bool status);
    void sigCurrentColumn(long planId, long columnId);
    void sigDrawPage(MessageModel model);

private:
    void courware(const QJsonObject &content);
    void lessonPlan(const QJsonObject &content);
    void column(const QJsonObject &content);
    void pageGoto(const QJsonObject &content);
    void pageInsert();
    void pageDelete();
    void picture(const QJsonObject &content);
    void undo(const QString &senderId);
    void autoPicture(const QJsonObject &content);

    QList<MessageModel> &currentList();
    MessageModel *current();
    void switchTo(const QString &id, int index);
    void clampIndex();
    void announceQuestion();
    QString planOfCurrent() const;
    QString columnOfCurrent() const;

    QMap<QString, QList<MessageModel>> m_pages;
    QMap<QString, int> m_remembered;
    QString m_currentId;
    int m_currentIndex = 0;
    QString m_planId, m_columnId, m_questionId;
    int m_questionOpen = 0;
    bool m_synchronising = false;
    bool m_synchronised = false;
};
