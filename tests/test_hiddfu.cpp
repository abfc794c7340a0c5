// The HID DFU library over its emulated dongle: connection, start checks,
// the threaded upgrade, stop, configured failures, settings, scripted mode
// and the call log.

#include "platform/hiddfu.h"
#include "platform/hiddfu_backend.h"
#include "platform/hiddfu_emulator.h"
#include "support/hiddfu_double.h"
#include "support/special_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace emu = hiddfu_emulator;
namespace dbl = hiddfu_double;
using emu::FailStep;

namespace {

constexpr int32_t kVid = 0x0A12;
constexpr int32_t kPid = 0x4007;
constexpr int32_t kUsage = 1;
constexpr int32_t kUsagePage = 0xFF00;

using Ms = std::chrono::milliseconds;

// A path under the test's temporary folder, unique to this process.
std::string TempPath(const std::string &name)
{
    std::string dir = ::testing::TempDir();
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + "hiddfu_" + std::to_string(static_cast<long>(getpid())) + "_" + name;
}

std::string WriteFile(const std::string &name, const std::string &content)
{
    const std::string path = TempPath(name);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f != nullptr) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    return path;
}

std::string LastError() { return hidDfuGetLastError(); }

bool WaitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + Ms(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(Ms(1));
    }
    return true;
}

emu::Options Fast(int upgradeMs, FailStep fail = FailStep::None)
{
    emu::Options o;
    o.upgradeMs = upgradeMs;
    o.fail = fail;
    return o;
}

// The calls the upgrade job makes, in its order, with the last-error read
// after each; polls quickly instead of every half second.
struct JobOutcome {
    std::string failedStep; // empty: the job passed
    int32_t status = 0;
    std::string error;
    std::string version;
};

JobOutcome RunJob(const std::string &image)
{
    JobOutcome out;
    std::string error;
    const auto failed = [&](const char *step, int32_t status) {
        out.failedStep = step;
        out.status = status;
        out.error = error;
        return out;
    };
    int32_t status = hidDfuDisconnect();
    error = LastError();
    if (status != 0)
        return failed("disconnect", status);
    int32_t handle = 0;
    status = hidDfuConnect(kVid, kPid, kUsage, kUsagePage, &handle);
    error = LastError();
    if (status != 0)
        return failed("connect", status);
    status = hidDfuUpgradeBin(image.c_str());
    error = LastError();
    if (status != 0) {
        failed("start", status);
        hidDfuStop(100);
        return out;
    }
    error = LastError();
    status = hidDfuGetResult();
    error = LastError();
    hidDfuGetProgress();
    error = LastError();
    if (status != HIDDFU_RUNNING)
        return failed("result", status);
    int progress = 0;
    for (int i = 0; i < 3000 && progress != 100; ++i) {
        progress = hidDfuGetProgress() & 0xFF;
        if (progress != 100)
            std::this_thread::sleep_for(Ms(1));
    }
    status = hidDfuGetResult();
    error = LastError();
    if (status != 0)
        return failed("poll", status);
    char version[64] = {0};
    uint16_t length = sizeof version;
    status = hidDfuGetFirmwareVersions(version, &length, 0);
    error = LastError();
    if (status != 0)
        return failed("version", status);
    out.version = version;
    status = hidDfuDisconnect();
    error = LastError();
    if (status != 0)
        return failed("final-disconnect", status);
    out.error = error;
    return out;
}

class HidDfuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("VANTREL_DONGLE");
        unsetenv("VANTREL_DONGLE_FILE");
        dbl::Reset();
        image_ = WriteFile("image.bin", std::string(4096, '\x5A'));
    }
    void TearDown() override
    {
        dbl::Reset();
        unsetenv("VANTREL_DONGLE");
        unsetenv("VANTREL_DONGLE_FILE");
        std::remove(image_.c_str());
    }
    std::string image_;
};

// ---- connection ----

struct ConnectCase {
    const char *name;
    bool plugged;
    int32_t vid, pid, usage, usagePage;
    int32_t expected;
    const char *lookedFor; // part of the text naming what was looked for
};

class HidDfuConnectTest : public HidDfuTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(HidDfuConnectTest, FindsTheDongleOnlyWithItsFourValues)
{
    const ConnectCase &c = GetParam();
    emu::Options o;
    o.plugged = c.plugged;
    testhooks::SetDongleOptions(o);
    int32_t handle = 0;
    EXPECT_EQ(hidDfuConnect(c.vid, c.pid, c.usage, c.usagePage, &handle), c.expected);
    const std::string error = LastError();
    if (c.expected == 0) {
        EXPECT_EQ(handle, 1);
    } else {
        EXPECT_EQ(handle, 0);
        EXPECT_NE(error.find("no HID device with"), std::string::npos) << error;
        EXPECT_NE(error.find("is plugged in"), std::string::npos) << error;
        EXPECT_NE(error.find(c.lookedFor), std::string::npos) << error;
        // Not connected: a start is refused for that reason.
        EXPECT_EQ(hidDfuUpgradeBin(image_.c_str()), HIDDFU_E_NOT_CONNECTED);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HidDfuConnectTest,
    ::testing::Values(
        ConnectCase{"RightValues", true, kVid, kPid, kUsage, kUsagePage, HIDDFU_OK, ""},
        ConnectCase{"WrongVendor", true, 0x0A13, kPid, kUsage, kUsagePage, HIDDFU_E_NOT_FOUND,
                    "vendor ID 0x0A13, product ID 0x4007, usage page 0xFF00, usage 0x0001"},
        ConnectCase{"WrongProduct", true, kVid, 0x4008, kUsage, kUsagePage, HIDDFU_E_NOT_FOUND,
                    "product ID 0x4008"},
        ConnectCase{"WrongUsage", true, kVid, kPid, 2, kUsagePage, HIDDFU_E_NOT_FOUND,
                    "usage 0x0002"},
        ConnectCase{"UsageAndPageSwapped", true, kVid, kPid, kUsagePage, kUsage, HIDDFU_E_NOT_FOUND,
                    "usage page 0x0001, usage 0xFF00"},
        ConnectCase{"Unplugged", false, kVid, kPid, kUsage, kUsagePage, HIDDFU_E_NOT_FOUND,
                    "vendor ID 0x0A12, product ID 0x4007, usage page 0xFF00, usage 0x0001"}),
    [](const ::testing::TestParamInfo<ConnectCase> &info) { return info.param.name; });

TEST_F(HidDfuTest, ConnectAcceptsANullHandlePointer)
{
    EXPECT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, nullptr), 0);
}

