#pragma once

class QByteArray;

#include <QString>

// Which thread Qt Quick renders on. A software OpenGL rasterizes on threads of
// its own, so a render thread adds no parallelism there; it only costs a
// second set of font engines and glyph caches and the hand-over of every
// frame. With such a driver the scene is rendered on the UI thread; with a
// graphics processor Qt's own choice stands.
//
// A window that needs no OpenGL of its own (no web views, no shader effects)
// can go further on such a driver and draw with Qt Quick's raster renderer:
// a software OpenGL compiles every shader and state the first frame uses with
// its own compiler, which costs the classroom window a third of its start-up,
// and then rasterizes text and pictures no faster than the raster engine.
namespace KeRenderLoop {

enum class SoftwareGl {
    RenderOnUiThread, // OpenGL, on the UI thread
    RasterSceneGraph, // Qt Quick's raster renderer, no OpenGL at all
};

// The graphics settings of this system that must be in place before the
// application object is made (OpenGL ES on Windows, grey text elsewhere).
void prepareApplication();

// True for the GL_RENDERER texts of rasterizers that run on the processor.
bool isSoftwareRenderer(const QByteArray &glRenderer);

// The scene graph backend for a window on this renderer: "software" for a
// software one when the window asked for the raster renderer, otherwise empty
// (Qt's own choice).
QString sceneGraphBackend(const QByteArray &glRenderer, SoftwareGl onSoftwareGl);

// Asks the shared OpenGL context for its renderer and, for a software one,
// sets QSG_RENDER_LOOP to "basic" or picks the raster renderer, as asked;
// what the user has set (QSG_RENDER_LOOP, QT_QUICK_BACKEND) stands. Call after
// the application object is made (with shared contexts) and before the first
// window. Returns the renderer text, empty when there is no OpenGL.
QByteArray choose(SoftwareGl onSoftwareGl = SoftwareGl::RenderOnUiThread);

} // namespace KeRenderLoop
