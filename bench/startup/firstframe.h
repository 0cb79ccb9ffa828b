#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <vector>

// Start-up figures: how long a program takes from its start to a frame its
// automation script reports with the line "first frame".
namespace FirstFrame {

// Seconds from starting program to that line; -1 when it never came. The
// program runs headless (offscreen) unless there is a display.
double measure(const QString &program, const QStringList &arguments, QProcessEnvironment env);
// Writes an automation script that prints the line at the first frame
// swapped for which condition (a QML expression) holds; returns its path.
QString writeScript(const QString &path, const QString &condition = QStringLiteral("true"));
double median(std::vector<double> values);

} // namespace FirstFrame
