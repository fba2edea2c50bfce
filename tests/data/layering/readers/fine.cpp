#include "core/upward.h"
#include <QString>
#include "unknown/not_ours.h"
