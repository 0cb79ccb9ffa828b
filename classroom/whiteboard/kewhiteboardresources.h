#pragma once

// The whiteboard library's own resources: the board's cursor pictures
// (":/images/...") and the two shape panel documents. A static library's
// resources are registered by hand; every user of them calls init() first
// (it does the work once).
namespace KeWhiteboardResources {
void init();
}
