/*
 * Keeps the whiteboard's pages and applies the JSON draw and page commands that peers send. Pages
 * live in lists keyed by an id: the default id at the start, a courseware's docId, or
 * "planId|columnId" for a lesson-plan column. m_currentId and m_currentIndex select the page, and
 * m_remembered keeps the index each id was left at, so coming back resumes there. apply parses a
 * body and dispatches on domain and command. Strokes are stored as raw text on the current page,
 * while the page, courseware, column and picture commands reshape the lists. Limits on strokes,
 * pages and coursewares drop any input past them and log sparingly.
 */
#include "keboardmodel.h"

#include "keboardlog.h"

#include <kejsonfield.h>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

namespace {

// Board commands carry every value as a JSON string; anything else reads as empty.
QString text(const QJsonObject &o, const char *key)
{
    return KeJsonField::string(o, key);
}

// A picture's size from a peer: a finite, non-negative number of a sane size.
double pictureSize(const QJsonObject &o, const char *key)
{
    const double size = text(o, key).toDouble();
    // Text that is not a number reads as 0, and NaN or infinity also become 0. Sizes are clamped
    // to 0..1e6, so "-5" gives 0 and "2e9" gives 1e6.
    return std::isfinite(size) ? qBound(0.0, size, 1.0e6) : 0.0;
}

// One log line at the first time and then one in a thousand.
void limitReached(const char *what)
{
    // One counter is shared by every kind of limit. Calls 1, 1001, 2001 and so on log, and the
    // count printed has already been incremented.
    static int times = 0;
    if (times++ % 1000 == 0)
        qCDebug(lcBoard) << "KeBoardModel::apply::limit" << what << times;
}

MessageModel coursewarePage(const QString &url)
{
    MessageModel page;
    page.isCourseware = true;
    page.bgimg = url;
    return page;
}

} // namespace

KeBoardModel::KeBoardModel(QObject *parent)
    : QObject(parent)
{
    // Registering lets MessageModel values travel through queued signal connections such as
    // sigDrawPage.
    qRegisterMetaType<MessageModel>("MessageModel");
    reset();
}

bool KeBoardModel::strokeFits(const QJsonObject &content, int bodySize)
{
    // Both the raw body length and the trail's point count must be within the limits. A polygon or
    // ellipse without a "trail" array counts as zero points.
    return bodySize <= kMaxStrokeText && content.value(QLatin1String("trail")).toArray().size() <= kMaxPoints;
}

void KeBoardModel::reset()
{
    m_pages.clear();
    // From here on the default id always starts with exactly one blank page.
    m_pages.insert(defaultId(), QList<MessageModel> { MessageModel::blank() });
    m_remembered.clear();
    m_currentId = defaultId();
    m_currentIndex = 0;
}

bool KeBoardModel::apply(const QString &body, const QString &senderId)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    // Text that is not JSON, or JSON that is not an object, returns false. Anything else returns
    // true, even when no command matches.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    apply(doc.object(), body, senderId);
    return true;
}

void KeBoardModel::apply(const QJsonObject &object, const QString &body, const QString &senderId)
{
    const QString domain = text(object, "domain");
    const QString command = text(object, "command");
    const QJsonObject content = object.value(QLatin1String("content")).toObject();

    // An unknown page command is ignored, and it never reaches the draw handling below.
    if (domain == QLatin1String("page")) {
        if (command == QLatin1String("goto"))
            pageGoto(content);
        else if (command == QLatin1String("insert"))
            pageInsert();
        else if (command == QLatin1String("delete"))
            pageDelete();
        return;
    }
    if (domain != QLatin1String("draw"))
        return;

    if (command == QLatin1String("trail") || command == QLatin1String("polygon")
        || command == QLatin1String("ellipse")) {
        MessageModel *page = current();
        if (!page)
            return;
        // The per-page stroke count is checked before the size, and a stroke over either limit is
        // dropped without any signal.
        if (page->messages.size() >= kMaxStrokes || !strokeFits(content, body.size())) {
            limitReached("stroke");
            return;
        }
        // The whole body text is kept, not the parsed content, together with its sender; undo
        // matches on that sender.
        page->messages.append(Msg { body, senderId });
    } else if (command == QLatin1String("courware")) {
        courware(content);
    } else if (command == QLatin1String("picture")) {
        picture(content);
    } else if (command == QLatin1String("undo")) {
        undo(senderId);
    } else if (command == QLatin1String("clear")) {
        if (MessageModel *page = current())
            page->messages.clear();
    } else if (command == QLatin1String("question")) {
        if (MessageModel *page = current())
            page->questionBtnStatus = true;
        // The open flag and the signal change even when there is no current page to mark.
        m_questionOpen = 1;
        emit sigSynQuestionStatus(true);
    } else if (command == QLatin1String("stopQuestion")) {
        if (MessageModel *page = current())
            page->questionBtnStatus = false;
        m_questionOpen = 0;
        emit sigSynQuestionStatus(false);
    } else if (command == QLatin1String("questionAnswer")) {
        // An answer only signals that questions are closed; no page or flag state changes.
        emit sigSynQuestionStatus(false);
    } else if (command == QLatin1String("lessonPlan")) {
        lessonPlan(content);
    } else if (command == QLatin1String("column")) {
        column(content);
    } else if (command == QLatin1String("autoPicture")) {
        autoPicture(content);
    }
}

