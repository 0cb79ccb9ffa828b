#pragma once

class QQmlEngine;
class TrailBoard;
struct TrailBoardServices;

// Hands the classroom's parts to whoever needs them: the long image viewport
// to the documents (context property "getOffSetImage", image provider
// "offsetImage"), and to every board the documents make its services: the
// viewport, the emoticon cache, the lesson-end post and the shape panels.
namespace KeRoomServices {

// Before the first document.
void install(QQmlEngine *engine);
// The services of one board (what install() has every board made with).
TrailBoardServices forBoard(TrailBoard *board);

} // namespace KeRoomServices
