// HID DFU library over an emulated Torvu Dongle 3.
//
// All state lives in one heap object that is never destroyed: the upgrade
// thread is detached and may still be waiting when the process exits, so
// nothing it touches may be torn down by static destructors. The caller's
// calls and the upgrade thread share that state under one mutex.
//
// The text that hidDfuGetLastError hands out is only ever changed by the
// caller's own calls: the upgrade thread records its failure separately and
// hidDfuGetResult turns it into the last error.

#include "platform/hiddfu.h"
#include "platform/hiddfu_emulator.h"

#include "platform/cp936.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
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
constexpr int32_t kHandleValue = 1;
constexpr int32_t kMaxStopWaitMs = 10000;
constexpr int kResetWaitMs = 2000;

// Shares of the upgrade time: the transfer takes progress from 0 to 94, the
// device then restarts while progress holds at 95, and finally reports 96 to
// 100 while it comes back.
constexpr double kTransferEnd = 0.65;
constexpr double kRestartEnd = 0.90;

constexpr const char *kNoError = "no error";

struct State {
    std::mutex mutex;
    std::condition_variable changed; // generation, progress or thread count changed

    bool settingsLoaded = false;
    Options options;

    // Connection and upgrade, as the device model keeps them.
    bool connected = false;
    bool upgradeOnConnection = false; // an upgrade was started on this connection
    bool starting = false;            // hidDfuUpgradeBin is reading the image
    bool running = false;
    int32_t progress = 0;
    int32_t result = HIDDFU_E_NO_UPGRADE;
    std::string resultText = "no upgrade has been started";
    // Bumped whenever the running upgrade is abandoned; a thread that sees a
    // generation other than its own leaves without touching anything.
    unsigned long long generation = 0;
    int threads = 0;

    std::string lastError = kNoError; // set by each status call
    std::string lastErrorOut;         // what hidDfuGetLastError handed out
    bool realErrorPending = false;    // scripted mode: a real failure beats the script

    bool scripted = false;
    Script script;
    std::size_t progressAt = 0, resultsAt = 0, disconnectAt = 0, connectAt = 0,
                upgradeBinAt = 0, versionsAt = 0, stopAt = 0, lastErrorsAt = 0;

    std::deque<Call> log;
};

// Never deleted: see the note at the top of the file.
State &S()
{
    static State *state = new State;
    return *state;
}