MessageModel KeBoardModel::currentPage() const
{
    const auto it = m_pages.constFind(m_currentId);
    if (it == m_pages.constEnd() || it->isEmpty())
        return MessageModel::blank();
    // The copy gets a clamped index, and totalPage and currentPage are filled in on it, not on the
    // stored page.
    const int index = qBound(0, m_currentIndex, it->size() - 1);
    MessageModel page = it->at(index);
    page.totalPage = it->size();
    page.currentPage = index;
    return page;
}

int KeBoardModel::pageCount() const
{
    // A missing id yields an empty list and therefore 0.
    return m_pages.value(m_currentId).size();
}

void KeBoardModel::setCurrentQuestionStatus(bool open)
{
    if (MessageModel *page = current())
        page->questionBtnStatus = open;
}

bool KeBoardModel::selectPage(int index)
{
    // An out-of-range index is refused, not clamped, and the current page stays as it was.
    if (index < 0 || index >= pageCount())
        return false;
    m_currentIndex = index;
    return true;
}

// Copies the pages, the selection and the plan, column and question state; the synchronising flags
// are left as they are.
void KeBoardModel::copyBoard(const KeBoardModel &other)
{
    m_pages = other.m_pages;
    m_remembered = other.m_remembered;
    m_currentId = other.m_currentId;
    m_currentIndex = other.m_currentIndex;
    m_planId = other.m_planId;
    m_columnId = other.m_columnId;
    m_questionId = other.m_questionId;
    m_questionOpen = other.m_questionOpen;
}

bool KeBoardModel::sameBoard(const KeBoardModel &other) const
{
    // Plan, column and question fields are not compared; pages are compared through sameContent.
    if (m_currentId != other.m_currentId || m_currentIndex != other.m_currentIndex || m_remembered != other.m_remembered
        || m_pages.keys() != other.m_pages.keys())
        return false;
    for (auto it = m_pages.constBegin(); it != m_pages.constEnd(); ++it) {
        const QList<MessageModel> &theirs = other.m_pages.value(it.key());
        if (theirs.size() != it->size())
            return false;
        for (int i = 0; i < it->size(); ++i) {
            if (!it->at(i).sameContent(theirs.at(i)))
                return false;
        }
    }
    return true;
}

QList<MessageModel> &KeBoardModel::currentList()
{
    // operator[] inserts an empty list when the id is missing, so callers may create the entry.
    return m_pages[m_currentId];
}

MessageModel *KeBoardModel::current()
{
    auto it = m_pages.find(m_currentId);
    if (it == m_pages.end() || it->isEmpty())
        return nullptr;
    // Clamping first keeps the returned pointer on an existing element.
    clampIndex();
    return &(*it)[m_currentIndex];
}

void KeBoardModel::switchTo(const QString &id, int index)
{
    m_currentId = id;
    m_currentIndex = index;
    clampIndex();
}

// An index can point past the end after a courseware without pictures or a
// column without questions; it always lands on an existing page.
void KeBoardModel::clampIndex()
{
    const int count = m_pages.value(m_currentId).size();
    m_currentIndex = count == 0 ? 0 : qBound(0, m_currentIndex, count - 1);
}

