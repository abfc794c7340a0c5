// The device behind the HID DFU library (platform/hiddfu.h), and the result
// codes that the library and its backends share.
//
// The library's entry points check their arguments, copy the image path,
// read the image, bound the version copy and keep the last-error text; what
// the device answers comes from a backend. The library knows no backend of
// its own: the program chooses the emulated Torvu Dongle 3
// (platform/hiddfu_emulator.h) where it starts, and tests choose theirs, both
// through HidDfuSetBackend.
//
// The library calls its backend one call at a time (it holds its own lock),
// except while it reads an image and while hidDfuStop waits in
// WaitForStopped: the other calls may come meanwhile. Each call that changes
// the last error writes the text hidDfuGetLastError hands out afterwards into
// *text.
#pragma once

#include "platform/call_trace.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Result codes of the library's calls, which its backends give too. Only 0
// and HIDDFU_RUNNING have a meaning callers rely on; the others say which
// kind of failure it was.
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
    HIDDFU_E_NO_BACKEND = -15,       // no backend has been chosen (HidDfuSetBackend)
};

class HidDfuBackend {
public:
    virtual ~HidDfuBackend() = default;

    // hidDfuConnect; the library writes the handle value when this gives 0.
    virtual int32_t Connect(int32_t vid, int32_t pid, int32_t usage, int32_t usagePage,
                            std::string *text) = 0;
    virtual int32_t Disconnect(std::string *text) = 0;

    // hidDfuUpgradeBin in its three steps around the image read. BeginUpgrade
    // gives 0 when the image may be read, or the status that refuses the
    // call. After a read, StartUpgrade gets the image's path and size, or
    // StartNotRead is called when the image could not be read.
    virtual int32_t BeginUpgrade(std::string *text) = 0;
    virtual int32_t StartUpgrade(const std::string &path, std::size_t size, std::string *text) = 0;
    virtual void StartNotRead() = 0;

    // hidDfuGetProgress; the last error stays as it was.
    virtual int32_t Progress() = 0;
    virtual int32_t Result(std::string *text) = 0;
    // Called once the caller's buffer is known to have room; with 0 the
    // library copies *version into it, bounded by the buffer.
    virtual int32_t FirmwareVersion(std::string *version, std::string *text) = 0;
    // hidDfuStop in two steps. Stop tells a running upgrade to end and sets
    // *wait when there is a thread to wait for; the library then calls
    // WaitForStopped without its lock, so that a long wait holds up no other
    // call, and takes *text as the last error once the wait is over.
    virtual int32_t Stop(std::string *text, bool *wait) = 0;
    virtual void WaitForStopped(int32_t waitMs) { (void)waitMs; }

    // hidDfuGetLastError, when the last call's text came from the backend: a
    // backend may hand out a text of its own instead (true, *text set).
    virtual bool LastErrorText(std::string *text)
    {
        (void)text;
        return false;
    }
};

// Makes the library talk to `backend` from the next call on; nullptr leaves
// it with none, and every call fails with HIDDFU_E_NO_BACKEND. The backend
// must outlive its use. The program chooses its backend once, before its
// first library call.
void HidDfuSetBackend(HidDfuBackend *backend);

// printf-style formatting into a string of any length (the library's and the
// backends' texts).
std::string HidDfuFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));

namespace testhooks {
// Called after each entry point, under the library's lock, with its name
// ("hidDfuStop"), its arguments as text and its result (0 for
// hidDfuGetLastError). An empty observer stops the calls. The program itself
// never calls these.
void SetHidDfuCallObserver(CallObserver observer);

// Sets the last-error text back to the library's first ("no error").
void ResetHidDfuLastError();
} // namespace testhooks
