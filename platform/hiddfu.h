// HID device firmware upgrade (DFU) library: the eight C entry points the
// upgrade job calls, here over an emulated Torvu Dongle 3 (vendor 0x0A12,
// product 0x4007, usage page 0xFF00, usage 1).
//
// The library serves one connection at a time; its calls take no handle.
// An upgrade, once started, runs in the library's own thread; the caller
// follows it with hidDfuGetProgress and hidDfuGetResult.
//
// Every status call returns 0 for success; hidDfuGetResult returns
// HIDDFU_RUNNING (-14) while an upgrade is under way. After any call,
// hidDfuGetLastError gives a text on what that call did.
//
// The emulated device is configured by the environment (VANTREL_DONGLE,
// VANTREL_DONGLE_FILE) and, in tests, by platform/hiddfu_emulator.h.
#pragma once

#include <cstdint>

// Result codes. Only 0 and HIDDFU_RUNNING have a meaning callers rely on;
// the others say which kind of failure it was.
enum {
    HIDDFU_OK = 0,
    HIDDFU_E_NOT_FOUND = -1,         // no device with the given IDs is plugged in
    HIDDFU_E_OPEN = -2,              // the device is there but could not be opened
    HIDDFU_E_ALREADY_CONNECTED = -3, // a connection is open already
    HIDDFU_E_NOT_CONNECTED = -4,     // the call needs an open connection
    HIDDFU_E_ARGUMENT = -5,          // null pointer or no room in a buffer
    HIDDFU_E_FILE = -6,              // the image is missing, unreadable, empty or too large
    HIDDFU_E_BUSY = -7,              // an upgrade is running
    HIDDFU_E_REFUSED = -8,           // the device refused the image
    HIDDFU_E_TRANSFER = -9,          // the transfer ended in failure
    HIDDFU_E_STOPPED = -10,          // the upgrade was stopped (hidDfuStop or disconnect)
    HIDDFU_E_NO_UPGRADE = -11,       // no upgrade has been started
    HIDDFU_E_DEVICE = -12,           // the device did not answer a request
    HIDDFU_E_THREAD = -13,           // the upgrade thread could not be started
    HIDDFU_RUNNING = -14,            // hidDfuGetResult: the upgrade is still running
};

// Largest firmware image hidDfuUpgradeBin reads (16 MiB).
enum { HIDDFU_MAX_IMAGE_BYTES = 16 * 1024 * 1024 };

extern "C" {

// Opens the device with these four values. On success writes a handle value
// (1) through `handle` when it is not null; the value has no further use.
// Refused while a connection is open.
int32_t hidDfuConnect(int32_t vid, int32_t pid, int32_t usage, int32_t usagePage,
                      int32_t *handle);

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
