// Facts about the machine and the user for the platform information query: a volume serial
// stand-in, the battery charge, the user-interface language as a Windows language id, the
// documents and local application-data folders, folder creation and the screen's dots per
// inch. (Files are replaced through platform/files.h, replaceFileContents.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tdl {

// A stable 32-bit number of this machine in place of a volume serial: a hash of the text of
// /etc/machine-id. 0 when the machine has no identity (the caller then uses its own store).
uint32_t volumeSerialNumber();
// The same hash of a machine-id text (blanks and line ends around it ignored); 0 for none.
uint32_t serialFromMachineId(const char* text);

// Battery charge in percent (0..100) of the first battery under /sys/class/power_supply,
// or 255 when the machine has no battery or the charge cannot be read.
uint8_t batteryLifePercent();
// The same, reading the power-supply folders under `folder`.
uint8_t batteryLifePercentIn(const char* folder);

// The user-interface language as a Windows language id (primary language in the low 10
// bits, sublanguage above): from the first non-empty of LC_ALL, LC_MESSAGES and LANG.
uint16_t userInterfaceLanguageId();
// The id of one locale name "language[_TERRITORY][.codeset][@modifier]". "C", "POSIX", an
// empty name and a language this platform cannot name give English (United States), 0x0409.
uint16_t languageIdFromLocale(const char* locale);

// The user's documents folder (the XDG documents directory, else ~/Documents) and the local
// application-data folder ($XDG_DATA_HOME, else ~/.local/share), with '/' separators and no
// closing '/'. False when the user's home folder is unknown. Nothing is created.
bool documentsFolder(std::string& path);
bool localAppDataFolder(std::string& path);

// Creates the folder (and, with withParents, each missing folder above it). True when the
// folder exists afterwards; false when it cannot be made or a file has that name.
bool createFolder(const char* path, bool withParents);

// Horizontal resolution of the first screen in dots per inch as the display server reports
// it; 96 when there is no display or it reports nothing.
int32_t screenDotsPerInch();

} // namespace tdl