QString KeBoardModel::planOfCurrent() const
{
    // For "7|12" this gives "7" and columnOfCurrent gives "12"; an id without '|' is all plan and
    // has no column.
    return m_currentId.section(QLatin1Char('|'), 0, 0);
}

QString KeBoardModel::columnOfCurrent() const
{
    return m_currentId.section(QLatin1Char('|'), 1);
}

void KeBoardModel::announceQuestion()
{
    const MessageModel page = currentPage();
    emit sigCurrentQuestionId(
        planOfCurrent(), columnOfCurrent(), page.questionId, page.offsetY, page.questionBtnStatus);
}

void KeBoardModel::courware(const QJsonObject &content)
{
    const QString docId = text(content, "docId");
    const QJsonArray urls = content.value(QLatin1String("urls")).toArray();
    if (docId.isEmpty())
        return;

    // The first courseware takes over the default pages. They move under docId, and the index
    // points just past them, at the first url page. For example, 3 default pages make index 3 the
    // first url.
    if (m_pages.contains(defaultId())) {
        const QList<MessageModel> moved = m_pages.take(defaultId());
        m_pages.insert(docId, moved);
        m_currentId = docId;
        m_currentIndex = moved.size();
    } else if (m_pages.contains(docId)) {
        m_remembered.insert(m_currentId, m_currentIndex);
        switchTo(docId, m_remembered.value(docId, 0));
        return;
    } else {
        if (m_pages.size() >= kMaxCoursewares) {
            limitReached("courseware");
            return;
        }
        // A new courseware starts with a blank page, so index 1 is its first url page.
        m_pages.insert(docId, QList<MessageModel> { MessageModel::blank() });
        m_remembered.insert(m_currentId, m_currentIndex);
        m_currentId = docId;
        m_currentIndex = 1;
    }
    QList<MessageModel> &list = currentList();
    // Url pages past kMaxPages are dropped. With no urls, clampIndex below pulls the index back
    // onto an existing page.
    const int room = qMax(0, kMaxPages - list.size());
    if (urls.size() > room)
        limitReached("page");
    list.reserve(list.size() + qMin(room, urls.size()));
    for (int i = 0; i < urls.size() && i < room; ++i)
        list.append(coursewarePage(urls.at(i).toString()));
    clampIndex();
}

void KeBoardModel::lessonPlan(const QJsonObject &content)
{
    const QString planId = text(content, "planId");
    const QJsonArray columns = content.value(QLatin1String("columns")).toArray();
    for (const QJsonValue &value : columns) {
        const QJsonObject column = value.toObject();
        const QString columnId = text(column, "columnId");
        const QString id = planId + QLatin1Char('|') + columnId;
        // The limit does not apply to an existing column, nor while the default pages are still
        // there, because those are taken over rather than added.
        if (m_pages.size() >= kMaxCoursewares && !m_pages.contains(id) && !m_pages.contains(defaultId())) {
            limitReached("courseware");
            return;
        }
        QList<MessageModel> questions;
        const QJsonArray questionIds = column.value(QLatin1String("questions")).toArray();
        if (questionIds.size() >= kMaxPages)
            limitReached("page");
        for (const QJsonValue &q : questionIds) {
            // One place is left for the blank page a new column starts with.
            if (questions.size() >= kMaxPages - 1)
                break;
            MessageModel page;
            page.isCourseware = true;
            // Numeric ids are written with 17 significant digits, so 12345 becomes "12345".
            page.questionId = q.isString() ? q.toString() : QString::number(q.toDouble(), 'g', 17);
            page.columnId = columnId;
            questions.append(page);
        }
        if (m_pages.contains(defaultId())) {
            QList<MessageModel> moved = m_pages.take(defaultId());
            const int start = moved.size();
            // The default pages are kept and questions are appended only up to kMaxPages in total;
            // the current page becomes the first question.
            moved.append(questions.mid(0, qMax(0, kMaxPages - moved.size())));
            m_pages.insert(id, moved);
            switchTo(id, start);
        } else if (!m_pages.contains(id)) {
            QList<MessageModel> list { MessageModel::blank() };
            list.append(questions);
            m_pages.insert(id, list);
            switchTo(id, 1);
        }
    }
}

