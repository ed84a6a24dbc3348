// Common definitions of the platform layer. The engine includes only platform/*.h for
// system services; each header documents one service's contract.
#pragma once
