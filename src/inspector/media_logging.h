#pragma once

namespace tavrel {

// Keeps Qt Multimedia's own diagnostics (a missing sound server, pipeline
// warnings) off the console; the player's failures reach the program through
// its notifications instead. Leaves the user's own logging rules in force.
void quiet_media_logging();

}  // namespace tavrel
