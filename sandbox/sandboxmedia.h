#pragma once

#include <QByteArray>

// Short media files of the demo cloud disk, made on the spot: nothing to
// download or to keep in the source tree.
namespace SandboxMedia {

// A WAV file (16-bit mono PCM, 22050 Hz): a few notes starting at baseHz.
QByteArray wav(int milliseconds, int baseHz = 440);
// An AVI file of Motion-JPEG frames: a ball crossing a coloured field. The
// hue tells files of different seeds apart.
QByteArray avi(int width, int height, int frames, int fps, int seed = 0);

} // namespace SandboxMedia
