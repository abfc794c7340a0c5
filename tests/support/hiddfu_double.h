// A scripted stand-in for the device behind the HID DFU library, and a log
// of the library's calls, for tests.
//
// The test program talks to the emulated dongle from its start, as the
// program does. In scripted mode the emulated dongle is bypassed: each call
// returns the next value of its own sequence. Every library call is recorded
// in the call log, whichever device answers it.
#pragma once

#include "support/scripted_calls.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hiddfu_double {

// Each call takes the next value of its sequence; once a sequence is used up
// its last value repeats; an empty sequence gives 0. hidDfuGetLastError gives
// the next text of `lastErrors` (an empty list: the library's own text).
// hidDfuUpgradeBin with a scripted 0 still reads the image for real and fails
// as the library would when it cannot; a scripted non-zero result skips the
// read. hidDfuGetFirmwareVersions with a scripted 0 writes the emulated
// dongle's version option bounded by *versionLength. No connection or upgrade
// state is kept.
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
void ClearScript();                   // back to the emulated dongle

// A logged call: "hidDfuStop" with args "100", its result (0 for
// hidDfuGetLastError); Text() gives "hidDfuStop(100)".
using Call = LoggedCall;
// The calls since the last Reset or ClearCallLog, oldest first. Holds the
// latest MAX_LOGGED_CALLS calls; older ones are dropped.
enum { MAX_LOGGED_CALLS = CallRecorder::MAX_CALLS };
std::vector<Call> CallLog();
std::vector<std::string> CallLogText(); // Call::Text() of each
void ClearCallLog();

// Leaves scripted mode, resets the emulated dongle (testhooks::ResetDongle)
// and the library's last error, and empties the call log.
void Reset();

} // namespace hiddfu_double