TEST_F(HidDfuTest, ServesOneConnectionAtATime)
{
    // Every upgrade begins with a disconnect, also with nothing connected.
    EXPECT_EQ(hidDfuDisconnect(), 0);
    EXPECT_EQ(hidDfuDisconnect(), 0);
    int32_t handle = 0;
    ASSERT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, &handle), 0);
    EXPECT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, &handle), HIDDFU_E_ALREADY_CONNECTED);
    EXPECT_NE(LastError().find("one connection at a time"), std::string::npos);
    EXPECT_EQ(hidDfuDisconnect(), 0);
    EXPECT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, &handle), 0);
}

// ---- starting the upgrade ----

enum class Image { Good, Null, Missing, Empty, Directory };

struct StartCase {
    const char *name;
    bool connect;
    Image image;
    int32_t expected;
    std::string (*reason)(); // expected part of the last error
};

class HidDfuStartRefusedTest : public HidDfuTest,
                               public ::testing::WithParamInterface<StartCase> {};

TEST_P(HidDfuStartRefusedTest, RefusesWithTheFileAndTheReason)
{
    const StartCase &c = GetParam();
    if (c.connect) {
        ASSERT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, nullptr), 0);
    }
    std::string path;
    switch (c.image) {
    case Image::Good: path = image_; break;
    case Image::Null: break;
    case Image::Missing: path = TempPath("no_such_image.bin"); break;
    case Image::Empty: path = WriteFile("empty.bin", ""); break;
    case Image::Directory:
        path = TempPath("image_dir");
        ASSERT_EQ(mkdir(path.c_str(), 0700) == 0 || errno == EEXIST, true);
        break;
    }
    EXPECT_EQ(hidDfuUpgradeBin(c.image == Image::Null ? nullptr : path.c_str()), c.expected);
    const std::string error = LastError();
    EXPECT_NE(error.find(c.reason()), std::string::npos) << error;
    if (!path.empty() && c.image != Image::Good) {
        EXPECT_NE(error.find("\"" + path + "\""), std::string::npos) << error;
    }
    // Nothing was started.
    EXPECT_EQ(hidDfuGetResult(), HIDDFU_E_NO_UPGRADE);
    EXPECT_TRUE(testhooks::WaitForDongleThreads(0));
    if (c.image == Image::Empty)
        std::remove(path.c_str());
    if (c.image == Image::Directory)
        rmdir(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HidDfuStartRefusedTest,
    ::testing::Values(StartCase{"NotConnected", false, Image::Good, HIDDFU_E_NOT_CONNECTED,
                                [] { return std::string("no device is connected"); }},
                      StartCase{"NullPath", true, Image::Null, HIDDFU_E_ARGUMENT,
                                [] { return std::string("no firmware image path"); }},
                      StartCase{"Missing", true, Image::Missing, HIDDFU_E_FILE,
                                [] { return std::string(std::strerror(ENOENT)); }},
                      StartCase{"Empty", true, Image::Empty, HIDDFU_E_FILE,
                                [] { return std::string("file is empty"); }},
                      StartCase{"Unreadable", true, Image::Directory, HIDDFU_E_FILE,
                                [] { return std::string(std::strerror(EISDIR)); }}),
    [](const ::testing::TestParamInfo<StartCase> &info) { return info.param.name; });

// ---- the upgrade itself ----

TEST_F(HidDfuTest, ShortUpgradeRisesTo100ThroughTheRestartAndReadsTheVersion)
{
    testhooks::SetDongleOptions(Fast(300));
    ASSERT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, nullptr), 0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(hidDfuUpgradeBin(image_.c_str()), 0);
    EXPECT_EQ(hidDfuGetResult(), HIDDFU_RUNNING);

    int last = 0;
    bool seen95 = false;
    bool done = false;
    while (!done && std::chrono::steady_clock::now() - start < Ms(3000)) {
        // Result first: once it reads 0 the progress must already be 100.
        const int32_t result = hidDfuGetResult();
        const int32_t progress = hidDfuGetProgress();
        ASSERT_GE(progress, last);
        ASSERT_LE(progress, 100);
        last = progress;
        seen95 = seen95 || progress == 95;
        if (result == 0) {
            EXPECT_EQ(progress, 100);
            done = true;
        } else {
            ASSERT_EQ(result, HIDDFU_RUNNING) << LastError();
            std::this_thread::sleep_for(Ms(2));
        }
    }
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(done);
    EXPECT_TRUE(seen95);
    EXPECT_GE(took, Ms(300));
    EXPECT_LT(took, Ms(1000));
    EXPECT_EQ(hidDfuGetResult(), 0);
    EXPECT_EQ(hidDfuGetProgress(), 100);

    char version[64];
    std::memset(version, 'X', sizeof version);
    uint16_t length = 4; // room for three characters and the terminator
    ASSERT_EQ(hidDfuGetFirmwareVersions(version, &length, 0), 0);
    EXPECT_STREQ(version, "1.7");
    EXPECT_EQ(version[4], 'X');
    EXPECT_EQ(length, 6); // "1.7.1" and its terminator
    length = sizeof version;
    ASSERT_EQ(hidDfuGetFirmwareVersions(version, &length, 0), 0);
    EXPECT_STREQ(version, "1.7.1");
    EXPECT_EQ(hidDfuDisconnect(), 0);
    EXPECT_TRUE(testhooks::WaitForDongleThreads(1000));
}

