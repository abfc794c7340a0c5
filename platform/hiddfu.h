// HID device firmware upgrade (DFU) library: the eight C entry points the
// upgrade job calls, over the device the program chose for it
// (platform/hiddfu_backend.h).
//
// The library serves one connection at a time; its calls take no handle.
// An upgrade, once started, runs in the library's own thread; the caller
// follows it with hidDfuGetProgress and hidDfuGetResult.
//
// Every status call returns 0 for success; hidDfuGetResult returns
// HIDDFU_RUNNING (-14) while an upgrade is under way. After any call,
// hidDfuGetLastError gives a text on what that call did. With no backend
// chosen every status call fails with HIDDFU_E_NO_BACKEND and a text that
// says so.
#pragma once

#include "platform/hiddfu_backend.h"

#include <cstdint>

// Largest firmware image hidDfuUpgradeBin reads (16 MiB).
enum { HIDDFU_MAX_IMAGE_BYTES = 16 * 1024 * 1024 };

extern "C" {

// Opens the device with these four values. On success writes a handle value
// (1) through `handle` when it is not null; the value has no further use.
// Refused while a connection is open.
int32_t hidDfuConnect(int32_t vid, int32_t pid, int32_t usage, int32_t usagePage, int32_t *handle);

// Closes the connection. With nothing connected it succeeds. A running
// upgrade is stopped first (its result becomes HIDDFU_E_STOPPED).
int32_t hidDfuDisconnect(void);

// Reads the whole image at `path` and starts sending it to the device; returns
// once the transfer runs in the library's thread. Needs a connection and no
// running upgrade. The path is copied at once; the caller may reuse it.
int32_t hidDfuUpgradeBin(const char *path);

// Percentage of the current (or last) upgrade, 0 to 100.
int32_t hidDfuGetProgress(void);

// HIDDFU_RUNNING while the upgrade runs, 0 once it ended well, another
// negative code when it failed, was stopped, or none was started.
int32_t hidDfuGetResult(void);

// Copies the device's firmware version text into `version`, which has room
// for *versionLength bytes including the terminator; a longer text is cut at
// a character boundary. *versionLength then holds the size the whole text
// needs (terminator included), so a value above the buffer size tells that
// it was cut. `flag` 0 asks for the application firmware's version; other
// values are treated alike. Refused while an upgrade runs.
int32_t hidDfuGetFirmwareVersions(char *version, uint16_t *versionLength, uint8_t flag);

// Text on the result of the last call; never null. The text stays valid and
// unchanged until the caller's next call of hidDfuGetLastError (the upgrade
// thread never changes it).
const char *hidDfuGetLastError(void);

// Stops a running upgrade and waits up to `waitMs` milliseconds (at most
// 10000; 0 or less: no wait) for the library's thread to end. Succeeds also
// when nothing runs.
int32_t hidDfuStop(int32_t waitMs);

} // extern "C"
