// libFuzzer target for the INI-file library's round trip: whatever the reader
// takes from any bytes is written as a save writes it (piece lines for long
// values included) and read again, and must come back as the same sections,
// keys and values in the same order. A writer may refuse an object that
// cannot be written so (a line that would pass the reader's 255 bytes), but
// only with its line-length result.
#include "platform/inifile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "round trip: %s\n", what);
        std::abort();
    }
}

struct Object {
    Object() : ini(Ini_New(0)) {}
    ~Object() { Ini_Dispose(ini); }
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;
    IniText ini;
};

// No line of the text is longer than the reader takes.
bool LinesFit(const std::string &text)
{
    std::size_t length = 0;
    for (const char c : text) {
        if (c == '\r' || c == '\n')
            length = 0;
        else if (++length > INI_MAX_LINE_LENGTH)
            return false;
    }
    return true;
}

void SameContents(const std::vector<testhooks::IniSectionContents> &before,
                  const std::vector<testhooks::IniSectionContents> &after)
{
    Check(before.size() == after.size(), "the number of sections changed");
    for (std::size_t i = 0; i < before.size(); ++i) {
        Check(before[i].name == after[i].name, "a section name changed");
        Check(before[i].items.size() == after[i].items.size(), "the number of items changed");
        for (std::size_t j = 0; j < before[i].items.size(); ++j) {
            Check(before[i].items[j].first == after[i].items[j].first, "a key changed");
            Check(before[i].items[j].second == after[i].items[j].second, "a value changed");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Object first;
    if (first.ini == nullptr ||
        Ini_ReadFromMemory(first.ini, reinterpret_cast<const char *>(data), size) != 0)
        return 0;
    std::string text;
    const int rc = testhooks::IniWrittenText(first.ini, &text);
    Check(rc == 0 || rc == INI_ERR_LINE_TOO_LONG, "the writer refused for another reason");
    if (rc != 0)
        return 0;
    Check(LinesFit(text), "a written line is longer than the reader takes");

    Object second;
    Check(second.ini != nullptr, "no second object");
    Check(Ini_ReadFromMemory(second.ini, text.data(), text.size()) == 0,
          "the written text is refused");
    SameContents(testhooks::IniContents(first.ini), testhooks::IniContents(second.ini));

    // What was read back is written and read back the same way again.
    std::string again;
    Check(testhooks::IniWrittenText(second.ini, &again) == 0, "the second write is refused");
    Object third;
    Check(third.ini != nullptr && Ini_ReadFromMemory(third.ini, again.data(), again.size()) == 0,
          "the second written text is refused");
    SameContents(testhooks::IniContents(second.ini), testhooks::IniContents(third.ini));
    return 0;
}
