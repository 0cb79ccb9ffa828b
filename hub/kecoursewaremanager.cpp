#include "kecoursewaremanager.h"

KeCoursewareManager *KeCoursewareManager::m_KeCoursewareManager = nullptr;

namespace {
// tr() and trUtf8() are inline in the class; hosts that link against them
// by name find them in the export table.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
[[gnu::used]] QString (*const keepTr)(const char *, const char *, int) = &KeCoursewareManager::tr;
[[gnu::used]] QString (*const keepTrUtf8)(const char *, const char *, int) = &KeCoursewareManager::trUtf8;
QT_WARNING_POP
} // namespace

KeCoursewareManager::KeCoursewareManager()
    : QObject(nullptr)
{
    // Receivers in other threads get sigDrawPage queued; the host need not
    // know the page type's name for that.
    qRegisterMetaType<MessageModel>("MessageModel");
    m_KeCoursewareManager = this;
}

KeCoursewareManager::~KeCoursewareManager()
{
    // A host may delete the object it constructed itself instead of calling
    // release(); getInstance() must then make a new one, not hand out this.
    if (m_KeCoursewareManager == this)
        m_KeCoursewareManager = nullptr;
}

KeCoursewareManager *KeCoursewareManager::getInstance()
{
    if (!m_KeCoursewareManager)
        new KeCoursewareManager(); // stores itself
    return m_KeCoursewareManager;
}

void KeCoursewareManager::release()
{
    delete m_KeCoursewareManager; // the destructor clears the pointer
}

void KeCoursewareManager::sendSigCurrentQuestionId(
    const QString &planId, const QString &columnId, const QString &questionId, double offsetY, bool questionBtnStatus)
{
    emit sigCurrentQuestionId(planId, columnId, questionId, offsetY, questionBtnStatus);
}

void KeCoursewareManager::sendSigSynCoursewareType(int courseware, const QString &h5Url)
{
    emit sigSynCoursewareType(courseware, h5Url);
}

void KeCoursewareManager::sendSigSynCoursewareInfo(const QJsonObject &jsonObj)
{
    emit sigSynCoursewareInfo(jsonObj);
}

void KeCoursewareManager::sendSigSynCoursewareStep(const QString &pageId, int step)
{
    emit sigSynCoursewareStep(pageId, step);
}

void KeCoursewareManager::sendSigShowCourseware()
{
    emit sigShowCourseware();
}

void KeCoursewareManager::sendSigHideCourseware()
{
    emit sigHideCourseware();
}

void KeCoursewareManager::sendSigPlanChange(long lessonId, long planId, long itemId)
{
    emit sigPlanChange(lessonId, planId, itemId);
}

void KeCoursewareManager::sendSigCurrentColumn(long planId, long columnId)
{
    emit sigCurrentColumn(planId, columnId);
}

void KeCoursewareManager::sendSigOffsetY(double offsetY)
{
    emit sigOffsetY(offsetY);
}

void KeCoursewareManager::sendSigAuthTeaOffsetY(double offsetY)
{
    emit sigAuthTeaOffsetY(offsetY);
}

void KeCoursewareManager::sendSigAuthStuOffsetY(double offsetY)
{
    emit sigAuthStuOffsetY(offsetY);
}

void KeCoursewareManager::sendSigDrawPage(const MessageModel &model)
{
    // Only a question page with a picture is shown as a long image.
    const bool isLongImg = !model.questionId.isEmpty() && !model.bgimg.isEmpty();
    emit sigOffsetY(model.offsetY);
    emit sigSendUrl(model.bgimg, model.width, model.height, isLongImg, model.questionId);
    emit sigCurrentPage(model.currentPage);
    emit sigTotalPage(model.totalPage);
}

void KeCoursewareManager::sendSigIsCourseWare(bool isCourseware)
{
    emit sigIsCourseWare(isCourseware);
}

void KeCoursewareManager::sendSigEnterOrSync(int sync)
{
    emit sigEnterOrSync(sync);
}

void KeCoursewareManager::sendSigPlayAnimation(const QString &pageId, int step)
{
    emit sigPlayAnimation(pageId, step);
}

void KeCoursewareManager::sendSigH5GoPage(int pageIndex, int totalPage)
{
    emit sigH5GoPage(pageIndex, totalPage);
}

void KeCoursewareManager::sendSigH5Page(int pageIndex, int totalPage)
{
    emit sigH5Page(pageIndex, totalPage);
}

void KeCoursewareManager::sendSigTeaAuthH5GoPage(int pageIndex, int totalPage)
{
    emit sigH5TeaAuthPage(pageIndex, totalPage);
}

void KeCoursewareManager::sendSigH5AddPage()
{
    emit sigH5AddPage();
}

void KeCoursewareManager::sendSigH5DelPage()
{
    emit sigH5DelPage();
}

void KeCoursewareManager::sendSigAnimationInfo(int pageNo, int step)
{
    emit sigAnimationInfo(pageNo, step);
}

void KeCoursewareManager::sendSigCurrentCourseId(const QString &coursewareId)
{
    emit sigCurrentCourseId(coursewareId);
}

void KeCoursewareManager::sendSigCurrentDocName(const QString &docName)
{
    emit sigCurrentDocName(docName);
}

void KeCoursewareManager::sendSigWindowUpdate(const QJsonObject &windowUpdateInfo)
{
    emit sigWindowUpdate(windowUpdateInfo);
}

void KeCoursewareManager::sendSigDocLayout(int layoutType)
{
    emit sigDocLayout(layoutType);
}
