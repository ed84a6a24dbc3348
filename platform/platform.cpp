// Anchors the platform object library until its services arrive.
#include "platform/platform.h"