// ---- small helpers ----

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return std::string();
    if (static_cast<std::size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(n));
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(&text[0], text.size(), format, args);
    va_end(args);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::string Quoted(const char *text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

const char *Ptr(const void *p) { return p ? "ptr" : "null"; }

void Record(State &s, const char *name, std::string args, int32_t result)
{
    if (s.log.size() >= MAX_LOGGED_CALLS)
        s.log.pop_front();
    Call call;
    call.name = name;
    call.args = std::move(args);
    call.result = result;
    s.log.push_back(std::move(call));
}

template <typename T> T NextOf(const std::vector<T> &values, std::size_t *at, T empty)
{
    if (values.empty())
        return empty;
    const std::size_t i = std::min(*at, values.size() - 1);
    if (*at < values.size())
        ++*at;
    return values[i];
}

int32_t NextStatus(const std::vector<int32_t> &values, std::size_t *at)
{
    return NextOf<int32_t>(values, at, 0);
}

// The scripted mode's own text for a status call; the script's texts are
// handed out by hidDfuGetLastError itself.
void SetScriptedText(State &s, int32_t status)
{
    s.lastError = status == 0 ? kNoError : Format("scripted failure %d", static_cast<int>(status));
    s.realErrorPending = false;
}

std::string IdsText(int32_t vid, int32_t pid, int32_t usage, int32_t usagePage)
{
    return Format("vendor ID 0x%04X, product ID 0x%04X, usage page 0x%04X, usage 0x%04X",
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

const FailStep kAllSteps[] = {FailStep::None,     FailStep::Disconnect, FailStep::Connect,
                              FailStep::Start,    FailStep::Result,     FailStep::Transfer,
                              FailStep::Version,  FailStep::FinalDisconnect};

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
            return bad + Format(" (%d to %d)", MIN_UPGRADE_MS, MAX_UPGRADE_MS);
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
            return bad + Format(" (1 to %d bytes)", MAX_VERSION_BYTES);
        options->version = value;
    } else {
        return "ignoring unknown key \"" + key + "\"";
    }
    return std::string();
}

void LoadSettings(State &s)
{
    Options options;
    std::vector<std::string> warnings;
    const char *file = std::getenv("VANTREL_DONGLE_FILE");
    if (file != nullptr && *file != '\0') {
        std::FILE *f = std::fopen(file, "rb");
        if (f == nullptr) {
            warnings.push_back(Format("cannot read settings file \"%s\": %s", file,
                                      std::strerror(errno)));
        } else {
            std::string text;
            char chunk[4096];
            std::size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
                text.append(chunk, n);
            if (std::ferror(f))
                warnings.push_back(Format("cannot read settings file \"%s\": %s", file,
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
    s.options = options;
    s.settingsLoaded = true;
}

// Every entry point begins here, with the mutex held.
void EnsureSettings(State &s)
{
    if (!s.settingsLoaded)
        LoadSettings(s);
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

// Abandons a running upgrade: its thread leaves at its next wake-up.
void AbandonUpgrade(State &s, int32_t result, const std::string &text)
{
    ++s.generation;
    if (s.running) {
        s.running = false;
        s.result = result;
        s.resultText = text;
    }
    s.changed.notify_all();
}

void UpgradeThread(State *state, unsigned long long generation, Options options)
{
    State &s = *state;
    std::unique_lock<std::mutex> lock(s.mutex);
    const auto start = Clock::now();
    const auto total = std::chrono::milliseconds(options.upgradeMs);
    const auto tick = std::chrono::milliseconds(std::max(1, std::min(20, options.upgradeMs / 100)));
    const auto abandoned = [&] { return s.generation != generation; };
    while (!abandoned()) {
        const double share =
            std::chrono::duration<double>(Clock::now() - start) / std::chrono::duration<double>(total);
        int32_t progress = ProgressAt(share);
        if (options.stallAt >= 0 && progress >= options.stallAt) {
            // The device stops answering progress requests: it stays there
            // until the upgrade is stopped or the device disconnected.
            s.progress = options.stallAt;
            s.changed.notify_all();
            s.changed.wait(lock, abandoned);
            break;
        }
        s.progress = progress;
        if (progress == 100) {
            s.running = false;
            if (options.fail == FailStep::Transfer) {
                s.result = HIDDFU_E_TRANSFER;
                s.resultText = "the device rejected the firmware after the transfer "
                               "(image verification failed)";
            } else {
                s.result = HIDDFU_OK;
                s.resultText = "upgrade completed";
            }
            break;
        }
        s.changed.wait_for(lock, tick, abandoned);
    }
    --s.threads;
    s.changed.notify_all();
}

// Reads the whole file; on failure returns false with the reason.
bool ReadImage(const std::string &path, std::size_t *size, std::string *error)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = Format("cannot open firmware image \"%s\": %s", path.c_str(), std::strerror(errno));
        return false;
    }
    std::vector<unsigned char> image;
    unsigned char chunk[16384];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
        if (n > 0) {
            if (image.size() + n > static_cast<std::size_t>(HIDDFU_MAX_IMAGE_BYTES)) {
                *error = Format("firmware image \"%s\" is too large (more than %d bytes)",
                                path.c_str(), static_cast<int>(HIDDFU_MAX_IMAGE_BYTES));
                ok = false;
                break;
            }
            image.insert(image.end(), chunk, chunk + n);
        }
        if (n < sizeof chunk) {
            if (std::ferror(f)) {
                *error = Format("cannot read firmware image \"%s\": %s", path.c_str(),
                                std::strerror(errno));
                ok = false;
            }
            break;
        }
    }
    std::fclose(f);
    if (ok && image.empty()) {
        *error = Format("cannot use firmware image \"%s\": file is empty", path.c_str());
        ok = false;
    }
    *size = image.size();
    return ok;
}

// The device model's start, after the image was read.
int32_t StartUpgrade(State &s, const std::string &path, std::size_t size)
{
    if (!s.connected) {
        s.lastError = "the device was disconnected while the image was read";
        return HIDDFU_E_NOT_CONNECTED;
    }
    const Options &o = s.options;
    if (o.fail == FailStep::Start) {
        s.lastError = Format("the device refused the firmware image \"%s\" (%zu bytes)",
                             path.c_str(), size);
        return HIDDFU_E_REFUSED;
    }
    ++s.generation;
    s.upgradeOnConnection = true;
    s.progress = 0;
    if (o.fail == FailStep::Result) {
        s.running = false;
        s.result = HIDDFU_E_TRANSFER;
        s.resultText = "the device left firmware-upgrade mode at once; the upgrade is not running";
        s.lastError = Format("upgrade of \"%s\" (%zu bytes) started", path.c_str(), size);
        return HIDDFU_OK;
    }
    s.running = true;
    s.result = HIDDFU_RUNNING;
    s.resultText = "upgrade in progress";
    ++s.threads;
    try {
        std::thread(UpgradeThread, &s, s.generation, o).detach();
    } catch (const std::system_error &e) {
        --s.threads;
        s.running = false;
        s.result = HIDDFU_E_THREAD;
        s.resultText = std::string("the upgrade thread could not be started: ") + e.what();
        s.lastError = s.resultText;
        return HIDDFU_E_THREAD;
    }
    s.lastError = Format("upgrade of \"%s\" (%zu bytes) started", path.c_str(), size);
    return HIDDFU_OK;
}

// Copies text into version (room for capacity bytes, terminator included),
// cut at a character boundary.
void CopyVersion(const std::string &text, char *version, std::size_t capacity)
{
    std::size_t n = 0;
    while (n < text.size()) {
        const std::size_t width = Cp936IsLeadByte(static_cast<unsigned char>(text[n])) ? 2 : 1;
        if (n + width > capacity - 1 || n + width > text.size())
            break;
        n += width;
    }
    std::memcpy(version, text.data(), n);
    version[n] = '\0';
}

bool WaitForThreadsLocked(State &s, std::unique_lock<std::mutex> &lock, int timeoutMs)
{
    return s.changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                              [&] { return s.threads == 0; });
}

} // namespace

// ---- test API ----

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
            warnings->push_back(oneEntryPerLine ? Format("%s:%d: %s", source.c_str(), line, why.c_str())
                                                : source + ": " + why);
    }
}

