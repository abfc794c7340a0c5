// Control of the emulated dongle behind platform/hiddfu.h, for tests.
//
// The emulated device normally follows its options (plugged or not, upgrade
// time, one failing step, a stalled progress, the version text), taken from
// the environment on the library's first use:
//   VANTREL_DONGLE_FILE  names a settings file: one key=value a line, lines
//                        whose first non-blank character is '#' are comments;
//   VANTREL_DONGLE       a list key=value,key=value,... read after the file,
//                        so its entries override the file's.
// Unknown keys and bad values are ignored with a line on stderr.
//
// In scripted mode the device model is bypassed: each call returns the next
// value of its own sequence. Every call is recorded in the call log.
// The program itself never calls these.
#pragma once

#include <cstddef>
#include <cstdint>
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
    int upgradeMs = 4000;      // time from the start to 100 %
    FailStep fail = FailStep::None;
    int stallAt = -1;          // 0..99: progress stops rising there; -1 no stall
    std::string version = "1.7.1";
};

enum { MIN_UPGRADE_MS = 10, MAX_UPGRADE_MS = 600000, MAX_VERSION_BYTES = 255 };

// Stops any running upgrade (waiting briefly for the library's thread),
// closes the connection, leaves scripted mode, empties the call log and sets
// the default options. The environment is not read again until
// ReloadSettings.
void Reset();

// Forgets the options so that the next library call (or GetOptions) reads
// VANTREL_DONGLE_FILE and VANTREL_DONGLE again, as on first use.
void ReloadSettings();

Options GetOptions();
// Takes effect for the next call; a running upgrade keeps the options it
// started with.
void SetOptions(const Options &options);

// Applies settings text to *options. With `oneEntryPerLine` the text is a
// settings file (entries are lines, '#' lines are comments); otherwise a
// comma-separated list. `source` names the text in the warnings ("file:line"
// or "VANTREL_DONGLE"). Each ignored entry adds one warning.
void ParseSettings(const std::string &text, bool oneEntryPerLine, const std::string &source,
                   Options *options, std::vector<std::string> *warnings);

// The name used in settings for a step ("none", "disconnect", "connect",
// "start", "result", "transfer", "version", "final-disconnect").
const char *FailStepName(FailStep step);

// ---- scripted mode ----
// Each call takes the next value of its sequence; once a sequence is used up
// its last value repeats; an empty sequence gives 0. hidDfuGetLastError gives
// the next text of `lastErrors` (an empty list: the library's own text).
// hidDfuUpgradeBin with a scripted 0 still reads the image for real and fails
// as the library would when it cannot; a scripted non-zero result skips the
// read. hidDfuGetFirmwareVersions with a scripted 0 writes Options::version
// bounded by *versionLength. No connection or upgrade state is kept.
struct Script {
    std::vector<int32_t> progress;
    std::vector<int32_t> results;
    std::vector<int32_t> disconnect;
    std::vector<int32_t> connect;
    std::vector<int32_t> upgradeBin;
    std::vector<int32_t> firmwareVersions;
    std::vector<int32_t> stop;
    std::vector<std::string> lastErrors;
};
void SetScript(const Script &script); // enters scripted mode, from the start of each sequence
void ClearScript();                   // back to the device model

// ---- call log ----
struct Call {
    std::string name;   // e.g. "hidDfuStop"
    std::string args;   // decimal integers, a quoted path, pointers as "ptr" or "null"
    int32_t result = 0; // 0 for hidDfuGetLastError
    std::string Text() const { return name + "(" + args + ")"; } // "hidDfuStop(100)"
};
// The calls since the last Reset or ClearCallLog, oldest first. Holds the
// latest MAX_LOGGED_CALLS calls; older ones are dropped.
enum { MAX_LOGGED_CALLS = 65536 };
std::vector<Call> CallLog();
std::vector<std::string> CallLogText(); // Call::Text() of each
void ClearCallLog();

// Waits up to timeoutMs for the library's upgrade threads to end (none runs
// or all have been told to stop and left). Returns true when none is left.
bool WaitForThreads(int timeoutMs);

} // namespace hiddfu_emulator
