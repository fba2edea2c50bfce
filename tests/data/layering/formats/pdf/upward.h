#pragma once

// A family reaching up into the frame that runs it.
#include "engine/engine.h"
#include "readers/fine.h"
