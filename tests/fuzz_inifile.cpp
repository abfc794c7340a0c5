// libFuzzer target for the INI-file reader: any bytes are read as a file and
// every lookup is tried with small buffers. The sanitizers catch overruns;
// the checks below catch broken results.
#include "platform/inifile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Ends at a character boundary: never with the first byte of a double-byte
// character (counting pairs from the start of the value).
bool EndsOnBoundary(const char *text, std::size_t length)
{
    std::size_t i = 0;
    while (i < length) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        i += (b >= 0x81 && b <= 0xFE) ? 2 : 1;
    }
    return i == length;
}

void TryText(IniText ini, const char *section, const char *key, std::size_t inputSize)
{
    // The whole value: no value is longer than the bytes it was read from.
    std::vector<char> whole(inputSize + 1, 'G');
    const int wholeRc = Ini_GetRawStringIntoBuffer(ini, section, key, whole.data(), whole.size());
    Check(wholeRc == 0 || wholeRc == 1);
    const std::size_t wholeLength = std::strlen(whole.data());

    static const std::size_t sizes[] = {0, 1, 2, 3, 8, 64, 255};
    for (std::size_t size : sizes) {
        char buffer[256 + 1];
        std::memset(buffer, 'G', sizeof buffer);
        const int rc = Ini_GetRawStringIntoBuffer(ini, section, key, buffer, size);
        Check(rc == wholeRc);
        Check(buffer[size] == 'G'); // nothing beyond the buffer
        if (size > 0) {
            const std::size_t length = std::strlen(buffer);
            Check(length < size);
            Check(rc == 1 || length == 0);
            Check(std::memcmp(buffer, whole.data(), length) == 0);
            if (wholeLength < size) {
                // A value that fits comes back whole, whatever its bytes.
                Check(length == wholeLength);
            } else {
                // A cut ends at a character boundary, as late as it can.
                Check(EndsOnBoundary(buffer, length));
                Check(length + 2 >= size);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    IniText ini = Ini_New(0);
    if (ini == nullptr)
        return 0;
    if (Ini_ReadFromMemory(ini, reinterpret_cast<const char *>(data), size) == 0) {
        static const char *const sections[] = {"BASE", " base ", "Other", ""};
        static const char *const keys[] = {"Trans Type",   "Admin Password",
                                           "FreqCal File", "BtAdd File",
                                           "BtName File",  "A",
                                           "P Line0002",   ""};
        for (const char *section : sections) {
            for (const char *key : keys) {
                int value = 0x5A5A5A5A;
                const int rc = Ini_GetInt(ini, section, key, &value);
                Check(rc == 1 || rc == 0 || rc == INI_ERR_INVALID_INTEGER);
                Check(rc == 1 || value == 0x5A5A5A5A);
                TryText(ini, section, key, size);
            }
        }
        // Adding to what was read keeps the object usable.
        Ini_PutInt(ini, "BASE", "Trans Type", -7);
        int value = 0;
        Check(Ini_GetInt(ini, "BASE", "Trans Type", &value) == 1 && value == -7);
        Check(Ini_PutRawString(ini, "BASE", "Admin Password",
                               "a value that is longer than eighty bytes, so that it is cut "
                               "into pieces when written") == 0);
    }
    Ini_Dispose(ini);
    return 0;
}
