#pragma once

#include <QHash>
#include <QString>

// The run configuration "Dezed.dll" beside the executable: which service
// environment the programs talk to, and the links the UI opens.
namespace KeRunConfig {

enum LookupKind { StudyHost = 0, ApiHost = 1 };
enum EnvironmentType { TestStage = 0, Production = 1 };

// What one lookup of the file yields.
struct Result
{
    QString hostText; // host with path prefix, no scheme
    int environmentType = 0; // as read; absent reads 0
    bool stageFlag = false; // environment type 0 was read
    bool publicTest = false; // isPublic_Test == 1
    QString stageName; // "api" for production
    QString linkPrefix; // "http://", "http://sit01-", ...
    QString miniClassUrl;
    QString miniClassH5;
    QHash<QString, QString> links; // configuration key -> complete link
};

// The keys of the nine service links, in the order the context properties use.
const QStringList &linkKeys();

QString fileName(); // "Dezed.dll"
// The configuration file in the directory of the executable.
QString pathFor(const QString &executablePath);

// Built-in production values (deployment configuration).
QString productionApiHostText(); // API host + "/v2.4"
QString productionStudyHost();
QString productionMiniClassUrl(); // "http://" + host + "/v1.0.0"
QString productionMiniClassH5(); // "http://" + host + "/classAssignment"
// Before the file is read the small-class addresses point at the "dev" stage.
QString devMiniClassUrl();
QString devMiniClassH5();

// Stage name and link prefix that a host text implies.
void deriveStage(
    const QString &hostText, int environmentType, bool publicTest, QString *stageName, QString *linkPrefix);

// Reads the file for one lookup kind. The file must exist. A production file
// gets the default `stage` entry of that kind written back, as the maintenance
// screen expects to find one.
Result read(const QString &path, LookupKind kind);

// Rewrites the file for another environment: netType 0 = the test stage
// `stage`, 1 = production. Returns false, writing nothing, for an unknown
// netType or a stage name that is not letters and digits.
bool writeEnvironment(const QString &path, int netType, const QString &stage);

} // namespace KeRunConfig