struct VersionCase {
    const char *name;
    const char *deviceVersion;
    uint16_t capacity;
    int32_t expected;
    const char *text; // what the buffer holds afterwards
    uint16_t needed;  // *versionLength afterwards
};

class HidDfuVersionTest : public HidDfuTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(HidDfuVersionTest, WritesNoMoreThanTheBufferHolds)
{
    const VersionCase &c = GetParam();
    emu::Options o;
    o.version = c.deviceVersion;
    testhooks::SetDongleOptions(o);
    ASSERT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, nullptr), 0);
    char buffer[80];
    std::memset(buffer, 'X', sizeof buffer);
    uint16_t length = c.capacity;
    EXPECT_EQ(hidDfuGetFirmwareVersions(buffer, &length, 0), c.expected);
    for (std::size_t i = c.capacity; i < sizeof buffer; ++i)
        ASSERT_EQ(buffer[i], 'X') << "byte " << i << " written";
    if (c.expected == 0) {
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(length, c.needed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HidDfuVersionTest,
    ::testing::Values(VersionCase{"Roomy", "1.7.1", 64, 0, "1.7.1", 6},
                      VersionCase{"ExactFit", "1.7.1", 6, 0, "1.7.1", 6},
                      VersionCase{"OneShort", "1.7.1", 5, 0, "1.7.", 6},
                      VersionCase{"TerminatorOnly", "1.7.1", 1, 0, "", 6},
                      VersionCase{"NoRoom", "1.7.1", 0, HIDDFU_E_ARGUMENT, "", 0},
                      // Two double-byte characters and a digit: the cut never splits one.
                      VersionCase{"DoubleByteCut",
                                  "\xB0\xE6\xB1\xBE"
                                  "1",
                                  4, 0, "\xB0\xE6", 6},
                      VersionCase{"DoubleByteFit",
                                  "\xB0\xE6\xB1\xBE"
                                  "1",
                                  5, 0, "\xB0\xE6\xB1\xBE", 6}),
    [](const ::testing::TestParamInfo<VersionCase> &info) { return info.param.name; });

TEST_F(HidDfuTest, VersionReadNeedsBufferAndConnection)
{
    char buffer[8];
    uint16_t length = sizeof buffer;
    EXPECT_EQ(hidDfuGetFirmwareVersions(buffer, &length, 0), HIDDFU_E_NOT_CONNECTED);
    ASSERT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, nullptr), 0);
    EXPECT_EQ(hidDfuGetFirmwareVersions(nullptr, &length, 0), HIDDFU_E_ARGUMENT);
    EXPECT_EQ(hidDfuGetFirmwareVersions(buffer, nullptr, 0), HIDDFU_E_ARGUMENT);
}

TEST_F(HidDfuTest, RefusesASecondStartAndOtherRequestsWhileRunning)
{
    testhooks::SetDongleOptions(Fast(5000));
    ASSERT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, nullptr), 0);
    ASSERT_EQ(hidDfuUpgradeBin(image_.c_str()), 0);
    EXPECT_EQ(hidDfuUpgradeBin(image_.c_str()), HIDDFU_E_BUSY);
    EXPECT_NE(LastError().find("one upgrade at a time"), std::string::npos);
    char buffer[64];
    uint16_t length = sizeof buffer;
    EXPECT_EQ(hidDfuGetFirmwareVersions(buffer, &length, 0), HIDDFU_E_BUSY);
    EXPECT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, nullptr), HIDDFU_E_ALREADY_CONNECTED);
    EXPECT_EQ(hidDfuGetResult(), HIDDFU_RUNNING);
}

// Stopping, and disconnecting, end a running upgrade for good.
struct EndCase {
    const char *name;
    std::function<int32_t()> end;
    bool stillConnected;
};

class HidDfuEndRunningTest : public HidDfuTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(HidDfuEndRunningTest, EndsTheTransferWithAStoppedResult)
{
    const EndCase &c = GetParam();
    testhooks::SetDongleOptions(Fast(2000));
    ASSERT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, nullptr), 0);
    ASSERT_EQ(hidDfuUpgradeBin(image_.c_str()), 0);
    ASSERT_TRUE(WaitUntil([] { return hidDfuGetProgress() > 0; }, 1000));
    EXPECT_EQ(c.end(), 0);
    EXPECT_TRUE(testhooks::WaitForDongleThreads(1000));
    EXPECT_EQ(hidDfuGetResult(), HIDDFU_E_STOPPED);
    EXPECT_NE(LastError().find("stopped"), std::string::npos);
    const int32_t held = hidDfuGetProgress();
    EXPECT_LT(held, 100);
    std::this_thread::sleep_for(Ms(30));
    EXPECT_EQ(hidDfuGetProgress(), held);
    // A new upgrade can begin (after reconnecting when the end disconnected).
    if (!c.stillConnected) {
        ASSERT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, nullptr), 0);
    }
    EXPECT_EQ(hidDfuUpgradeBin(image_.c_str()), 0);
    EXPECT_EQ(hidDfuGetResult(), HIDDFU_RUNNING);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HidDfuEndRunningTest,
    ::testing::Values(EndCase{"Stop", [] { return hidDfuStop(100); }, true},
                      EndCase{"Disconnect", [] { return hidDfuDisconnect(); }, false}),
    [](const ::testing::TestParamInfo<EndCase> &info) { return info.param.name; });

