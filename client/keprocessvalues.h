#pragma once

#include <QHash>
#include <QString>

// The client's process values: set once at start-up (and by the run
// configuration), read by every request and launch.
struct KeProcessValues
{
    static constexpr const char *kAppVersion = "6.08.01.131";
    static constexpr const char *kApiVersion = "2.4";
    static constexpr const char *kUserKind = "STU";
    static constexpr const char *kMessageTitle = "星桥在线";
    static constexpr int kRestartCode = 773;

    QString exePath; // full path of the running executable
    QString exeFileName; // its file name

    // Filled by the run configuration.
    bool stageEnvironment = false; // a test stage was read; never cleared
    bool publicTest = false; // production is the public-test variant
    QString miniClassUrl; // small-class API base address
    QString miniClassH5; // small-class H5 base address
    QHash<QString, QString> links; // the nine service links, by configuration key

    static QString appVersion() { return QString::fromLatin1(kAppVersion); }
    static QString apiVersion() { return QString::fromLatin1(kApiVersion); }
    // First three dot-separated parts of a version, concatenated: "6.08.01.131" -> 60801.
    static int versionCode(const QString &version = appVersion());

    // Fills exePath and exeFileName from the running executable.
    void initExecutable(const QString &path);
};

KeProcessValues &keProcessValues();
