// The device behind the HID DFU library (platform/hiddfu.h).
//
// The library's entry points check their arguments, copy the image path,
// read the image, bound the version copy and keep the last-error text; what
// the device answers comes from a backend. The program's backend is the
// emulated Torvu Dongle 3 (platform/hiddfu_emulator.h); tests may install
// another one through testhooks::SetHidDfuBackend.
//
// The library calls its backend one call at a time (it holds its own lock),
// except while it reads an image and while hidDfuStop waits in
// WaitForStopped: the other calls may come meanwhile. Each call that changes
// the last error writes the text hidDfuGetLastError hands out afterwards into
// *text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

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

// printf-style formatting into a string of any length (the library's texts).
std::string HidDfuFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));

namespace testhooks {
// Makes the library talk to `backend` instead of the emulated dongle; nullptr
// restores the emulated dongle. The backend must outlive its use. The
// program itself never calls these.
void SetHidDfuBackend(HidDfuBackend *backend);

// Called after each entry point, under the library's lock, with its name
// ("hidDfuStop"), its arguments as text (decimal integers, a quoted path,
// pointers as "ptr" or "null") and its result (0 for hidDfuGetLastError).
// An empty observer stops the calls.
using HidDfuCallObserver =
    std::function<void(const char *name, const std::string &args, int32_t result)>;
void SetHidDfuCallObserver(HidDfuCallObserver observer);

// Sets the last-error text back to the library's first ("no error").
void ResetHidDfuLastError();
} // namespace testhooks