TEST_F(HidDfuTest, StopWithNothingRunningSucceeds)
{
    EXPECT_EQ(hidDfuStop(100), 0);
    EXPECT_EQ(hidDfuGetResult(), HIDDFU_E_NO_UPGRADE);
}

// The emulated dongle with an upgrade thread that is slow to leave: a stop's
// wait for it lasts until the test lets it go (at most ten seconds).
class SlowToLeave : public HidDfuBackend {
public:
    int32_t Connect(int32_t vid, int32_t pid, int32_t usage, int32_t usagePage,
                    std::string *text) override
    {
        return device_.Connect(vid, pid, usage, usagePage, text);
    }
    int32_t Disconnect(std::string *text) override { return device_.Disconnect(text); }
    int32_t BeginUpgrade(std::string *text) override { return device_.BeginUpgrade(text); }
    int32_t StartUpgrade(const std::string &path, std::size_t size, std::string *text) override
    {
        return device_.StartUpgrade(path, size, text);
    }
    void StartNotRead() override { device_.StartNotRead(); }
    int32_t Progress() override { return device_.Progress(); }
    int32_t Result(std::string *text) override { return device_.Result(text); }
    int32_t FirmwareVersion(std::string *version, std::string *text) override
    {
        return device_.FirmwareVersion(version, text);
    }
    int32_t Stop(std::string *text, bool *wait) override { return device_.Stop(text, wait); }
    void WaitForStopped(int32_t waitMs) override
    {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            waiting_ = true;
            changed_.notify_all();
            changed_.wait_for(lock, Ms(10000), [this] { return released_; });
        }
        device_.WaitForStopped(waitMs);
    }

    bool WaitUntilStopWaits()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, Ms(10000), [this] { return waiting_; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    HidDfuBackend &device_ = emu::Dongle();
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool released_ = false;
};

// While hidDfuStop waits for the upgrade thread, another thread's calls are
// answered at once, not after the wait.
TEST_F(HidDfuTest, OtherCallsAnswerWhileAStopWaitsForTheUpgradeThread)
{
    emu::Options o = Fast(50);
    o.stallAt = 40;
    testhooks::SetDongleOptions(o);
    ASSERT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, nullptr), 0);
    ASSERT_EQ(hidDfuUpgradeBin(image_.c_str()), 0);
    ASSERT_TRUE(WaitUntil([] { return hidDfuGetProgress() == 40; }, 1000));
    const std::string textBefore = LastError();
    SlowToLeave slow;
    HidDfuSetBackend(&slow);

    std::future<int32_t> stop = std::async(std::launch::async, [] { return hidDfuStop(5000); });
    ASSERT_TRUE(slow.WaitUntilStopWaits());
    std::future<int32_t> progress =
        std::async(std::launch::async, [] { return hidDfuGetProgress(); });
    std::future<std::string> text = std::async(std::launch::async, [] { return LastError(); });
    // The stop is held until the test releases it: a call that waits for it
    // would not be ready in these five seconds.
    const bool progressAnswered = progress.wait_for(Ms(5000)) == std::future_status::ready;
    const bool textAnswered = text.wait_for(Ms(5000)) == std::future_status::ready;
    const bool stopStillWaiting = stop.wait_for(Ms(0)) == std::future_status::timeout;
    slow.Release();
    EXPECT_EQ(stop.get(), 0);
    HidDfuSetBackend(&emu::Dongle());

    EXPECT_TRUE(progressAnswered) << "hidDfuGetProgress waited for the stop";
    EXPECT_TRUE(textAnswered) << "hidDfuGetLastError waited for the stop";
    EXPECT_TRUE(stopStillWaiting);
    EXPECT_EQ(progress.get(), 40);
    EXPECT_EQ(text.get(), textBefore) << "the stop's text comes once its wait is over";
    EXPECT_EQ(LastError(), "upgrade stopped");
    EXPECT_EQ(hidDfuGetResult(), HIDDFU_E_STOPPED);
}

// ---- configured failures, step by step ----

struct FailCase {
    FailStep step;
    const char *failedStep; // where the job stops; "" passes
    int32_t status;
    const char *errorPart;
};

class HidDfuFailStepTest : public HidDfuTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(HidDfuFailStepTest, TheJobFailsAtThatStepAndTheNextJobPasses)
{
    const FailCase &c = GetParam();
    testhooks::SetDongleOptions(Fast(30, c.step));
    const JobOutcome out = RunJob(image_);
    EXPECT_EQ(out.failedStep, c.failedStep);
    EXPECT_EQ(out.status, c.status);
    EXPECT_NE(out.error.find(c.errorPart), std::string::npos) << out.error;

    const std::vector<std::string> log = dbl::CallLogText();
    const bool stopped =
        std::find(log.begin(), log.end(), std::string("hidDfuStop(100)")) != log.end();
    EXPECT_EQ(stopped, c.step == FailStep::Start);

