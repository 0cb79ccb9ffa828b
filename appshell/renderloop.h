#pragma once

class QByteArray;

// Which thread Qt Quick renders on. A software OpenGL rasterizes on threads of
// its own, so a render thread adds no parallelism there; it only costs a
// second set of font engines and glyph caches and the hand-over of every
// frame. With such a driver the scene is rendered on the UI thread; with a
// graphics processor Qt's own choice stands.
namespace KeRenderLoop {

// The graphics settings of this system that must be in place before the
// application object is made (OpenGL ES on Windows, grey text elsewhere).
void prepareApplication();

// True for the GL_RENDERER texts of rasterizers that run on the processor.
bool isSoftwareRenderer(const QByteArray &glRenderer);

// Asks the shared OpenGL context for its renderer and sets QSG_RENDER_LOOP to
// "basic" for a software one, unless the user has set it. Call after the
// application object is made (with shared contexts) and before the first
// window. Returns the renderer text, empty when there is no OpenGL.
QByteArray choose();

} // namespace KeRenderLoop
