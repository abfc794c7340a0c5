// The seam through which tests watch a library layer's calls (the HID DFU
// library, the automation calls): the layer reports each call with its name,
// its arguments as text and its result.
//
// The program sets no observer, and then a report costs one test of an empty
// function object: the argument text is written only when someone listens.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace testhooks {
// Called with a call's name ("hidDfuStop"), its arguments as text (decimal
// integers, quoted texts, pointers as "ptr" or "null") and its result.
using CallObserver = std::function<void(const char *name, const std::string &args, int32_t result)>;
} // namespace testhooks

// One layer's observer. It has no lock of its own: the layer sets it and
// reports to it under the layer's lock, so the observer sees the calls one at
// a time and in their order.
class CallTrace {
public:
    // An empty observer stops the reports.
    void SetObserver(testhooks::CallObserver observer) { observer_ = std::move(observer); }

    // Reports a call. `args` is a callable that gives the argument text; it
    // is called only when an observer is set.
    template <typename Args> void Report(const char *name, int32_t result, Args &&args)
    {
        if (observer_)
            observer_(name, std::forward<Args>(args)(), result);
    }

    // Reports a call that takes no arguments.
    void Report(const char *name, int32_t result)
    {
        if (observer_)
            observer_(name, std::string(), result);
    }

private:
    testhooks::CallObserver observer_;
};

// Argument texts: a text in double quotes, or "null"; "ptr" or "null".
std::string CallArgText(const char *text);
const char *CallArgPointer(const void *pointer);
