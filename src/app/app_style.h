#pragma once

#include <string>

namespace tavrel {

// The one style sheet of the application: the dark look, every colour taken
// from the palette. Set on the application object before any window exists.
extern const std::string APPLICATION_STYLE;

}  // namespace tavrel
