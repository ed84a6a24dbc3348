// The scripted machine serial (see machine_serial_fake_testlib.h).
#include "system/machine_serial_fake_testlib.h"

#include "platform/sysinfo.h"

namespace tdl {

namespace fake_serial {
uint32_t value = 0;
}

uint32_t volumeSerialNumber() {
    return fake_serial::value;
}

} // namespace tdl
