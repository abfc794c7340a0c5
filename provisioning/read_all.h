// The read-all job: reads the device's version and provisioning data through
// the test-engine layer and shows them in the main panel's device fields.
#pragma once

#include "provisioning/test_engine.h"

#include <cstdint>

// Seven address fields of at most 7 bytes each and a zero byte.
enum { READ_ALL_FIELDS = 7, READ_ALL_FIELD_SIZE = 8 };

// The device data as the job shows it, taken apart from the engine's texts.
struct DeviceReading {
    char nap[TE_TEXT_SIZE];
    char uap[TE_TEXT_SIZE];
    char lap[TE_TEXT_SIZE];
    char name[TE_TEXT_SIZE];
    int32_t loadCap;
    int32_t trim;
};

// Takes the read-all texts apart (each a terminated text):
//  - address: fields are runs of non-space bytes; the first seven go into
//    slots 1 to 7, a field longer than 7 bytes keeping its first 7 (cut at a
//    character boundary); LAP = slots 4, 3, 2; UAP = slot 5; NAP = slots 7, 6;
//  - name: every double quote removed;
//  - load capacitance: the low 32 bits of HexStringToInt64 of what follows
//    the first "0x" (0 without one);
//  - trim: a decimal number after optional white space and sign, up to the
//    first non-digit; 0 without digits; beyond the 32-bit range it stays at
//    the nearest end of that range.
void ParseDeviceTexts(const char *address, const char *name, const char *loadCap, const char *trim,
                      DeviceReading *reading);

// The worker of ReadAll (provisioning/actions.h). Empties the device fields,
// stores control 5 into transType, opens the engine, reads the version (a
// failed read leaves control 25 empty and logs "读取版本号失败！" to the
// error box; the job goes on) and all data, and shows what it parsed. The
// job fails when the open fails, and when the data read does not return 1:
// then the error box gets "读取设备数据失败！" and the fields stay empty.
// Always closes the engine and logs "Close TestEngine" and "End".
int ReadAllThread(void *functionData);
