// The platform information query: one key text in, one answer text out (platform, device,
// GL entry points, device identity, times, battery, the game's build texts, language,
// folders, DPI), and the three build texts that the compiled game supplies.
#pragma once

#include <cstdint>
#include <ctime>

#include "runtime/string_value.h"

namespace tdl {

// ---- Supplied by the game ----------------------------------------------------------------

// The game's build stamp: compile date and time joined by "-" ("Nov 19 2017-14:30:25").
StringValue getCompiledStamp();
// The game's host-id text: 8 lower-case hexadecimal digits fixed when the game is built.
StringValue getHostIdText();
// The game's version text ("000.001").
StringValue getVersionText();

// ---- The query ---------------------------------------------------------------------------

// Combined by exclusive or with the machine's serial to form the identity of a machine that
// has one.
constexpr uint32_t DEVICE_SERIAL_MASK = 0x7D3A9C51u;
// The identity file in the engine's application-data folder.
constexpr char DEVICE_ID_FILE_NAME[] = "/tindrel.deviceid";
// Answer of ID when a new identity cannot be stored.
constexpr char DEVICE_ID_FAILED[] = "FA17ED";

// The answer for a key compared after upper-casing (only "GLEXT:" is a prefix): "" WIN32,
// DEVICE, GLEXT:name, ID, TIME, UTCTIME, BATTERY, COMPILED, HOSTID, VERSION, LOCALE,
// DOCUMENTS, APPDATA, TEMP, DPI; anything else "NO_DATA". No key raises a runtime error.
StringValue getPlatformInfo(StringValue key);

// Pieces of the query, each the answer of its key.

// "1" when the current GL context has the entry point (name with its letter case), else
// "0" after appending "ext: %-35s   [FAILED]" (no line end) to the diagnostic log.
StringValue glEntryPointAnswer(const char* name);
// The device identity: from the machine's serial, else the identity file, else a new
// identity written to that file ("FA17ED" when it cannot be written).
StringValue deviceIdentity();
// year-mm-dd hh:mm:ss with the year in plain decimal and every other field two digits.
StringValue formatPlatformTime(const std::tm& time);
// The two-letter lower-case code of a Windows language id ("us" for ids outside the table;
// English answers "us" and Greek "gr").
StringValue localeCodeForLanguageId(uint16_t languageId);
// The engine's application-data folder (the local application-data folder + "/Tindrel"),
// created when missing; "NO_DATA" when there is no such folder.
StringValue appDataFolderAnswer();

} // namespace tdl
