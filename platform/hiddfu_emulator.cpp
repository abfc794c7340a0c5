// The emulated Torvu Dongle 3 behind the HID DFU library.
//
// The device is one heap object that is never destroyed: the upgrade thread
// is detached and may still be waiting when the process exits, so nothing it
// touches may be torn down by static destructors. The library's calls and
// the upgrade thread share the device's state under its mutex.
//
// The upgrade thread never sets a last-error text: it records how the
// upgrade ended, and hidDfuGetResult hands that on.

#include "platform/hiddfu_emulator.h"

#include "platform/files.h"
#include "platform/hiddfu_backend.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace hiddfu_emulator {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kDongleVid = 0x0A12;
constexpr int32_t kDonglePid = 0x4007;
constexpr int32_t kDongleUsage = 0x0001;
constexpr int32_t kDongleUsagePage = 0xFF00;
constexpr int32_t kMaxStopWaitMs = 10000;
constexpr int kResetWaitMs = 2000;

// Shares of the upgrade time: the transfer takes progress from 0 to 94, the
// device then restarts while progress holds at 95, and finally reports 96 to
// 100 while it comes back.
constexpr double kTransferEnd = 0.65;
constexpr double kRestartEnd = 0.90;

std::string IdsText(int32_t vid, int32_t pid, int32_t usage, int32_t usagePage)
{
    return HidDfuFormat("vendor ID 0x%04X, product ID 0x%04X, usage page 0x%04X, usage 0x%04X",
                        static_cast<unsigned>(vid), static_cast<unsigned>(pid),
                        static_cast<unsigned>(usagePage), static_cast<unsigned>(usage));
}

// ---- settings ----

std::string Trim(const std::string &text)
{
    const char *blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool ParseInt(const std::string &text, long minimum, long maximum, int *value)
{
    if (text.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v < minimum || v > maximum)
        return false;
    *value = static_cast<int>(v);
    return true;
}

const FailStep kAllSteps[] = {FailStep::None,    FailStep::Disconnect,     FailStep::Connect,
                              FailStep::Start,   FailStep::Result,         FailStep::Transfer,
                              FailStep::Version, FailStep::FinalDisconnect};

// One "key=value" entry; returns an empty text when it was applied, else the
// reason it was ignored.
std::string ApplyEntry(const std::string &entry, Options *options)
{
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos)
        return "ignoring \"" + entry + "\": not key=value";
    const std::string key = Trim(entry.substr(0, eq));
    const std::string value = Trim(entry.substr(eq + 1));
    const std::string bad = "ignoring bad value \"" + value + "\" for " + key;
    int number = 0;
    if (key == "plugged") {
        if (value != "0" && value != "1")
            return bad + " (0 or 1)";
        options->plugged = value == "1";
    } else if (key == "upgrade_ms") {
        if (!ParseInt(value, MIN_UPGRADE_MS, MAX_UPGRADE_MS, &number))
            return bad + HidDfuFormat(" (%d to %d)", MIN_UPGRADE_MS, MAX_UPGRADE_MS);
        options->upgradeMs = number;
    } else if (key == "fail") {
        for (FailStep step : kAllSteps) {
            if (value == FailStepName(step)) {
                options->fail = step;
                return std::string();
            }
        }
        return bad + " (none, disconnect, connect, start, result, transfer, version or "
                     "final-disconnect)";
    } else if (key == "stall_at") {
        if (value == "none")
            options->stallAt = -1;
        else if (ParseInt(value, 0, 99, &number))
            options->stallAt = number;
        else
            return bad + " (0 to 99 or none)";
    } else if (key == "version") {
        if (value.empty() || value.size() > MAX_VERSION_BYTES)
            return bad + HidDfuFormat(" (1 to %d bytes)", MAX_VERSION_BYTES);
        options->version = value;
    } else {
        return "ignoring unknown key \"" + key + "\"";
    }
    return std::string();
}

// The options from VANTREL_DONGLE_FILE and VANTREL_DONGLE, warnings on stderr.
Options OptionsFromEnvironment()
{
    Options options;
    std::vector<std::string> warnings;
    const char *file = std::getenv("VANTREL_DONGLE_FILE");
    if (file != nullptr && *file != '\0') {
        int opened;
        std::FILE *f = OpenRegularFileToRead(file, &opened);
        if (f == nullptr) {
            warnings.push_back(HidDfuFormat("cannot read settings file \"%s\": %s", file,
                                            OpenFailureText(opened)));
        } else {
            std::string text;
            char chunk[4096];
            std::size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
                text.append(chunk, n);
            if (std::ferror(f))
                warnings.push_back(HidDfuFormat("cannot read settings file \"%s\": %s", file,
                                                std::strerror(errno)));
            std::fclose(f);
            ParseSettings(text, true, file, &options, &warnings);
        }
    }
    const char *list = std::getenv("VANTREL_DONGLE");
    if (list != nullptr)
        ParseSettings(list, false, "VANTREL_DONGLE", &options, &warnings);
    for (const std::string &w : warnings)
        std::fprintf(stderr, "vantrel dongle: %s\n", w.c_str());
    return options;
}

