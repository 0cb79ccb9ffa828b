#include "renderloop.h"

#include <QByteArray>

namespace KeRenderLoop {

void prepareApplication()
{
    // Without OpenGL ES the scene graph would draw text with its sub-pixel
    // shaders; the Windows build, on OpenGL ES, draws it grey. Grey here too:
    // the same text everywhere, and what software renderers draw fastest.
    if (!qEnvironmentVariableIsSet("QSG_DISTANCEFIELD_ANTIALIASING"))
        qputenv("QSG_DISTANCEFIELD_ANTIALIASING", "gray");
}

} // namespace KeRenderLoop
