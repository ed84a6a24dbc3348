// The INI commands over the one process-wide document sharedIni: open a file (writing the
// previous one back when it changed), get a value, put or remove a value or a section. The
// document is also written back when the process exits. Main thread only.
#pragma once

#include "storage/storage_globals.h"
#include "runtime/string_value.h"
#include "storage/ini_document.h"

namespace tdl {

// sharedIni, built on first use (empty, not dirty, sections step 128 and minimum 512), when
// flushIniAtExit is also registered with the exit list.
IniFile* getSharedIni();

// iniGetValue on sharedIni.
StringValue iniGet(const char* section, const char* key, const StringValue& defaultValue);

// No INI command records an error code; their failures are lines of the diagnostic log.

// iniPutValue on sharedIni: an empty value removes the key, an empty key the section.
// Memory running out changes nothing and is logged ("ini: out of memory, not put: ...").
void iniPut(const char* section, const StringValue& key, const StringValue& value);

// Writes sharedIni back when dirty, then loads name into it; an empty name just empties it.
// A write-back that fails is logged ("ini: cannot save " + the file name); the changes are
// lost, the old file stays as it was, and the open still goes on. A file that cannot be
// read gives an empty document.
void iniOpen(const StringValue& name);

// Exit-list handler: writes sharedIni back when dirty (a failure is logged, nothing is
// printed), then destroys it. Nothing when it was never built.
void flushIniAtExit();

} // namespace tdl