// ---- the upgrade ----

int32_t ProgressAt(double share)
{
    if (share < kTransferEnd)
        return static_cast<int32_t>(share / kTransferEnd * 95.0); // 0..94
    if (share < kRestartEnd)
        return 95;
    if (share < 1.0)
        return 96 + static_cast<int32_t>((share - kRestartEnd) / (1.0 - kRestartEnd) * 4.0);
    return 100;
}

class EmulatedDongle : public HidDfuBackend {
public:
    int32_t Connect(int32_t vid, int32_t pid, int32_t usage, int32_t usagePage,
                    std::string *text) override;
    int32_t Disconnect(std::string *text) override;
    int32_t BeginUpgrade(std::string *text) override;
    int32_t StartUpgrade(const std::string &path, std::size_t size, std::string *text) override;
    void StartNotRead() override;
    int32_t Progress() override;
    int32_t Result(std::string *text) override;
    int32_t FirmwareVersion(std::string *version, std::string *text) override;
    int32_t Stop(std::string *text, bool *wait) override;
    void WaitForStopped(int32_t waitMs) override;

    void Reset();
    void ReloadSettings();
    Options GetOptions();
    void SetOptions(const Options &options);
    bool WaitForThreads(int timeoutMs);

private:
    // Every call begins here, with the mutex held.
    void EnsureSettings();
    void AbandonUpgrade(int32_t result, const std::string &text);
    bool WaitForThreadsLocked(std::unique_lock<std::mutex> &lock, int timeoutMs);
    static void UpgradeThread(EmulatedDongle *device, unsigned long long generation,
                              Options options);

    std::mutex mutex_;
    std::condition_variable changed_; // generation, progress or thread count changed

    bool settingsLoaded_ = false;
    Options options_;

    bool connected_ = false;
    bool upgradeOnConnection_ = false; // an upgrade was started on this connection
    bool starting_ = false;            // hidDfuUpgradeBin is reading the image
    bool running_ = false;
    int32_t progress_ = 0;
    int32_t result_ = HIDDFU_E_NO_UPGRADE;
    std::string resultText_ = "no upgrade has been started";
    // Bumped whenever the running upgrade is abandoned; a thread that sees a
    // generation other than its own leaves without touching anything.
    unsigned long long generation_ = 0;
    int threads_ = 0;
};

// Never deleted: see the note at the top of the file.
EmulatedDongle &Device()
{
    static EmulatedDongle *device = new EmulatedDongle;
    return *device;
}

void EmulatedDongle::EnsureSettings()
{
    if (!settingsLoaded_) {
        options_ = OptionsFromEnvironment();
        settingsLoaded_ = true;
    }
}

// Abandons a running upgrade: its thread leaves at its next wake-up.
void EmulatedDongle::AbandonUpgrade(int32_t result, const std::string &text)
{
    ++generation_;
    if (running_) {
        running_ = false;
        result_ = result;
        resultText_ = text;
    }
    changed_.notify_all();
}

bool EmulatedDongle::WaitForThreadsLocked(std::unique_lock<std::mutex> &lock, int timeoutMs)
{
    return changed_.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                             [&] { return threads_ == 0; });
}

void EmulatedDongle::UpgradeThread(EmulatedDongle *device, unsigned long long generation,
                                   Options options)
{
    EmulatedDongle &d = *device;
    std::unique_lock<std::mutex> lock(d.mutex_);
    const auto start = Clock::now();
    const auto total = std::chrono::milliseconds(options.upgradeMs);
    const auto tick = std::chrono::milliseconds(std::max(1, std::min(20, options.upgradeMs / 100)));
    const auto abandoned = [&] { return d.generation_ != generation; };
    while (!abandoned()) {
        const double share = std::chrono::duration<double>(Clock::now() - start) /
                             std::chrono::duration<double>(total);
        int32_t progress = ProgressAt(share);
        if (options.stallAt >= 0 && progress >= options.stallAt) {
            // The device stops answering progress requests: it stays there
            // until the upgrade is stopped or the device disconnected.
            d.progress_ = options.stallAt;
            d.changed_.notify_all();
            d.changed_.wait(lock, abandoned);
            break;
        }
        d.progress_ = progress;
        if (progress == 100) {
            d.running_ = false;
            if (options.fail == FailStep::Transfer) {
                d.result_ = HIDDFU_E_TRANSFER;
                d.resultText_ = "the device rejected the firmware after the transfer "
                                "(image verification failed)";
            } else {
                d.result_ = HIDDFU_OK;
                d.resultText_ = "upgrade completed";
            }
            break;
        }
        d.changed_.wait_for(lock, tick, abandoned);
    }
    --d.threads_;
    d.changed_.notify_all();
}

