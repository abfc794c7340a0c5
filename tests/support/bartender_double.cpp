// The emulated BarTender and the call log behind tests/support/bartender_double.h.

#include "support/bartender_double.h"

#include <mutex>

namespace bartender_double {
namespace {

class EmulatedBarTender : public BarTenderServer {
public:
    void Load(const BarTender &bartender)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bartender_ = bartender;
        createAt_ = quitAt_ = scriptAt_ = 0;
    }

    HRESULT NewApplication() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return NextOf<HRESULT>(bartender_.create, &createAt_, 0);
    }
    HRESULT Quit(int) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return NextOf<HRESULT>(bartender_.quit, &quitAt_, 0);
    }
    HRESULT XMLScript(const char *, int, bool *hasReply, std::string *reply) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const HRESULT rc = NextOf<HRESULT>(bartender_.xmlScript, &scriptAt_, 0);
        *hasReply = rc == 0 || bartender_.replyOnFailure;
        *reply = bartender_.reply;
        return rc;
    }

private:
    std::mutex mutex_;
    BarTender bartender_;
    std::size_t createAt_ = 0, quitAt_ = 0, scriptAt_ = 0;
};

EmulatedBarTender &Emulated()
{
    // Never deleted: any thread may still call in at exit.
    static EmulatedBarTender *emulated = new EmulatedBarTender;
    return *emulated;
}

CallRecorder &TheLog()
{
    static CallRecorder *log = new CallRecorder;
    return *log;
}

// Every automation and file call of the test program is logged, from its start.
const bool kLogging = [] {
    testhooks::SetAutomationCallObserver(
        [](const char *name, const std::string &args, int32_t result) {
            TheLog().Record(name, args, result);
        });
    return true;
}();

} // namespace

void SetBarTender(const BarTender &bartender)
{
    Emulated().Load(bartender);
    testhooks::SetBarTenderServer(&Emulated());
}

void Reset()
{
    (void)kLogging;
    testhooks::SetBarTenderServer(nullptr);
    Emulated().Load(BarTender());
    testhooks::ResetAutomation();
    ClearCallLog();
}

std::vector<Call> CallLog() { return TheLog().Calls(); }

std::vector<std::string> CallLogText() { return TheLog().Texts(); }

void ClearCallLog() { TheLog().Clear(); }

} // namespace bartender_double
