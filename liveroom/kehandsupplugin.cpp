#include "kehandsupplugin.h"

#include <ihandsupctrl.h>

#include <QDir>

KeHandsUpPlugin::KeHandsUpPlugin(QObject *parent)
    : QObject(parent)
{ }

KeHandsUpPlugin::~KeHandsUpPlugin() = default;

bool KeHandsUpPlugin::load(const QString &folder)
{
    // The loader adds the platform's prefix and suffix to the base name.
    m_loader.setFileName(QDir(folder).filePath(QStringLiteral("KeHandsUpManager")));
    QObject *instance = m_loader.instance();
    if (!instance) {
        m_reason = m_loader.errorString();
        return false;
    }
    // The interface is asked for by its id: the plug-in carries its own copy
    // of the interface's meta-object.
    m_ctrl = qobject_cast<IHandsUpCtrl *>(instance);
    if (!m_ctrl) {
        m_reason = QStringLiteral("the plug-in does not offer ") + QLatin1String(IHandsUpCtrl_iid);
        return false;
    }
    if (!connect(instance, SIGNAL(sigMsgContent(QJsonObject)), this, SLOT(onMsgContent(QJsonObject)))) {
        m_ctrl = nullptr;
        m_reason = QStringLiteral("the plug-in has no sigMsgContent(QJsonObject)");
        return false;
    }
    return true;
}

void KeHandsUpPlugin::request(const QString &uid, const QString &roomId)
{
    if (m_ctrl)
        m_ctrl->requestHandsUp(uid, roomId);
}

void KeHandsUpPlugin::cancel(const QString &uid, const QString &roomId)
{
    if (m_ctrl)
        m_ctrl->cancelHandsUp(uid, roomId);
}

void KeHandsUpPlugin::onMsgContent(const QJsonObject &content)
{
    emit message(content);
}
