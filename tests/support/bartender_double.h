// An emulated BarTender with scripted results, and a log of the automation
// and file calls, for tests.
//
// The program has no BarTender on this platform: starting it fails with
// "class not registered". The emulated one is registered as BarTender's
// automation server (testhooks::SetBarTenderServer); the handles, reply texts
// and files stay those of the automation layer (platform/automation.h).
#pragma once

#include "platform/automation.h"
#include "support/scripted_calls.h"

#include <string>
#include <vector>

namespace bartender_double {

// Results of the three BarTender calls: each call takes the next value of
// its sequence; once a sequence is used up its last value repeats; an empty
// sequence gives 0. A handle is issued only when creation gives 0. After a
// Quit that gave 0 the application has ended: further calls on its handle
// give AUTOMATION_E_DISCONNECTED (taking no value); the handle must still be
// discarded.
struct BarTender {
    std::vector<HRESULT> create;
    std::vector<HRESULT> quit;
    std::vector<HRESULT> xmlScript;
    std::string reply = "<XMLScript/>"; // reply text of XMLScript
    bool replyOnFailure = false;        // a failing XMLScript hands out the reply as well
};
// Registers the emulated BarTender, sequences from their start.
void SetBarTender(const BarTender &bartender);

// Unregisters BarTender, resets the automation layer
// (testhooks::ResetAutomation: handles, reply texts, files and file faults)
// and empties the call log.
void Reset();

// Faults of the file calls (testhooks::FailFileCalls).
using testhooks::FileCall;
inline void FailFileCalls(FileCall call, int count) { testhooks::FailFileCalls(call, count); }

// A logged call: "CA_DiscardObjHandle" with args "1", its result (0 for
// CA_FreeMemory); Text() gives "CA_DiscardObjHandle(1)".
using Call = LoggedCall;
// Every automation and file call since the last Reset or ClearCallLog,
// oldest first (the latest MAX_LOGGED_CALLS).
enum { MAX_LOGGED_CALLS = CallRecorder::MAX_CALLS };
std::vector<Call> CallLog();
std::vector<std::string> CallLogText();
void ClearCallLog();

inline int LiveObjects() { return testhooks::LiveAutomationObjects(); }
inline int HeldTexts() { return testhooks::HeldAutomationTexts(); }
inline int OpenFiles() { return testhooks::OpenAutomationFiles(); }

} // namespace bartender_double
