#include "renderloop.h"

#include <QCoreApplication>

namespace KeRenderLoop {

void prepareApplication()
{
    // OpenGL ES through ANGLE: the drivers of the students' machines.
    QCoreApplication::setAttribute(Qt::AA_UseOpenGLES, true);
}

} // namespace KeRenderLoop