void Reset()
{
    State &s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
    AbandonUpgrade(s, HIDDFU_E_STOPPED, "upgrade stopped");
    WaitForThreadsLocked(s, lock, kResetWaitMs);
    s.options = Options();
    s.settingsLoaded = true;
    s.connected = false;
    s.upgradeOnConnection = false;
    s.running = false;
    s.progress = 0;
    s.result = HIDDFU_E_NO_UPGRADE;
    s.resultText = "no upgrade has been started";
    s.lastError = kNoError;
    s.realErrorPending = false;
    s.scripted = false;
    s.script = Script();
    s.log.clear();
}

void ReloadSettings()
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.settingsLoaded = false;
}

Options GetOptions()
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    EnsureSettings(s);
    return s.options;
}

void SetOptions(const Options &options)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.options = options;
    s.settingsLoaded = true;
}

void SetScript(const Script &script)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    EnsureSettings(s);
    s.scripted = true;
    s.script = script;
    s.progressAt = s.resultsAt = s.disconnectAt = s.connectAt = 0;
    s.upgradeBinAt = s.versionsAt = s.stopAt = s.lastErrorsAt = 0;
}

void ClearScript()
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.scripted = false;
    s.script = Script();
}

std::vector<Call> CallLog()
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return std::vector<Call>(s.log.begin(), s.log.end());
}

std::vector<std::string> CallLogText()
{
    std::vector<std::string> texts;
    for (const Call &call : CallLog())
        texts.push_back(call.Text());
    return texts;
}

void ClearCallLog()
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.log.clear();
}

bool WaitForThreads(int timeoutMs)
{
    State &s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
    return WaitForThreadsLocked(s, lock, timeoutMs);
}

} // namespace hiddfu_emulator

// ---- the library's entry points ----

using namespace hiddfu_emulator;

