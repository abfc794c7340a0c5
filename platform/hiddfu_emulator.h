// The emulated Torvu Dongle 3: a backend for the HID DFU library
// (platform/hiddfu_backend.h), which the program chooses where it starts, as
// no driver for a real dongle exists on this platform.
//
// The emulated device follows its options (plugged or not, upgrade time, one
// failing step, a stalled progress, the version text), taken from the
// environment on the library's first use:
//   VANTREL_DONGLE_FILE  names a settings file: one key=value a line, lines
//                        whose first non-blank character is '#' are comments;
//   VANTREL_DONGLE       a list key=value,key=value,... read after the file,
//                        so its entries override the file's.
// Unknown keys and bad values are ignored with a line on stderr.
#pragma once

#include "platform/hiddfu_backend.h"

#include <string>
#include <vector>

namespace hiddfu_emulator {

// The step of an upgrade at which the emulated device fails.
enum class FailStep {
    None,
    Disconnect,      // a disconnect on a connection without an upgrade (or with none open)
    Connect,         // the device is found but cannot be opened
    Start,           // hidDfuUpgradeBin: the device refuses the image (after reading it)
    Result,          // the upgrade ends at once: hidDfuGetResult is not -14 after the start
    Transfer,        // progress reaches 100 but the final result is HIDDFU_E_TRANSFER
    Version,         // hidDfuGetFirmwareVersions fails
    FinalDisconnect, // the disconnect after an upgrade fails (the connection is dropped)
};

struct Options {
    bool plugged = true;
    int upgradeMs = 4000; // time from the start to 100 %
    FailStep fail = FailStep::None;
    int stallAt = -1; // 0..99: progress stops rising there; -1 no stall
    std::string version = "1.7.1";
};

enum { MIN_UPGRADE_MS = 10, MAX_UPGRADE_MS = 600000, MAX_VERSION_BYTES = 255 };

// The emulated device. It lives as long as the process.
HidDfuBackend &Dongle();

// Applies settings text to *options. With `oneEntryPerLine` the text is a
// settings file (entries are lines, '#' lines are comments); otherwise a
// comma-separated list. `source` names the text in the warnings ("file:line"
// or "VANTREL_DONGLE"). Each ignored entry adds one warning.
void ParseSettings(const std::string &text, bool oneEntryPerLine, const std::string &source,
                   Options *options, std::vector<std::string> *warnings);

// The name used in settings for a step ("none", "disconnect", "connect",
// "start", "result", "transfer", "version", "final-disconnect").
const char *FailStepName(FailStep step);

} // namespace hiddfu_emulator

// Control of the emulated dongle, for tests. The program itself never calls
// these.
namespace testhooks {

// Stops any running upgrade (waiting briefly for the device's thread),
// closes the connection, forgets the last upgrade and sets the default
// options. The environment is not read again until ReloadDongleSettings.
void ResetDongle();

// Forgets the options so that the next call on the device (or DongleOptions)
// reads VANTREL_DONGLE_FILE and VANTREL_DONGLE again, as on first use.
void ReloadDongleSettings();

hiddfu_emulator::Options DongleOptions();
// Takes effect for the next call; a running upgrade keeps the options it
// started with.
void SetDongleOptions(const hiddfu_emulator::Options &options);

// Waits up to timeoutMs for the device's upgrade threads to end (none runs
// or all have been told to stop and left). Returns true when none is left.
bool WaitForDongleThreads(int timeoutMs);

} // namespace testhooks
