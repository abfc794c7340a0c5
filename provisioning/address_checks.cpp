#include "provisioning/address_checks.h"

#include "app/jobs.h"
#include "app/vantrel.h"
#include "platform/cp936.h"
#include "platform/ui.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct AddressPart {
    int control;
    std::size_t length; // required length in bytes
    const char *lengthMessage;
    const char *formatMessage;
};

const AddressPart kNap = {MAIN_NAP, 4, "NAP输入长度有误，请核对", "NAP输入格式有误，请核对"};
const AddressPart kUap = {MAIN_UAP, 2, "UAP输入长度有误，请核对", "UAP输入格式有误，请核对"};
const AddressPart kLap = {MAIN_LAP, 6, "LAP输入长度有误，请核对", "LAP输入格式有误，请核对"};

int CheckAddressPart(int event, const AddressPart &part)
{
    if (event != EVENT_VAL_CHANGED)
        return 0;
    SetCtrlVal(mainPanel, MAIN_ADDR_CHECK_MSG, "");
    char text[ADDR_CHECK_BUFFER_SIZE] = {0};
    GetCtrlVal(mainPanel, part.control, text);
    if (std::strlen(text) != part.length)
        SetCtrlVal(mainPanel, MAIN_ADDR_CHECK_MSG, part.lengthMessage);
    else if (IsHexString(text) != 1)
        SetCtrlVal(mainPanel, MAIN_ADDR_CHECK_MSG, part.formatMessage);
    return 0;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// One term d * 16^k as a 64-bit pattern, the way the double to 64-bit
// conversion gives it: terms from 2^63 up go through t - 2^63 and get 2^63
// back; a value that cannot be converted gives the pattern 2^63.
uint64_t TermPattern(double term)
{
    const double two63 = 9223372036854775808.0;
    const uint64_t top = uint64_t{1} << 63;
    if (term >= two63) {
        const double rest = term - two63;
        const uint64_t low =
            rest >= two63 ? top : static_cast<uint64_t>(static_cast<int64_t>(rest));
        return low + top;
    }
    if (term < -two63)
        return top;
    return static_cast<uint64_t>(static_cast<int64_t>(term));
}

} // namespace

int BtAddVerify1(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
                 int /*eventData1*/, int /*eventData2*/)
{
    return CheckAddressPart(event, kNap);
}
VANTREL_CTRL_CALLBACK(BtAddVerify1);

int BtAddVerify2(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
                 int /*eventData1*/, int /*eventData2*/)
{
    return CheckAddressPart(event, kUap);
}
VANTREL_CTRL_CALLBACK(BtAddVerify2);

int BtAddVerify3(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
                 int /*eventData1*/, int /*eventData2*/)
{
    return CheckAddressPart(event, kLap);
}
VANTREL_CTRL_CALLBACK(BtAddVerify3);

int IsHexString(const char *text)
{
    const std::size_t length = std::strlen(text);
    for (std::size_t i = 0; i < length; ++i)
        if (!IsHexDigit(text[i]))
            return 0;
    return 1;
}

int HexCharToValue(signed char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return -1;
}

uint64_t HexStringToInt64(const char *text)
{
    if (text == nullptr)
        return ~uint64_t{0};
    const std::size_t length = std::strlen(text);
    if (length == 0)
        return 0; // the terminator alone, at position -1: -1/16 truncates to 0
    // Characters at positions 128 and beyond are left out: 16^k is 0 modulo
    // 2^64 there, and the digit table holds 128.
    const std::size_t tableSize = HEX_DIGIT_TABLE_SIZE;
    const std::size_t count = length < tableSize ? length : tableSize;
    const char *first = text + (length - count);
    int digits[HEX_DIGIT_TABLE_SIZE] = {0};
    for (std::size_t i = 0; i < count; ++i)
        digits[i] = HexCharToValue(static_cast<signed char>(first[i]));
    uint64_t sum = 0;
    for (std::size_t i = count; i-- > 0;) {
        const int position = static_cast<int>(count - 1 - i);
        // 16^k is 2^(4k): every term is exact in double precision.
        sum += TermPattern(std::ldexp(static_cast<double>(digits[i]), 4 * position));
    }
    return sum;
}

void SplitHexWords(const char *text, uint16_t (&values)[SPLIT_HEX_MAX_WORDS])
{
    char words[SPLIT_HEX_MAX_WORDS][SPLIT_HEX_WORD_SIZE] = {};
    char line[SPLIT_HEX_LINE_SIZE] = {0};
    int wordCount = 0;
    const std::size_t length = std::strlen(text);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != ' ')
            continue;
        // text[start, i) is one word; it keeps what fits its slot.
        const std::size_t n = Cp936PrefixLength(text + start, i - start, SPLIT_HEX_WORD_SIZE - 1);
        std::memcpy(words[wordCount], text + start, n);
        if (++wordCount == SPLIT_HEX_MAX_WORDS)
            break; // the words after the 64th are dropped
        start = i + 1;
    }

    for (int w = 0; w < wordCount; ++w) {
        std::snprintf(line, sizeof line, "%.*s", SPLIT_HEX_WORD_SIZE - 1, words[w]);
        LogMessage(line);
    }
    LogMessage("change string to int:");
    for (int w = 0; w < wordCount; ++w) {
        values[w] = static_cast<uint16_t>(HexStringToInt64(words[w]) & 0xFFFFu);
        std::snprintf(line, sizeof line, "%d", values[w]);
        LogMessage(line);
    }
}
