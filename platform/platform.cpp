// The common definitions of the platform layer (see platform.h).
#include "platform/platform.h"
