#include "core/upward.h"
