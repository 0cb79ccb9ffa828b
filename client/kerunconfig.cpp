/*
 * Reads and writes the client's INI run configuration, kept beside the executable. read picks a
 * host text from the Study or V2.4 group by environment type, lets deriveStage turn it into a
 * stage name and link prefix, and prefixes every link key's value with that prefix;
 * writeEnvironment rewrites the type, hosts and mini-class addresses for a named test stage or
 * production. Host texts carry no scheme, while the mini-class addresses do.
 */
#include "kerunconfig.h"

#include <kedeployment.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace KeRunConfig {
namespace {

// Path suffixes appended to the deployment hosts; only the API host text and the two mini-class
// addresses get one.
const QString kApiPath = QStringLiteral("/v2.4");
const QString kMiniApiPath = QStringLiteral("/v1.0.0");
const QString kMiniH5Path = QStringLiteral("/classAssignment");

// Every kind other than StudyHost reads the V2.4 group.
QString groupOf(LookupKind kind)
{
    return kind == StudyHost ? QStringLiteral("Study") : QStringLiteral("V2.4");
}

QString productionHostOf(LookupKind kind)
{
    return kind == StudyHost ? productionStudyHost() : productionApiHostText();
}

} // namespace

// The read loop builds one link per key in this order, so adding a key here adds a link.
const QStringList &linkKeys()
{
    static const QStringList keys = {
        QStringLiteral("stu_ForgetPassword"),
        QStringLiteral("stu_SignUp"),
        QStringLiteral("stu_LiveLesson"),
        QStringLiteral("stu_ClassroomReport"),
        QStringLiteral("stu_Plan"),
        QStringLiteral("stu_SqReport"),
        QStringLiteral("stu_MyLive"),
        QStringLiteral("stu_miniClassOrderList"),
        QStringLiteral("stu_miniClassMiniHome"),
    };
    return keys;
}

QString fileName()
{
    return QStringLiteral("Dezed.dll");
}

QString pathFor(const QString &executablePath)
{
    // Resolves against the executable's folder, not the working directory.
    return QFileInfo(executablePath).absoluteDir().filePath(fileName());
}

QString productionApiHostText()
{
    return QString::fromUtf8(KeDeployment::kApiHost) + kApiPath;
}
QString productionStudyHost()
{
    return QString::fromUtf8(KeDeployment::kStudyHost);
}
QString productionMiniClassUrl()
{
    return QStringLiteral("http://") + QString::fromUtf8(KeDeployment::kMiniApiHost) + kMiniApiPath;
}
QString productionMiniClassH5()
{
    return QStringLiteral("http://") + QString::fromUtf8(KeDeployment::kMiniH5Host) + kMiniH5Path;
}
// Dev addresses differ from production only by the dev- host prefix.
QString devMiniClassUrl()
{
    return QStringLiteral("http://dev-") + QString::fromUtf8(KeDeployment::kMiniApiHost) + kMiniApiPath;
}
QString devMiniClassH5()
{
    return QStringLiteral("http://dev-") + QString::fromUtf8(KeDeployment::kMiniH5Host) + kMiniH5Path;
}

void deriveStage(const QString &text, int environmentType, bool publicTest, QString *stageName, QString *linkPrefix)
{
    QString stage = publicTest ? QStringLiteral("test-api") : QStringLiteral("api");
    QString prefix = QStringLiteral("http://");
    const QStringList parts = text.split(QLatin1Char('-'));
    if (text.contains(QLatin1String("pre-"))) {
        stage = QStringLiteral("pre");
        prefix = QStringLiteral("http://pre-");
    } else if (text.contains(QLatin1String("stage-"))) {
        stage = QStringLiteral("stage");
        prefix = QStringLiteral("http://stage-");
    } else if (text.contains(QLatin1String("dev-"))) {
        stage = QStringLiteral("dev");
        prefix = QStringLiteral("http://dev-");
    } else if (text.contains(QLatin1String("stage3-"))) {
        stage = QStringLiteral("stage3");
        prefix = QStringLiteral("http://stage3-");
    } else if (parts.size() >= 2) {
        stage = parts.first();
        prefix = QStringLiteral("http://") + parts.first() + QLatin1Char('-');
    }
    if (environmentType == TestStage)
        stage = parts.first();
    *stageName = stage;
    *linkPrefix = prefix;
}

