/*
 * Detects a software OpenGL rasterizer by a substring of the GL_RENDERER text. choose() reads the
 * renderer through the global share context on an offscreen surface. For a software rasterizer it
 * forces the basic render loop, and with RasterSceneGraph it also selects the software scene graph
 * backend. Neither change is made when the user has set the matching environment variables.
 */
#include "renderloop.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

namespace KeRenderLoop {

bool isSoftwareRenderer(const QByteArray &glRenderer)
{
    // Mesa's llvmpipe, softpipe and classic swrast, SwiftShader, and WARP
    // (through ANGLE: "ANGLE (Microsoft Basic Render Driver Direct3D11 ...)").
    static const char *const kSoftware[]
        = { "llvmpipe", "softpipe", "software rasterizer", "swiftshader", "microsoft basic render driver" };
    // Matching ignores case and works by substring, so "llvmpipe (LLVM ...)" matches "llvmpipe".
    const QByteArray name = glRenderer.toLower();
    for (const char *software : kSoftware) {
        if (name.contains(software))
            return true;
    }
    return false;
}

QString sceneGraphBackend(const QByteArray &glRenderer, SoftwareGl onSoftwareGl)
{
    if (onSoftwareGl == SoftwareGl::RasterSceneGraph && isSoftwareRenderer(glRenderer))
        return QStringLiteral("software");
    return {};
}

QByteArray choose(SoftwareGl onSoftwareGl)
{
    QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    // Without a global share context, nothing is read or set and the result is empty.
    if (!shared)
        return {};
    QOffscreenSurface surface;
    surface.setFormat(shared->format());
    // The context must be current on a surface before glGetString answers, and an offscreen
    // surface needs no window.
    surface.create();
    if (!surface.isValid() || !shared->makeCurrent(&surface))
        return {};
    const auto *text = reinterpret_cast<const char *>(shared->functions()->glGetString(GL_RENDERER));
    const QByteArray renderer(text ? text : "");
    shared->doneCurrent();
    if (isSoftwareRenderer(renderer) && !qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    const QString backend = sceneGraphBackend(renderer, onSoftwareGl);
    if (!backend.isEmpty() && !qEnvironmentVariableIsSet("QT_QUICK_BACKEND")
        && !qEnvironmentVariableIsSet("QMLSCENE_DEVICE"))
        QQuickWindow::setSceneGraphBackend(backend);
    return renderer;
}

} // namespace KeRenderLoop
