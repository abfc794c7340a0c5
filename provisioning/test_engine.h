// The device test-engine layer: the one door through which the provisioning
// jobs reach the device under test. This build reaches no device: every
// entry reports success and leaves the caller's buffers as they were, and
// TestEngineClose does nothing.
//
// Result convention: 1 for success, 0 for failure. Callers take any nonzero
// result of TestEngineOpen and TestEngineWriteBtName as success and only
// exactly 1 from the other entries.
//
// Out-buffers belong to the caller, who fills them with zero bytes before
// the call; their sizes are those below.
#pragma once

#include <cstdint>

enum {
    TE_VERSION_SIZE = 64,     // TestEngineReadVersion: the version text
    TE_TEXT_SIZE = 64,        // TestEngineReadAll: address, name, load capacitance, trim
    TE_DEVICE_DATA_SIZE = 256 // TestEngineReadAll: further device data
};

// Texts that an engine fills into the read-all buffers:
//  - address: space-separated fields; field 1 is skipped, fields 2 to 7 are
//    the address bytes lowest first (LAP low, middle, high, UAP, NAP low,
//    NAP high), two hexadecimal digits each;
//  - name: the device name (double quotes are dropped by the reader);
//  - load capacitance: hexadecimal digits after "0x";
//  - trim: a decimal integer;
//  - further device data: free text of at most 255 bytes.

int TestEngineOpen(void);
// Harmless without an open before it, and when called twice.
void TestEngineClose(void);
int TestEngineReadVersion(char *version);
int TestEngineReadAll(char *address, char *name, char *loadCap, char *trim, char *deviceData);
int TestEngineWriteBtAdd(const char *lap, const char *uap, const char *nap);
// Works without a TestEngineOpen before it.
int TestEngineWriteBtName(const char *name);
int TestEngineWriteXtalLoadCap(int loadCap);
int TestEngineWriteXtalTrim(int trim);
int TestEngineWriteAll(const char *lap, const char *uap, const char *nap, const char *name,
                       int loadCap, int trim, const char *deviceData);
int TestEngineSpare1(void);
int TestEngineSpare2(void);
int TestEngineSpare3(void);
int TestEngineSpare4(void);

// The 16-bit two's-complement negation: (65536 - value) modulo 65536.
uint16_t NegateWord16(uint16_t value);

// The entries the provisioning jobs call, as one table.
struct TestEngineEntries {
    int (*open)(void);
    void (*close)(void);
    int (*readVersion)(char *version);
    int (*readAll)(char *address, char *name, char *loadCap, char *trim, char *deviceData);
    int (*writeBtAdd)(const char *lap, const char *uap, const char *nap);
    int (*writeBtName)(const char *name);
    int (*writeXtalLoadCap)(int loadCap);
    int (*writeXtalTrim)(int trim);
    int (*writeAll)(const char *lap, const char *uap, const char *nap, const char *name,
                    int loadCap, int trim, const char *deviceData);
};

// The table in use: the layer's own entries above, unless a test has
// installed others.
const TestEngineEntries &TestEngine(void);

namespace testhooks {
// Makes the jobs call `entries` instead of the layer's own entries (every
// member must be set; the table must outlive its use). nullptr restores the
// layer's own. The program itself never calls this.
void SetTestEngineEntries(const TestEngineEntries *entries);
} // namespace testhooks
