// The call log behind tests/support/scripted_calls.h.

#include "support/scripted_calls.h"

void CallRecorder::Record(const char *name, const std::string &args, int32_t result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (calls_.size() >= MAX_CALLS)
        calls_.pop_front();
    LoggedCall call;
    call.name = name;
    call.args = args;
    call.result = result;
    calls_.push_back(std::move(call));
}

std::vector<LoggedCall> CallRecorder::Calls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::vector<LoggedCall>(calls_.begin(), calls_.end());
}

std::vector<std::string> CallRecorder::Texts()
{
    std::vector<std::string> texts;
    for (const LoggedCall &call : Calls())
        texts.push_back(call.Text());
    return texts;
}

void CallRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}
