#pragma once
// Start-up binding of the API layer: the player side's API route to ProcessAPI, and the
// lower layers' callback hooks (accounts, ring tables) to the callback manager. The service
// host calls it once, before the listeners open; the callback thread's start and stop are
// the host's game-server steps (StartCallbackThread, StopCallbackThread in Callbacks.h).
namespace zr {

void BindAPIServices();

}  // namespace zr
