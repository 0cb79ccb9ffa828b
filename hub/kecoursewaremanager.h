#pragma once

#include "kecoursewaremanager_export.h"

#include <messagemodel.h>

#include <QJsonObject>
#include <QObject>
#include <QString>

// Hosts may link against every member of the class. Qt hides the static
// meta-call on ELF; it is exported here as on the other platforms.
#pragma push_macro("Q_DECL_HIDDEN_STATIC_METACALL")
#undef Q_DECL_HIDDEN_STATIC_METACALL
#define Q_DECL_HIDDEN_STATIC_METACALL

// The courseware signal hub of a hosting classroom program: a module that
// knows of a courseware change calls a sendSig… method, and every module
// connected to the matching signal hears of it. A pure relay: it keeps no
// state besides the instance pointer. getInstance() and release() belong to
// the UI thread of the host; receivers in other threads get queued signals.
class KECOURSEWAREMANAGER_EXPORT KeCoursewareManager : public QObject
{
    Q_OBJECT
public:
    // A directly constructed object becomes the instance.
    KeCoursewareManager();
    ~KeCoursewareManager() override;

    static KeCoursewareManager *getInstance();
    // Deletes the instance (connections to it go with it); the next
    // getInstance() makes a new one. Nothing happens without an instance.
    static void release();

    // The instance, null before the first one and after it is gone.
    static KeCoursewareManager *m_KeCoursewareManager;

    void sendSigCurrentQuestionId(const QString &planId, const QString &columnId, const QString &questionId,
        double offsetY, bool questionBtnStatus);
    void sendSigSynCoursewareType(int courseware, const QString &h5Url);
    void sendSigSynCoursewareInfo(const QJsonObject &jsonObj);
    void sendSigSynCoursewareStep(const QString &pageId, int step);
    void sendSigShowCourseware();
    void sendSigHideCourseware();
    void sendSigPlanChange(long lessonId, long planId, long itemId);
    void sendSigCurrentColumn(long planId, long columnId);
    void sendSigOffsetY(double offsetY);
    void sendSigAuthTeaOffsetY(double offsetY);
    void sendSigAuthStuOffsetY(double offsetY);
    // Tells the page to draw as its parts: offset, background, page number
    // and page count (sigDrawPage itself is not raised).
    void sendSigDrawPage(const MessageModel &model);
    void sendSigIsCourseWare(bool isCourseware);
    void sendSigEnterOrSync(int sync);
    void sendSigPlayAnimation(const QString &pageId, int step);
    void sendSigH5GoPage(int pageIndex, int totalPage);
    void sendSigH5Page(int pageIndex, int totalPage);
    void sendSigTeaAuthH5GoPage(int pageIndex, int totalPage);
    void sendSigH5AddPage();
    void sendSigH5DelPage();
    void sendSigAnimationInfo(int pageNo, int step);
    void sendSigCurrentCourseId(const QString &coursewareId);
    void sendSigCurrentDocName(const QString &docName);
    void sendSigWindowUpdate(const QJsonObject &windowUpdateInfo);
    void sendSigDocLayout(int layoutType);

signals:
    // Hosts may address these by index: keep their order.
    void sigCurrentQuestionId(const QString &planId, const QString &columnId, const QString &questionId, double offsetY,
        bool questionBtnStatus);
    void sigCurrentCourse(const QString &currentCourse);
    void sigPageSaveInsert(const QString &currentCourse, int currentPage);
    void sigSynCoursewareType(int courseware, const QString &h5Url);
    void sigSynCoursewareInfo(const QJsonObject &jsonObj);
    void sigSynCoursewareStep(const QString &pageId, int step);
    void sigShowCourseware();
    void sigHideCourseware();
    void sigPlanChange(long lessonId, long planId, long itemId);
    void sigCurrentColumn(long planId, long columnId);
    void sigOffsetY(double offsetY);
    void sigAuthTeaOffsetY(double offsetY);
    void sigAuthStuOffsetY(double offsetY);
    void sigDrawPage(const MessageModel &model);
    void sigTotalPage(int totalPage);
    void sigIsCourseWare(bool isCourseware);
    void sigEnterOrSync(int sync);
    void sigSendUrl(const QString &urls, double width, double height, bool isLongImg, const QString &questionId);
    void sigCurrentPage(int currentPage);
    void sigPlayAnimation(const QString &pageId, int step);
    void sigH5GoPage(int pageIndex, int totalPage);
    void sigH5Page(int pageIndex, int totalPage);
    void sigH5TeaAuthPage(int pageIndex, int totalPage);
    void sigH5AddPage();
    void sigH5DelPage();
    void sigAnimationInfo(int pageNo, int step);
    void sigCurrentCourseId(const QString &coursewareId);
    void sigCurrentDocName(const QString &docName);
    void sigWindowUpdate(const QJsonObject &windowUpdateInfo);
    void sigDocLayout(int layoutType);
};

#pragma pop_macro("Q_DECL_HIDDEN_STATIC_METACALL")
