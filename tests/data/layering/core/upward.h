#pragma once

#include "readers/fine.h"
#include "engine/engine.h"