int32_t EmulatedDongle::Connect(int32_t vid, int32_t pid, int32_t usage, int32_t usagePage,
                                std::string *text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureSettings();
    if (connected_) {
        *text = "a device is connected already; the library serves one connection at a time "
                "(call hidDfuDisconnect first)";
        return HIDDFU_E_ALREADY_CONNECTED;
    }
    if (!options_.plugged || vid != kDongleVid || pid != kDonglePid || usage != kDongleUsage ||
        usagePage != kDongleUsagePage) {
        *text = "no HID device with " + IdsText(vid, pid, usage, usagePage) + " is plugged in";
        return HIDDFU_E_NOT_FOUND;
    }
    if (options_.fail == FailStep::Connect) {
        *text = "the HID device with " + IdsText(vid, pid, usage, usagePage) +
                " was found but could not be opened (no answer to the open request)";
        return HIDDFU_E_OPEN;
    }
    connected_ = true;
    upgradeOnConnection_ = false;
    *text = "connected to the HID device with " + IdsText(vid, pid, usage, usagePage);
    return HIDDFU_OK;
}

int32_t EmulatedDongle::Disconnect(std::string *text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureSettings();
    if (!upgradeOnConnection_) {
        if (options_.fail == FailStep::Disconnect) {
            *text = "the device did not answer the disconnect request; remove and plug it again";
            return HIDDFU_E_DEVICE;
        }
        *text = connected_ ? "disconnected" : "no device was connected";
        connected_ = false;
        return HIDDFU_OK;
    }
    // The connection an upgrade ran on: stop what still runs, then close.
    AbandonUpgrade(HIDDFU_E_STOPPED, "upgrade stopped: the device was disconnected");
    connected_ = false;
    upgradeOnConnection_ = false;
    if (options_.fail == FailStep::FinalDisconnect) {
        *text = "the device did not confirm the disconnect after its restart; the connection "
                "was dropped";
        return HIDDFU_E_DEVICE;
    }
    *text = "disconnected";
    return HIDDFU_OK;
}

int32_t EmulatedDongle::BeginUpgrade(std::string *text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureSettings();
    if (!connected_) {
        *text = "no device is connected (call hidDfuConnect first)";
        return HIDDFU_E_NOT_CONNECTED;
    }
    if (running_ || starting_) {
        *text = HidDfuFormat("an upgrade is running already (%d%%); the library runs one upgrade "
                             "at a time",
                             static_cast<int>(progress_));
        return HIDDFU_E_BUSY;
    }
    starting_ = true;
    return HIDDFU_OK;
}

void EmulatedDongle::StartNotRead()
{
    std::lock_guard<std::mutex> lock(mutex_);
    starting_ = false;
}

int32_t EmulatedDongle::StartUpgrade(const std::string &path, std::size_t size, std::string *text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureSettings();
    starting_ = false;
    if (!connected_) {
        *text = "the device was disconnected while the image was read";
        return HIDDFU_E_NOT_CONNECTED;
    }
    const Options &o = options_;
    if (o.fail == FailStep::Start) {
        *text = HidDfuFormat("the device refused the firmware image \"%s\" (%zu bytes)",
                             path.c_str(), size);
        return HIDDFU_E_REFUSED;
    }
    ++generation_;
    upgradeOnConnection_ = true;
    progress_ = 0;
    const std::string started =
        HidDfuFormat("upgrade of \"%s\" (%zu bytes) started", path.c_str(), size);
    if (o.fail == FailStep::Result) {
        running_ = false;
        result_ = HIDDFU_E_TRANSFER;
        resultText_ = "the device left firmware-upgrade mode at once; the upgrade is not running";
        *text = started;
        return HIDDFU_OK;
    }
    running_ = true;
    result_ = HIDDFU_RUNNING;
    resultText_ = "upgrade in progress";
    ++threads_;
    try {
        std::thread(UpgradeThread, this, generation_, o).detach();
    } catch (const std::system_error &e) {
        --threads_;
        running_ = false;
        result_ = HIDDFU_E_THREAD;
        resultText_ = std::string("the upgrade thread could not be started: ") + e.what();
        *text = resultText_;
        return HIDDFU_E_THREAD;
    }
    *text = started;
    return HIDDFU_OK;
}