Result read(const QString &path, LookupKind kind)
{
    Result r;
    QSettings settings(path, QSettings::IniFormat);
    r.environmentType = settings.value(QStringLiteral("EnvironmentType/type"), 0).toInt();
    r.publicTest = settings.value(QStringLiteral("EnvironmentType/isPublic_Test"), 0).toInt() == 1;
    // deriveStage gets any non-zero flag, while r.publicTest needs exactly 1.
    const bool publicTestSet = settings.value(QStringLiteral("EnvironmentType/isPublic_Test"), 0).toInt() != 0;

    const QString group = groupOf(kind);
    if (r.environmentType == Production) {
        r.hostText = settings.value(group + QStringLiteral("/formal")).toString();
        // Production also writes its stage host back as stage- plus the production host; the sync
        // before returning stores it.
        settings.setValue(group + QStringLiteral("/stage"), QStringLiteral("stage-") + productionHostOf(kind));
    } else if (r.environmentType == TestStage) {
        r.stageFlag = true;
        r.hostText = settings.value(group + QStringLiteral("/stage")).toString();
    } else {
        // Any other type ignores the hosts in the file.
        r.hostText = productionHostOf(kind);
    }

    r.miniClassUrl = settings.value(QStringLiteral("MiniClass/miniUrl")).toString();
    r.miniClassH5 = settings.value(QStringLiteral("MiniClass/miniH5")).toString();

    deriveStage(r.hostText, r.environmentType, publicTestSet, &r.stageName, &r.linkPrefix);

    const QString sit01 = QStringLiteral("http://sit01-");
    for (const QString &key : linkKeys()) {
        QString prefix = r.linkPrefix;
        // The SQ report of every test stage lives on sit01.
        if (key == QLatin1String("stu_SqReport") && r.environmentType != Production)
            prefix = sit01;
        // A key missing from the file yields the bare prefix.
        r.links.insert(key, prefix + settings.value(QStringLiteral("V2.4/") + key).toString());
    }

    if (r.hostText.isEmpty())
        r.hostText = productionHostOf(kind);
    settings.sync();
    return r;
}

bool writeEnvironment(const QString &path, int netType, const QString &stage)
{
    // Only letters and digits, so sit01 passes but sit-01 or an empty name fails before the file
    // is opened.
    static const QRegularExpression stageName(QStringLiteral("^[A-Za-z0-9]+$"));
    if (netType != TestStage && netType != Production)
        return false;
    if (netType == TestStage && !stageName.match(stage).hasMatch())
        return false;

    QSettings settings(path, QSettings::IniFormat);
    const bool publicTest = settings.value(QStringLiteral("EnvironmentType/isPublic_Test"), 0).toInt() != 0;
    if (netType == TestStage) {
        const QString p = stage + QLatin1Char('-');
        settings.setValue(QStringLiteral("EnvironmentType/type"), 0);
        settings.setValue(QStringLiteral("V2.4/stage"), p + productionApiHostText());
        settings.setValue(QStringLiteral("Study/stage"), p + productionStudyHost());
        settings.setValue(QStringLiteral("MiniClass/miniUrl"),
            QStringLiteral("http://") + p + QString::fromUtf8(KeDeployment::kMiniApiHost) + kMiniApiPath);
        settings.setValue(QStringLiteral("MiniClass/miniH5"),
            QStringLiteral("http://") + p + QString::fromUtf8(KeDeployment::kMiniH5Host) + kMiniH5Path);
    } else {
        // The public-test flag only prefixes the formal hosts; the mini-class addresses stay the
        // production ones.
        const QString p = publicTest ? QStringLiteral("test-") : QString();
        settings.setValue(QStringLiteral("EnvironmentType/type"), 1);
        settings.setValue(QStringLiteral("V2.4/formal"), p + productionApiHostText());
        settings.setValue(QStringLiteral("Study/formal"), p + productionStudyHost());
        settings.setValue(QStringLiteral("MiniClass/miniUrl"), productionMiniClassUrl());
        settings.setValue(QStringLiteral("MiniClass/miniH5"), productionMiniClassH5());
    }
    settings.sync();
    // False when the settings could not be stored, such as for an unwritable file.
    return settings.status() == QSettings::NoError;
}

} // namespace KeRunConfig