extern "C" int32_t hidDfuConnect(int32_t vid, int32_t pid, int32_t usage, int32_t usagePage,
                                 int32_t *handle)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    EnsureSettings(s);
    int32_t status;
    if (s.scripted) {
        status = NextStatus(s.script.connect, &s.connectAt);
        SetScriptedText(s, status);
        if (status == 0 && handle != nullptr)
            *handle = kHandleValue;
    } else if (s.connected) {
        status = HIDDFU_E_ALREADY_CONNECTED;
        s.lastError = "a device is connected already; the library serves one connection at a "
                      "time (call hidDfuDisconnect first)";
    } else if (!s.options.plugged || vid != kDongleVid || pid != kDonglePid ||
               usage != kDongleUsage || usagePage != kDongleUsagePage) {
        status = HIDDFU_E_NOT_FOUND;
        s.lastError = "no HID device with " + IdsText(vid, pid, usage, usagePage) + " is plugged in";
    } else if (s.options.fail == FailStep::Connect) {
        status = HIDDFU_E_OPEN;
        s.lastError = "the HID device with " + IdsText(vid, pid, usage, usagePage) +
                      " was found but could not be opened (no answer to the open request)";
    } else {
        status = HIDDFU_OK;
        s.connected = true;
        s.upgradeOnConnection = false;
        s.lastError = "connected to the HID device with " + IdsText(vid, pid, usage, usagePage);
        if (handle != nullptr)
            *handle = kHandleValue;
    }
    Record(s, "hidDfuConnect",
           Format("%d, %d, %d, %d, %s", static_cast<int>(vid), static_cast<int>(pid),
                  static_cast<int>(usage), static_cast<int>(usagePage), Ptr(handle)),
           status);
    return status;
}

extern "C" int32_t hidDfuDisconnect(void)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    EnsureSettings(s);
    int32_t status = HIDDFU_OK;
    if (s.scripted) {
        status = NextStatus(s.script.disconnect, &s.disconnectAt);
        SetScriptedText(s, status);
    } else if (!s.upgradeOnConnection) {
        if (s.options.fail == FailStep::Disconnect) {
            status = HIDDFU_E_DEVICE;
            s.lastError = "the device did not answer the disconnect request; remove and plug "
                          "it again";
        } else {
            s.lastError = s.connected ? "disconnected" : "no device was connected";
            s.connected = false;
        }
    } else {
        // The connection an upgrade ran on: stop what still runs, then close.
        AbandonUpgrade(s, HIDDFU_E_STOPPED, "upgrade stopped: the device was disconnected");
        s.connected = false;
        s.upgradeOnConnection = false;
        if (s.options.fail == FailStep::FinalDisconnect) {
            status = HIDDFU_E_DEVICE;
            s.lastError = "the device did not confirm the disconnect after its restart; the "
                          "connection was dropped";
        } else {
            s.lastError = "disconnected";
        }
    }
    Record(s, "hidDfuDisconnect", "", status);
    return status;
}

extern "C" int32_t hidDfuUpgradeBin(const char *path)
{
    State &s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
    EnsureSettings(s);
    const std::string args = Quoted(path);
    int32_t status;
    if (path == nullptr) {
        status = HIDDFU_E_ARGUMENT;
        s.lastError = "no firmware image path given (null)";
        s.realErrorPending = true;
        Record(s, "hidDfuUpgradeBin", args, status);
        return status;
    }
    const std::string image = path; // the caller may reuse its buffer from here on
    const bool scripted = s.scripted;
    if (scripted) {
        status = NextStatus(s.script.upgradeBin, &s.upgradeBinAt);
        if (status != 0) {
            SetScriptedText(s, status);
            Record(s, "hidDfuUpgradeBin", args, status);
            return status;
        }
    } else if (!s.connected) {
        status = HIDDFU_E_NOT_CONNECTED;
        s.lastError = "no device is connected (call hidDfuConnect first)";
        Record(s, "hidDfuUpgradeBin", args, status);
        return status;
    } else if (s.running || s.starting) {
        status = HIDDFU_E_BUSY;
        s.lastError = Format("an upgrade is running already (%d%%); the library runs one upgrade "
                             "at a time", static_cast<int>(s.progress));
        Record(s, "hidDfuUpgradeBin", args, status);
        return status;
    }

    // Read the image without holding the lock: a slow file must not block
    // the other calls.
    s.starting = true;
    lock.unlock();
    std::size_t size = 0;
    std::string error;
    const bool read = ReadImage(image, &size, &error);
    lock.lock();
    s.starting = false;

    if (!read) {
        status = HIDDFU_E_FILE;
        s.lastError = error;
        s.realErrorPending = true;
    } else if (scripted) {
        status = HIDDFU_OK;
        SetScriptedText(s, status);
    } else {
        status = StartUpgrade(s, image, size);
    }
    Record(s, "hidDfuUpgradeBin", args, status);
    return status;
}