    // The device works again once the fault is gone; whatever the failure
    // left open is closed by the next job's first disconnect.
    testhooks::SetDongleOptions(Fast(30));
    const JobOutcome next = RunJob(image_);
    EXPECT_EQ(next.failedStep, "") << next.error;
    EXPECT_EQ(next.version, "1.7.1");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HidDfuFailStepTest,
    ::testing::Values(
        FailCase{FailStep::None, "", 0, "disconnected"},
        FailCase{FailStep::Disconnect, "disconnect", HIDDFU_E_DEVICE, "disconnect request"},
        FailCase{FailStep::Connect, "connect", HIDDFU_E_OPEN, "could not be opened"},
        FailCase{FailStep::Start, "start", HIDDFU_E_REFUSED, "refused the firmware image"},
        FailCase{FailStep::Result, "result", HIDDFU_E_TRANSFER, "not running"},
        FailCase{FailStep::Transfer, "poll", HIDDFU_E_TRANSFER, "verification failed"},
        FailCase{FailStep::Version, "version", HIDDFU_E_DEVICE, "version request"},
        FailCase{FailStep::FinalDisconnect, "final-disconnect", HIDDFU_E_DEVICE,
                 "connection was dropped"}),
    [](const ::testing::TestParamInfo<FailCase> &info) {
        std::string name = emu::FailStepName(info.param.step);
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

class HidDfuStallTest : public HidDfuTest, public ::testing::WithParamInterface<int> {};

TEST_P(HidDfuStallTest, ProgressStopsRisingAndTheUpgradeKeepsRunning)
{
    emu::Options o = Fast(50);
    o.stallAt = GetParam();
    testhooks::SetDongleOptions(o);
    ASSERT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, nullptr), 0);
    ASSERT_EQ(hidDfuUpgradeBin(image_.c_str()), 0);
    const int stall = GetParam();
    ASSERT_TRUE(WaitUntil([stall] { return hidDfuGetProgress() == stall; }, 1000));
    std::this_thread::sleep_for(Ms(80)); // past the whole upgrade time
    EXPECT_EQ(hidDfuGetProgress(), stall);
    EXPECT_EQ(hidDfuGetResult(), HIDDFU_RUNNING);
    EXPECT_EQ(hidDfuStop(1000), 0);
    EXPECT_TRUE(testhooks::WaitForDongleThreads(0));
    EXPECT_EQ(hidDfuGetResult(), HIDDFU_E_STOPPED);
}

INSTANTIATE_TEST_SUITE_P(Cases, HidDfuStallTest, ::testing::Values(0, 60, 95),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "At" + std::to_string(info.param);
                         });

// The text handed out stays put while the upgrade thread ends in failure.
TEST_F(HidDfuTest, LastErrorTextIsNotChangedByTheUpgradeThread)
{
    testhooks::SetDongleOptions(Fast(20, FailStep::Transfer));
    ASSERT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, nullptr), 0);
    ASSERT_EQ(hidDfuUpgradeBin(image_.c_str()), 0);
    const char *text = hidDfuGetLastError();
    const std::string copy = text;
    ASSERT_TRUE(WaitUntil([] { return testhooks::WaitForDongleThreads(0); }, 1000));
    EXPECT_EQ(std::string(text), copy);
    EXPECT_EQ(hidDfuGetResult(), HIDDFU_E_TRANSFER);
    EXPECT_NE(LastError().find("verification failed"), std::string::npos);
}

