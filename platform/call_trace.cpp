// The argument texts of the call reports (platform/call_trace.h).

#include "platform/call_trace.h"

std::string CallArgText(const char *text)
{
    return text == nullptr ? "null" : "\"" + std::string(text) + "\"";
}

const char *CallArgPointer(const void *pointer) { return pointer == nullptr ? "null" : "ptr"; }
