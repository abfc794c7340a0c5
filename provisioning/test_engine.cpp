#include "provisioning/test_engine.h"

#include <atomic>

int TestEngineOpen(void) { return 1; }

void TestEngineClose(void) {}

int TestEngineReadVersion(char * /*version*/) { return 1; }

int TestEngineReadAll(char * /*address*/, char * /*name*/, char * /*loadCap*/, char * /*trim*/,
                      char * /*deviceData*/)
{
    return 1;
}

int TestEngineWriteBtAdd(const char * /*lap*/, const char * /*uap*/, const char * /*nap*/)
{
    return 1;
}

int TestEngineWriteBtName(const char * /*name*/) { return 1; }

int TestEngineWriteXtalLoadCap(int /*loadCap*/) { return 1; }

int TestEngineWriteXtalTrim(int /*trim*/) { return 1; }

int TestEngineWriteAll(const char * /*lap*/, const char * /*uap*/, const char * /*nap*/,
                       const char * /*name*/, int /*loadCap*/, int /*trim*/,
                       const char * /*deviceData*/)
{
    return 1;
}

int TestEngineSpare1(void) { return 1; }
int TestEngineSpare2(void) { return 1; }
int TestEngineSpare3(void) { return 1; }
int TestEngineSpare4(void) { return 1; }

uint16_t NegateWord16(uint16_t value) { return static_cast<uint16_t>(0x10000u - value); }

namespace {

const TestEngineEntries kOwnEntries = {
    TestEngineOpen,
    TestEngineClose,
    TestEngineReadVersion,
    TestEngineReadAll,
    TestEngineWriteBtAdd,
    TestEngineWriteBtName,
    TestEngineWriteXtalLoadCap,
    TestEngineWriteXtalTrim,
    TestEngineWriteAll,
};

// Read by the pool threads that run the jobs, set by tests between jobs.
std::atomic<const TestEngineEntries *> g_entries{&kOwnEntries};

} // namespace

const TestEngineEntries &TestEngine(void) { return *g_entries.load(); }

void testhooks::SetTestEngineEntries(const TestEngineEntries *entries)
{
    g_entries.store(entries != nullptr ? entries : &kOwnEntries);
}
