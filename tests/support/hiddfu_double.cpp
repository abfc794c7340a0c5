// The scripted device and the call log behind tests/support/hiddfu_double.h.

#include "support/hiddfu_double.h"

#include "platform/hiddfu.h"
#include "platform/hiddfu_backend.h"
#include "platform/hiddfu_emulator.h"

#include <mutex>

namespace hiddfu_double {
namespace {

// The scripted mode's own text for a status; the script's texts are handed
// out by hidDfuGetLastError itself.
std::string ScriptedText(int32_t status)
{
    return status == 0 ? "no error" : "scripted failure " + std::to_string(status);
}

class ScriptedDongle : public HidDfuBackend {
public:
    void Load(const Script &script)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        script_ = script;
        progressAt_ = resultsAt_ = disconnectAt_ = connectAt_ = 0;
        upgradeBinAt_ = versionsAt_ = stopAt_ = lastErrorsAt_ = 0;
    }

    int32_t Connect(int32_t, int32_t, int32_t, int32_t, std::string *text) override
    {
        return Status(script_.connect, &connectAt_, text);
    }
    int32_t Disconnect(std::string *text) override
    {
        return Status(script_.disconnect, &disconnectAt_, text);
    }
    int32_t BeginUpgrade(std::string *text) override
    {
        return Status(script_.upgradeBin, &upgradeBinAt_, text);
    }
    int32_t StartUpgrade(const std::string &, std::size_t, std::string *text) override
    {
        *text = ScriptedText(HIDDFU_OK);
        return HIDDFU_OK;
    }
    void StartNotRead() override {}
    int32_t Progress() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return NextOf<int32_t>(script_.progress, &progressAt_, 0);
    }
    int32_t Result(std::string *text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int32_t result = NextOf<int32_t>(script_.results, &resultsAt_, 0);
        *text = result == HIDDFU_RUNNING ? "upgrade in progress" : ScriptedText(result);
        return result;
    }
    int32_t FirmwareVersion(std::string *version, std::string *text) override
    {
        const int32_t status = Status(script_.firmwareVersions, &versionsAt_, text);
        if (status == HIDDFU_OK)
            *version = testhooks::DongleOptions().version;
        return status;
    }
    int32_t Stop(std::string *text, bool *) override
    {
        return Status(script_.stop, &stopAt_, text);
    }
    bool LastErrorText(std::string *text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (script_.lastErrors.empty())
            return false;
        *text = NextOf<std::string>(script_.lastErrors, &lastErrorsAt_, std::string());
        return true;
    }

private:
    int32_t Status(const std::vector<int32_t> &values, std::size_t *at, std::string *text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int32_t status = NextOf<int32_t>(values, at, 0);
        *text = ScriptedText(status);
        return status;
    }

    std::mutex mutex_;
    Script script_;
    std::size_t progressAt_ = 0, resultsAt_ = 0, disconnectAt_ = 0, connectAt_ = 0,
                upgradeBinAt_ = 0, versionsAt_ = 0, stopAt_ = 0, lastErrorsAt_ = 0;
};

ScriptedDongle &Scripted()
{
    static ScriptedDongle *scripted = new ScriptedDongle;
    return *scripted;
}

CallRecorder &TheLog()
{
    static CallRecorder *log = new CallRecorder;
    return *log;
}

// The test program, as the program does, talks to the emulated dongle from
// its start, and logs every library call.
const bool kLogging = [] {
    HidDfuSetBackend(&hiddfu_emulator::Dongle());
    testhooks::SetHidDfuCallObserver([](const char *name, const std::string &args, int32_t result) {
        TheLog().Record(name, args, result);
    });
    return true;
}();

} // namespace

void SetScript(const Script &script)
{
    testhooks::DongleOptions(); // the settings are read on first use, as without a script
    Scripted().Load(script);
    HidDfuSetBackend(&Scripted());
}

void ClearScript()
{
    HidDfuSetBackend(&hiddfu_emulator::Dongle());
    Scripted().Load(Script());
}

std::vector<Call> CallLog() { return TheLog().Calls(); }

std::vector<std::string> CallLogText() { return TheLog().Texts(); }

void ClearCallLog() { TheLog().Clear(); }

void Reset()
{
    (void)kLogging;
    ClearScript();
    testhooks::ResetDongle();
    testhooks::ResetHidDfuLastError();
    ClearCallLog();
}

} // namespace hiddfu_double
