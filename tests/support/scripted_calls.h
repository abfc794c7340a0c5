// What the scripted test doubles share: results taken from sequences, and a
// bounded log of the calls a library layer reports to its call observer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// The value at *at in values, moving *at on; once the sequence is used up its
// last value repeats; an empty sequence gives `empty`.
template <typename T> T NextOf(const std::vector<T> &values, std::size_t *at, T empty)
{
    if (values.empty())
        return empty;
    const std::size_t i = std::min(*at, values.size() - 1);
    if (*at < values.size())
        ++*at;
    return values[i];
}

struct LoggedCall {
    std::string name;   // e.g. "hidDfuStop"
    std::string args;   // decimal integers, quoted texts, pointers as "ptr" or "null"
    int32_t result = 0; // the call's result
    std::string Text() const { return name + "(" + args + ")"; } // "hidDfuStop(100)"
};

// The latest MAX_CALLS calls, oldest first; older ones are dropped. Safe from
// any thread.
class CallRecorder {
public:
    enum { MAX_CALLS = 65536 };
    void Record(const char *name, const std::string &args, int32_t result);
    std::vector<LoggedCall> Calls();
    std::vector<std::string> Texts(); // LoggedCall::Text() of each
    void Clear();

private:
    std::mutex mutex_;
    std::deque<LoggedCall> calls_;
};