// A program that ends while the library's thread runs (or waits, stalled)
// exits normally.
TEST_F(HidDfuTest, ExitDuringAnUpgradeIsClean)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int stallAt : {-1, 10}) {
        EXPECT_EXIT(
            {
                emu::Options o = Fast(5000);
                o.stallAt = stallAt;
                testhooks::SetDongleOptions(o);
                hidDfuConnect(kVid, kPid, kUsage, kUsagePage, nullptr);
                if (hidDfuUpgradeBin(image_.c_str()) != 0)
                    std::_Exit(3);
                std::this_thread::sleep_for(Ms(20));
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << "stall_at " << stallAt;
    }
}

// ---- settings ----

struct SettingsCase {
    const char *name;
    const char *text;
    bool lines;
    std::function<void(emu::Options &)> expect; // applied to the defaults
    std::vector<const char *> warnings;         // one part of each warning, in order
};

class HidDfuSettingsTest : public HidDfuTest, public ::testing::WithParamInterface<SettingsCase> {};

void ExpectSameOptions(const emu::Options &a, const emu::Options &b)
{
    EXPECT_EQ(a.plugged, b.plugged);
    EXPECT_EQ(a.upgradeMs, b.upgradeMs);
    EXPECT_EQ(a.fail, b.fail);
    EXPECT_EQ(a.stallAt, b.stallAt);
    EXPECT_EQ(a.version, b.version);
}

TEST_P(HidDfuSettingsTest, ParsesKnownKeysAndReportsTheRest)
{
    const SettingsCase &c = GetParam();
    emu::Options parsed;
    std::vector<std::string> warnings;
    emu::ParseSettings(c.text, c.lines, "src", &parsed, &warnings);
    emu::Options expected;
    c.expect(expected);
    ExpectSameOptions(parsed, expected);
    ASSERT_EQ(warnings.size(), c.warnings.size());
    for (std::size_t i = 0; i < warnings.size(); ++i)
        EXPECT_NE(warnings[i].find(c.warnings[i]), std::string::npos) << warnings[i];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HidDfuSettingsTest,
    ::testing::Values(
        SettingsCase{"AllKeys",
                     "plugged=0,upgrade_ms=2000,fail=connect,stall_at=60,version=1.6.9",
                     false,
                     [](emu::Options &o) {
                         o.plugged = false;
                         o.upgradeMs = 2000;
                         o.fail = FailStep::Connect;
                         o.stallAt = 60;
                         o.version = "1.6.9";
                     },
                     {}},
        SettingsCase{"Empty", "", false, [](emu::Options &) {}, {}},
        SettingsCase{"BlanksAndEmptyEntries",
                     " plugged = 0 , ,fail= final-disconnect ,",
                     false,
                     [](emu::Options &o) {
                         o.plugged = false;
                         o.fail = FailStep::FinalDisconnect;
                     },
                     {}},
        SettingsCase{"BadValuesKeepEarlierOnes",
                     "upgrade_ms=300,upgrade_ms=abc,upgrade_ms=5,upgrade_ms=600001,plugged=2,"
                     "fail=explode,stall_at=100,stall_at=-1,version=",
                     false,
                     [](emu::Options &o) { o.upgradeMs = 300; },
                     {"\"abc\" for upgrade_ms", "\"5\" for upgrade_ms", "\"600001\"", "for plugged",
                      "\"explode\" for fail", "\"100\" for stall_at", "\"-1\" for stall_at",
                      "for version"}},
        SettingsCase{"UnknownKeyAndNoEquals",
                     "colour=red,plugged",
                     false,
                     [](emu::Options &) {},
                     {"src: ignoring unknown key \"colour\"", "not key=value"}},
        SettingsCase{"StallNone", "stall_at=40,stall_at=none", false, [](emu::Options &) {}, {}},
        SettingsCase{"FileLines",
                     "# dongle for the bench\r\nplugged=0\r\n\n   # fail=connect\n"
                     "upgrade_ms=300\nversion=2.0 beta\nbogus=1\n",
                     true,
                     [](emu::Options &o) {
                         o.plugged = false;
                         o.upgradeMs = 300;
                         o.version = "2.0 beta";
                     },
                     {"src:7: ignoring unknown key \"bogus\""}},
        SettingsCase{"CommaInAFileLineIsPartOfTheValue",
                     "version=1,2",
                     true,
                     [](emu::Options &o) { o.version = "1,2"; },
                     {}}),
    [](const ::testing::TestParamInfo<SettingsCase> &info) { return info.param.name; });

TEST_F(HidDfuTest, SettingsAreReadFromTheEnvironmentOnFirstUse)
{
    testhooks::ReloadDongleSettings();
    // Set after the reload but before any call: the first call reads it.
    setenv("VANTREL_DONGLE", "plugged=0", 1);
    EXPECT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, nullptr), HIDDFU_E_NOT_FOUND);
    // Read once: a later change is not seen until the next reload.
    setenv("VANTREL_DONGLE", "plugged=1", 1);
    EXPECT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, nullptr), HIDDFU_E_NOT_FOUND);
    testhooks::ReloadDongleSettings();
    EXPECT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, nullptr), 0);
}

TEST_F(HidDfuTest, SettingsFileIsReadAndTheListOverridesIt)
{
    const std::string file =
        WriteFile("dongle.cfg", "# bench dongle\nupgrade_ms=300\nversion=1.6.9\nfail=version\n"
                                "speed=fast\n");
    setenv("VANTREL_DONGLE_FILE", file.c_str(), 1);
    setenv("VANTREL_DONGLE", "fail=none,stall_at=x", 1);
    testhooks::ReloadDongleSettings();
    ::testing::internal::CaptureStderr();
    const emu::Options o = testhooks::DongleOptions();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(o.upgradeMs, 300);
    EXPECT_EQ(o.version, "1.6.9");
    EXPECT_EQ(o.fail, FailStep::None);
    EXPECT_EQ(o.stallAt, -1);
    EXPECT_NE(err.find(file + ":5: ignoring unknown key \"speed\""), std::string::npos) << err;
    EXPECT_NE(err.find("VANTREL_DONGLE: ignoring bad value \"x\" for stall_at"), std::string::npos)
        << err;
    std::remove(file.c_str());
}

TEST_F(HidDfuTest, MissingSettingsFileLeavesTheDefaults)
{
    const std::string file = TempPath("no_such_settings.cfg");
    setenv("VANTREL_DONGLE_FILE", file.c_str(), 1);
    testhooks::ReloadDongleSettings();
    ::testing::internal::CaptureStderr();
    const emu::Options o = testhooks::DongleOptions();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ExpectSameOptions(o, emu::Options());
    EXPECT_NE(err.find(file), std::string::npos) << err;
    EXPECT_NE(err.find(std::strerror(ENOENT)), std::string::npos) << err;
}

// ---- no backend chosen ----

// A library call that fails without a backend, its expected result, and
// whether it sets the last error (hidDfuGetProgress never does).
struct NoBackendCase {
    const char *name;
    std::function<int32_t(const std::string &image)> call;
    int32_t expected;
    bool setsLastError;
};

class HidDfuNoBackendTest : public HidDfuTest, public ::testing::WithParamInterface<NoBackendCase> {
protected:
    void SetUp() override
    {
        HidDfuTest::SetUp();
        HidDfuSetBackend(nullptr); // the fixture's TearDown chooses the emulated dongle again
    }
};

