#include "provisioning/read_all.h"

#include "app/config.h"
#include "app/jobs.h"
#include "app/vantrel.h"
#include "platform/cp936.h"
#include "platform/ui.h"
#include "provisioning/actions.h"
#include "provisioning/address_checks.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

const char kVersionReadError[] = "读取版本号失败！";
const char kDataReadError[] = "读取设备数据失败！";

// Splits the address text at its spaces into slots 1 to 7 (slots[0] to
// slots[6]); runs of spaces separate like one, and make no empty fields.
void SplitAddressFields(const char *address, char (&slots)[READ_ALL_FIELDS][READ_ALL_FIELD_SIZE])
{
    int field = 0;
    const char *p = address;
    while (field < READ_ALL_FIELDS) {
        while (*p == ' ')
            ++p;
        if (*p == '\0')
            break;
        const char *start = p;
        while (*p != '\0' && *p != ' ')
            ++p;
        const std::size_t n =
            Cp936PrefixLength(start, static_cast<std::size_t>(p - start), READ_ALL_FIELD_SIZE - 1);
        std::memcpy(slots[field], start, n);
        slots[field][n] = '\0';
        ++field;
    }
}

// Reads a decimal integer the way the trim text is given: white space, an
// optional sign, digits up to the first other character.
int32_t ParseDecimal(const char *text)
{
    const char *p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long value = 0;
    const long long limit = negative ? -static_cast<long long>(INT32_MIN) : INT32_MAX;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > limit)
            value = limit; // stays at the end of the range
    }
    return static_cast<int32_t>(negative ? -value : value);
}

} // namespace

void ParseDeviceTexts(const char *address, const char *name, const char *loadCap, const char *trim,
                      DeviceReading *reading)
{
    char slots[READ_ALL_FIELDS][READ_ALL_FIELD_SIZE] = {};
    SplitAddressFields(address, slots);
    // At most 21 bytes each: the three texts always fit.
    std::snprintf(reading->lap, sizeof reading->lap, "%s%s%s", slots[3], slots[2], slots[1]);
    std::snprintf(reading->uap, sizeof reading->uap, "%s", slots[4]);
    std::snprintf(reading->nap, sizeof reading->nap, "%s%s", slots[6], slots[5]);

    std::size_t out = 0;
    for (const char *p = name; *p != '\0' && out + 1 < sizeof reading->name; ++p)
        if (*p != '"')
            reading->name[out++] = *p;
    reading->name[out] = '\0';

    char digits[TE_TEXT_SIZE] = {0};
    if (const char *at = std::strstr(loadCap, "0x"))
        Cp936CopyBounded(digits, sizeof digits, at + 2);
    reading->loadCap = static_cast<int32_t>(static_cast<uint32_t>(HexStringToInt64(digits)));

    reading->trim = ParseDecimal(trim);
}

int ReadAllThread(void * /*functionData*/)
{
    char version[TE_VERSION_SIZE] = {0};
    char address[TE_TEXT_SIZE] = {0};
    char name[TE_TEXT_SIZE] = {0};
    char loadCap[TE_TEXT_SIZE] = {0};
    char trim[TE_TEXT_SIZE] = {0};
    char deviceData[TE_DEVICE_DATA_SIZE] = {0};
    const TestEngineEntries &engine = TestEngine();

    StartJobFrame();

    SetCtrlVal(mainPanel, MAIN_NAP, "");
    SetCtrlVal(mainPanel, MAIN_UAP, "");
    SetCtrlVal(mainPanel, MAIN_LAP, "");
    SetCtrlVal(mainPanel, MAIN_DEVICE_NAME, "");
    SetCtrlVal(mainPanel, MAIN_XTAL_LOAD_CAP, 0);
    SetCtrlVal(mainPanel, MAIN_XTAL_TRIM, 0);
    SetCtrlVal(mainPanel, MAIN_DEVICE_VERSION, "");
    ResetTextBox(mainPanel, MAIN_DEVICE_DATA, "");

    ReadTransType();

    bool passed = false;
    LogMessage(TE_OPEN_LINE);
    if (engine.open() != 0) {
        LogMessage(TE_OPEN_SUCCESS_LINE);
        if (engine.readVersion(version) == 1) {
            version[sizeof version - 1] = '\0';
            SetCtrlVal(mainPanel, MAIN_DEVICE_VERSION, version);
        } else {
            LogError(kVersionReadError);
        }
        if (engine.readAll(address, name, loadCap, trim, deviceData) == 1) {
            // An engine that fills a buffer to its end still leaves a text.
            address[sizeof address - 1] = name[sizeof name - 1] = '\0';
            loadCap[sizeof loadCap - 1] = trim[sizeof trim - 1] = '\0';
            deviceData[sizeof deviceData - 1] = '\0';
            DeviceReading reading = {};
            ParseDeviceTexts(address, name, loadCap, trim, &reading);
            SetCtrlVal(mainPanel, MAIN_NAP, reading.nap);
            SetCtrlVal(mainPanel, MAIN_UAP, reading.uap);
            SetCtrlVal(mainPanel, MAIN_LAP, reading.lap);
            SetCtrlVal(mainPanel, MAIN_DEVICE_NAME, reading.name);
            SetCtrlVal(mainPanel, MAIN_XTAL_LOAD_CAP, reading.loadCap);
            SetCtrlVal(mainPanel, MAIN_XTAL_TRIM, reading.trim);
            SetCtrlVal(mainPanel, MAIN_DEVICE_DATA, deviceData);
            passed = true;
        } else {
            // Data the engine could not read are not shown: the fields stay
            // empty, and the write-all job refuses until a read succeeds.
            LogError(kDataReadError);
        }
    }
    SetStatusDisplay(passed ? JOB_PASSED : JOB_FAILED);

    engine.close();
    LogMessage(TE_CLOSE_LINE);
    LogMessage(TE_END_LINE);
    UndimActionButtons();
    FinishJob(readAllThreadId);
    return 0;
}