void KeBoardModel::column(const QJsonObject &content)
{
    const QString planId = text(content, "planId");
    const QString columnId = text(content, "columnId");
    const QString id = planId + QLatin1Char('|') + columnId;
    if (m_pages.contains(id)) {
        // Leaving a column is leaving a courseware: its page is remembered
        // so that coming back lands where the user was.
        if (id != m_currentId)
            m_remembered.insert(m_currentId, m_currentIndex);
        // A column never left before opens at 1, its first question after the blank page. An index
        // out of range falls back to 0; a column with only its blank page has count 1, so 1
        // becomes 0.
        const int remembered = m_remembered.value(id, 1);
        const int count = m_pages.value(id).size();
        switchTo(id, remembered >= 0 && remembered < count ? remembered : 0);
        emit sigDrawPage(currentPage());
        if (m_synchronised)
            announceQuestion();
    }
    // This runs even for an unknown column id. toLong turns a non-numeric id into 0 in the signal.
    if (!m_synchronising) {
        m_planId = planId;
        m_columnId = columnId;
        m_questionId = currentPage().questionId;
        emit sigCurrentColumn(planId.toLong(), columnId.toLong());
    }
}

void KeBoardModel::pageGoto(const QJsonObject &content)
{
    const int count = pageCount();
    if (count == 0)
        return;
    // Text that is not a number goes to page 0, and "9" with 4 pages goes to page 3.
    m_currentIndex = qBound(0, text(content, "page").toInt(), count - 1);
    if (isLessonPlan() && count >= 2 && m_synchronised)
        announceQuestion();
}

void KeBoardModel::pageInsert()
{
    QList<MessageModel> &list = currentList();
    if (list.size() >= kMaxPages) {
        limitReached("page");
        return;
    }
    clampIndex();
    // The new blank page goes right after the current one and becomes current; an empty list takes
    // it at 0.
    const int at = list.isEmpty() ? 0 : m_currentIndex + 1;
    list.insert(at, MessageModel::blank());
    m_currentIndex = at;
    if (isLessonPlan())
        emit sigCurrentQuestionId(planOfCurrent(), columnOfCurrent(), QString(), 0, false);
}

void KeBoardModel::pageDelete()
{
    QList<MessageModel> &list = currentList();
    // Deleting the only page leaves one blank page, so a list never ends up empty here.
    if (list.size() <= 1) {
        list.clear();
        list.append(MessageModel::blank());
        m_currentIndex = 0;
    } else {
        clampIndex();
        // The page after the removed one becomes current, or the new last page when the removed
        // one was last.
        list.removeAt(m_currentIndex);
        clampIndex();
    }
    if (isLessonPlan())
        announceQuestion();
}

void KeBoardModel::picture(const QJsonObject &content)
{
    QList<MessageModel> &list = currentList();
    if (list.size() >= kMaxPages) {
        limitReached("page");
        return;
    }
    MessageModel page;
    page.bgimg = text(content, "url");
    page.width = pictureSize(content, "width");
    page.height = pictureSize(content, "height");
    // A picture page's questionId is "-1" in a lesson plan and "-2" elsewhere.
    page.questionId = isLessonPlan() ? QStringLiteral("-1") : QStringLiteral("-2");
    clampIndex();
    const int at = list.isEmpty() ? 0 : m_currentIndex + 1;
    // Like pageInsert, the picture goes after the current page and becomes current.
    list.insert(at, page);
    m_currentIndex = at;
}

void KeBoardModel::undo(const QString &senderId)
{
    MessageModel *page = current();
    if (!page)
        return;
    // Only the sender's most recent stroke on the current page is removed. Other senders' strokes
    // stay, and nothing happens if the sender has none.
    for (int i = page->messages.size() - 1; i >= 0; --i) {
        if (page->messages.at(i).userId == senderId) {
            page->messages.removeAt(i);
            return;
        }
    }
}

void KeBoardModel::autoPicture(const QJsonObject &content)
{
    MessageModel *page = current();
    if (!page)
        return;
    // Replaces the current page's background and question in place, without adding a page, and
    // closes its question button.
    page->bgimg = text(content, "imageUrl");
    page->width = pictureSize(content, "imgWidth");
    page->height = pictureSize(content, "imgHeight");
    page->questionId = text(content, "questionId");
    page->questionBtnStatus = false;
}