TEST_P(HidDfuNoBackendTest, EveryCallFailsAndTheLastErrorSaysWhy)
{
    const NoBackendCase &c = GetParam();
    EXPECT_EQ(c.call(image_), c.expected);
    const std::string error = LastError();
    if (c.setsLastError)
        EXPECT_NE(error.find("no HID DFU backend has been chosen"), std::string::npos) << error;
    else
        EXPECT_EQ(error, "no error");
    // Nothing was connected or started behind the caller's back.
    EXPECT_EQ(hidDfuGetResult(), HIDDFU_E_NO_BACKEND);
    EXPECT_EQ(hidDfuGetProgress(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HidDfuNoBackendTest,
    ::testing::Values(
        NoBackendCase{"Connect",
                      [](const std::string &) {
                          int32_t handle = 7;
                          const int32_t status =
                              hidDfuConnect(kVid, kPid, kUsage, kUsagePage, &handle);
                          EXPECT_EQ(handle, 7) << "no handle is written";
                          return status;
                      },
                      HIDDFU_E_NO_BACKEND, true},
        NoBackendCase{"Disconnect", [](const std::string &) { return hidDfuDisconnect(); },
                      HIDDFU_E_NO_BACKEND, true},
        NoBackendCase{"UpgradeBin",
                      [](const std::string &image) { return hidDfuUpgradeBin(image.c_str()); },
                      HIDDFU_E_NO_BACKEND, true},
        NoBackendCase{"Result", [](const std::string &) { return hidDfuGetResult(); },
                      HIDDFU_E_NO_BACKEND, true},
        NoBackendCase{"FirmwareVersions",
                      [](const std::string &) {
                          char version[8] = "x";
                          uint16_t length = sizeof version;
                          const int32_t status = hidDfuGetFirmwareVersions(version, &length, 0);
                          EXPECT_STREQ(version, "x");
                          EXPECT_EQ(length, sizeof version);
                          return status;
                      },
                      HIDDFU_E_NO_BACKEND, true},
        NoBackendCase{"Stop", [](const std::string &) { return hidDfuStop(100); },
                      HIDDFU_E_NO_BACKEND, true},
        NoBackendCase{"Progress", [](const std::string &) { return hidDfuGetProgress(); }, 0,
                      false}),
    [](const ::testing::TestParamInfo<NoBackendCase> &info) { return info.param.name; });

// An image or a settings file name that leads to a FIFO, a device or a
// socket is refused at once with the reason, instead of holding the caller
// (a FIFO) or reading forever (/dev/zero).
class HidDfuSpecialFileTest : public HidDfuTest,
                              public ::testing::WithParamInterface<SpecialFileCase> {
protected:
    void SetUp() override
    {
        HidDfuTest::SetUp();
        path_ = TempPath(std::string("special_") + GetParam().name);
        MakeSpecialFile(GetParam().kind, path_);
    }
    void TearDown() override
    {
        ::remove(path_.c_str());
        HidDfuTest::TearDown();
    }
    std::string Reason() const
    {
        return GetParam().kind == SpecialFile::Folder ? std::strerror(EISDIR)
                                                      : "not a regular file";
    }
    std::string path_;
};

TEST_P(HidDfuSpecialFileTest, ImageIsRefusedAtOnceWithTheReason)
{
    ASSERT_EQ(hidDfuConnect(kVid, kPid, kUsage, kUsagePage, nullptr), 0);
    {
        HangGuard guard(std::string("hidDfuUpgradeBin of a ") + GetParam().name);
        EXPECT_EQ(hidDfuUpgradeBin(path_.c_str()), HIDDFU_E_FILE);
    }
    const std::string error = LastError();
    EXPECT_NE(error.find("\"" + path_ + "\": " + Reason()), std::string::npos) << error;
    EXPECT_EQ(hidDfuGetResult(), HIDDFU_E_NO_UPGRADE);
    EXPECT_TRUE(testhooks::WaitForDongleThreads(0));
}

TEST_P(HidDfuSpecialFileTest, SettingsFileIsRefusedAtOnceAndTheDefaultsApply)
{
    setenv("VANTREL_DONGLE_FILE", path_.c_str(), 1);
    testhooks::ReloadDongleSettings();
    ::testing::internal::CaptureStderr();
    emu::Options o;
    {
        HangGuard guard(std::string("reading dongle settings from a ") + GetParam().name);
        o = testhooks::DongleOptions();
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    ExpectSameOptions(o, emu::Options());
    EXPECT_NE(err.find("cannot read settings file \"" + path_ + "\": " + Reason()),
              std::string::npos)
        << err;
}

INSTANTIATE_TEST_SUITE_P(AtTheName, HidDfuSpecialFileTest, ::testing::ValuesIn(kSpecialFiles),
                         [](const ::testing::TestParamInfo<SpecialFileCase> &info) {
                             return std::string(info.param.name);
                         });

// ---- scripted mode ----

struct SequenceCase {
    const char *name;
    std::vector<int32_t> dbl::Script::*sequence;
    std::function<int32_t(const std::string &image)> call;
};

class HidDfuScriptedSequenceTest : public HidDfuTest,
                                   public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(HidDfuScriptedSequenceTest, EachCallTakesTheNextValueAndTheLastRepeats)
{
    const SequenceCase &c = GetParam();
    const std::vector<int32_t> values = {0, 150, 256, 356, -14, 7};
    dbl::Script script;
    script.*c.sequence = values;
    dbl::SetScript(script);
    for (int32_t v : values)
        EXPECT_EQ(c.call(image_), v);
    EXPECT_EQ(c.call(image_), 7);
    EXPECT_EQ(c.call(image_), 7);
    // An empty sequence gives 0.
    dbl::SetScript(dbl::Script());
    EXPECT_EQ(c.call(image_), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HidDfuScriptedSequenceTest,
    ::testing::Values(SequenceCase{"Progress", &dbl::Script::progress,
                                   [](const std::string &) { return hidDfuGetProgress(); }},
                      SequenceCase{"Result", &dbl::Script::results,
                                   [](const std::string &) { return hidDfuGetResult(); }},
                      SequenceCase{"Disconnect", &dbl::Script::disconnect,
                                   [](const std::string &) { return hidDfuDisconnect(); }},
                      SequenceCase{"Connect", &dbl::Script::connect,
                                   [](const std::string &) {
                                       return hidDfuConnect(kVid, kPid, kUsage, kUsagePage,
                                                            nullptr);
                                   }},
                      SequenceCase{
                          "UpgradeBin", &dbl::Script::upgradeBin,
                          [](const std::string &image) { return hidDfuUpgradeBin(image.c_str()); }},
                      SequenceCase{"FirmwareVersions", &dbl::Script::firmwareVersions,
                                   [](const std::string &) {
                                       char v[64];
                                       uint16_t n = sizeof v;
                                       return hidDfuGetFirmwareVersions(v, &n, 0);
                                   }},
                      SequenceCase{"Stop", &dbl::Script::stop,
                                   [](const std::string &) { return hidDfuStop(100); }}),
    [](const ::testing::TestParamInfo<SequenceCase> &info) { return info.param.name; });

TEST_F(HidDfuTest, ScriptedLastErrorsIncludingAVeryLongOne)
{
    const std::string longText(700, 'e');
    dbl::Script script;
    script.lastErrors = {"first", longText};
    dbl::SetScript(script);
    EXPECT_STREQ(hidDfuGetLastError(), "first");
    EXPECT_EQ(std::strlen(hidDfuGetLastError()), 700u);
    EXPECT_EQ(LastError(), longText);
}

// A scripted success still reads the image; only a scripted failure skips it.
struct ScriptedStartCase {
    const char *name;
    int32_t scripted;
    bool imageExists;
    int32_t expected;
    const char *errorPart;
};

class HidDfuScriptedStartTest : public HidDfuTest,
                                public ::testing::WithParamInterface<ScriptedStartCase> {};

TEST_P(HidDfuScriptedStartTest, ReadsTheImageUnlessScriptedToFail)
{
    const ScriptedStartCase &c = GetParam();
    dbl::Script script;
    script.upgradeBin = {c.scripted};
    script.lastErrors = {"scripted text"};
    dbl::SetScript(script);
    const std::string path = c.imageExists ? image_ : TempPath("missing.bin");
    EXPECT_EQ(hidDfuUpgradeBin(path.c_str()), c.expected);
    const std::string error = LastError();
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HidDfuScriptedStartTest,
    ::testing::Values(ScriptedStartCase{"SuccessWithImage", 0, true, 0, "scripted text"},
                      ScriptedStartCase{"SuccessWithoutImage", 0, false, HIDDFU_E_FILE,
                                        "missing.bin"},
                      ScriptedStartCase{"FailureSkipsTheRead", 9, false, 9, "scripted text"}),
    [](const ::testing::TestParamInfo<ScriptedStartCase> &info) { return info.param.name; });

TEST_F(HidDfuTest, ScriptedVersionIsBoundedToo)
{
    dbl::Script script;
    script.firmwareVersions = {0};
    dbl::SetScript(script);
    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    uint16_t length = 3;
    EXPECT_EQ(hidDfuGetFirmwareVersions(buffer, &length, 0), 0);
    EXPECT_STREQ(buffer, "1.");
    EXPECT_EQ(buffer[3], 'X');
}

// ---- call log ----

TEST_F(HidDfuTest, CallLogShowsTheStopOnlyAfterAFailedStart)
{
    dbl::Script script;
    script.upgradeBin = {9};
    dbl::SetScript(script);
    const JobOutcome out = RunJob(image_);
    EXPECT_EQ(out.failedStep, "start");
    const std::vector<std::string> expected = {
        "hidDfuDisconnect()",
        "hidDfuGetLastError()",
        "hidDfuConnect(2578, 16391, 1, 65280, ptr)",
        "hidDfuGetLastError()",
        "hidDfuUpgradeBin(\"" + image_ + "\")",
        "hidDfuGetLastError()",
        "hidDfuStop(100)",
    };
    EXPECT_EQ(dbl::CallLogText(), expected);
    const std::vector<dbl::Call> log = dbl::CallLog();
    ASSERT_EQ(log.size(), expected.size());
    EXPECT_EQ(log[4].result, 9);

    // A job that passes never stops the library.
    dbl::ClearScript();
    dbl::ClearCallLog();
    testhooks::SetDongleOptions(Fast(20));
    EXPECT_EQ(RunJob(image_).failedStep, "");
    const std::vector<std::string> passed = dbl::CallLogText();
    EXPECT_EQ(std::count(passed.begin(), passed.end(), std::string("hidDfuStop(100)")), 0);
    EXPECT_EQ(passed.front(), "hidDfuDisconnect()");
    EXPECT_EQ(passed.back(), "hidDfuGetLastError()");
    EXPECT_NE(std::find(passed.begin(), passed.end(),
                        std::string("hidDfuGetFirmwareVersions(ptr, 64, 0)")),
              passed.end());
}

TEST_F(HidDfuTest, CallLogKeepsTheLatestCalls)
{
    dbl::SetScript(dbl::Script());
    for (int i = 0; i < dbl::MAX_LOGGED_CALLS + 5; ++i)
        hidDfuStop(i);
    const std::vector<dbl::Call> log = dbl::CallLog();
    ASSERT_EQ(log.size(), static_cast<std::size_t>(dbl::MAX_LOGGED_CALLS));
    EXPECT_EQ(log.front().Text(), "hidDfuStop(5)");
    EXPECT_EQ(log.back().Text(), "hidDfuStop(" + std::to_string(dbl::MAX_LOGGED_CALLS + 4) + ")");
}

} // namespace