int32_t EmulatedDongle::Progress()
{
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureSettings();
    return progress_;
}

int32_t EmulatedDongle::Result(std::string *text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureSettings();
    *text = result_ == HIDDFU_RUNNING
                ? HidDfuFormat("%s (%d%%)", resultText_.c_str(), static_cast<int>(progress_))
                : resultText_;
    return result_;
}

int32_t EmulatedDongle::FirmwareVersion(std::string *version, std::string *text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureSettings();
    if (!connected_) {
        *text = "no device is connected (call hidDfuConnect first)";
        return HIDDFU_E_NOT_CONNECTED;
    }
    if (running_) {
        *text = "the device is being upgraded; its version can be read once the upgrade ends";
        return HIDDFU_E_BUSY;
    }
    if (options_.fail == FailStep::Version) {
        *text = "the device did not answer the version request";
        return HIDDFU_E_DEVICE;
    }
    *version = options_.version;
    *text = "firmware version " + options_.version;
    return HIDDFU_OK;
}

int32_t EmulatedDongle::Stop(std::string *text, bool *wait)
{
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureSettings();
    if (!running_) {
        *text = "no upgrade is running";
        return HIDDFU_OK;
    }
    AbandonUpgrade(HIDDFU_E_STOPPED, "upgrade stopped by hidDfuStop");
    *wait = true;
    *text = "upgrade stopped";
    return HIDDFU_OK;
}

void EmulatedDongle::WaitForStopped(int32_t waitMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    WaitForThreadsLocked(lock, std::min(waitMs, kMaxStopWaitMs));
}

void EmulatedDongle::Reset()
{
    std::unique_lock<std::mutex> lock(mutex_);
    AbandonUpgrade(HIDDFU_E_STOPPED, "upgrade stopped");
    WaitForThreadsLocked(lock, kResetWaitMs);
    options_ = Options();
    settingsLoaded_ = true;
    connected_ = false;
    upgradeOnConnection_ = false;
    running_ = false;
    progress_ = 0;
    result_ = HIDDFU_E_NO_UPGRADE;
    resultText_ = "no upgrade has been started";
}

void EmulatedDongle::ReloadSettings()
{
    std::lock_guard<std::mutex> lock(mutex_);
    settingsLoaded_ = false;
}

Options EmulatedDongle::GetOptions()
{
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureSettings();
    return options_;
}

void EmulatedDongle::SetOptions(const Options &options)
{
    std::lock_guard<std::mutex> lock(mutex_);
    options_ = options;
    settingsLoaded_ = true;
}

bool EmulatedDongle::WaitForThreads(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return WaitForThreadsLocked(lock, timeoutMs);
}

} // namespace

HidDfuBackend &Dongle() { return Device(); }

const char *FailStepName(FailStep step)
{
    switch (step) {
    case FailStep::None: return "none";
    case FailStep::Disconnect: return "disconnect";
    case FailStep::Connect: return "connect";
    case FailStep::Start: return "start";
    case FailStep::Result: return "result";
    case FailStep::Transfer: return "transfer";
    case FailStep::Version: return "version";
    case FailStep::FinalDisconnect: return "final-disconnect";
    }
    return "none";
}

void ParseSettings(const std::string &text, bool oneEntryPerLine, const std::string &source,
                   Options *options, std::vector<std::string> *warnings)
{
    const char separator = oneEntryPerLine ? '\n' : ',';
    std::size_t begin = 0;
    int line = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find(separator, begin);
        if (end == std::string::npos)
            end = text.size();
        ++line;
        const std::string entry = Trim(text.substr(begin, end - begin));
        begin = end + 1;
        if (entry.empty() || (oneEntryPerLine && entry[0] == '#'))
            continue;
        const std::string why = ApplyEntry(entry, options);
        if (!why.empty() && warnings != nullptr)
            warnings->push_back(oneEntryPerLine
                                    ? HidDfuFormat("%s:%d: %s", source.c_str(), line, why.c_str())
                                    : source + ": " + why);
    }
}

} // namespace hiddfu_emulator

void testhooks::ResetDongle() { hiddfu_emulator::Device().Reset(); }

void testhooks::ReloadDongleSettings() { hiddfu_emulator::Device().ReloadSettings(); }

hiddfu_emulator::Options testhooks::DongleOptions()
{
    return hiddfu_emulator::Device().GetOptions();
}

void testhooks::SetDongleOptions(const hiddfu_emulator::Options &options)
{
    hiddfu_emulator::Device().SetOptions(options);
}

bool testhooks::WaitForDongleThreads(int timeoutMs)
{
    return hiddfu_emulator::Device().WaitForThreads(timeoutMs);
}