extern "C" int32_t hidDfuGetProgress(void)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    EnsureSettings(s);
    const int32_t progress =
        s.scripted ? NextOf<int32_t>(s.script.progress, &s.progressAt, 0) : s.progress;
    Record(s, "hidDfuGetProgress", "", progress);
    return progress;
}

extern "C" int32_t hidDfuGetResult(void)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    EnsureSettings(s);
    int32_t result;
    if (s.scripted) {
        result = NextOf<int32_t>(s.script.results, &s.resultsAt, 0);
        s.lastError = result == 0 ? kNoError
                      : result == HIDDFU_RUNNING ? "upgrade in progress"
                                                 : Format("scripted failure %d", static_cast<int>(result));
        s.realErrorPending = false;
    } else {
        result = s.result;
        s.lastError = result == HIDDFU_RUNNING
                          ? Format("%s (%d%%)", s.resultText.c_str(), static_cast<int>(s.progress))
                          : s.resultText;
    }
    Record(s, "hidDfuGetResult", "", result);
    return result;
}

extern "C" int32_t hidDfuGetFirmwareVersions(char *version, uint16_t *versionLength, uint8_t flag)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    EnsureSettings(s);
    const std::string args = Format("%s, %s, %d", Ptr(version),
                                    versionLength ? std::to_string(*versionLength).c_str() : "null",
                                    static_cast<int>(flag));
    int32_t status = HIDDFU_OK;
    const bool scripted = s.scripted;
    if (scripted && (status = NextStatus(s.script.firmwareVersions, &s.versionsAt)) != 0) {
        SetScriptedText(s, status);
    } else if (version == nullptr || versionLength == nullptr || *versionLength == 0) {
        status = HIDDFU_E_ARGUMENT;
        s.lastError = version == nullptr || versionLength == nullptr
                          ? "no version buffer or length given (null)"
                          : "the version buffer has no room (length 0)";
        s.realErrorPending = true;
    } else if (!scripted && !s.connected) {
        status = HIDDFU_E_NOT_CONNECTED;
        s.lastError = "no device is connected (call hidDfuConnect first)";
    } else if (!scripted && s.running) {
        status = HIDDFU_E_BUSY;
        s.lastError = "the device is being upgraded; its version can be read once the upgrade ends";
    } else if (!scripted && s.options.fail == FailStep::Version) {
        status = HIDDFU_E_DEVICE;
        s.lastError = "the device did not answer the version request";
    } else {
        const std::string &text = s.options.version;
        CopyVersion(text, version, *versionLength);
        const std::size_t needed = text.size() + 1;
        *versionLength = static_cast<uint16_t>(std::min<std::size_t>(needed, UINT16_MAX));
        if (scripted)
            SetScriptedText(s, status);
        else
            s.lastError = "firmware version " + text;
    }
    Record(s, "hidDfuGetFirmwareVersions", args, status);
    return status;
}

extern "C" const char *hidDfuGetLastError(void)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    EnsureSettings(s);
    if (s.scripted && !s.realErrorPending && !s.script.lastErrors.empty())
        s.lastErrorOut = NextOf<std::string>(s.script.lastErrors, &s.lastErrorsAt, std::string());
    else
        s.lastErrorOut = s.lastError;
    Record(s, "hidDfuGetLastError", "", 0);
    return s.lastErrorOut.c_str();
}

extern "C" int32_t hidDfuStop(int32_t waitMs)
{
    State &s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
    EnsureSettings(s);
    int32_t status = HIDDFU_OK;
    if (s.scripted) {
        status = NextStatus(s.script.stop, &s.stopAt);
        SetScriptedText(s, status);
    } else if (s.running) {
        AbandonUpgrade(s, HIDDFU_E_STOPPED, "upgrade stopped by hidDfuStop");
        if (waitMs > 0)
            WaitForThreadsLocked(s, lock, std::min(waitMs, kMaxStopWaitMs));
        s.lastError = "upgrade stopped";
    } else {
        s.lastError = "no upgrade is running";
    }
    Record(s, "hidDfuStop", std::to_string(waitMs), status);
    return status;
}
