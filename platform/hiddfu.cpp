// HID DFU library: the entry points, their argument checks, the image read
// and the last-error text. What the device answers comes from the backend
// the program or a test chose (platform/hiddfu_backend.h); until one is
// chosen, a stand-in refuses every call.
//
// The library's state lives in one heap object that is never destroyed, as
// the emulated dongle's does: an upgrade thread may still run when the
// process exits, and static destructors must not pull anything from under it.
//
// The text that hidDfuGetLastError hands out is only ever changed by the
// caller's own calls.

#include "platform/hiddfu.h"

#include "platform/call_trace.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/hiddfu_backend.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int32_t kHandleValue = 1;
constexpr const char *kNoError = "no error";

// The backend while none has been chosen: every status call fails and says
// why; there is no progress.
class NoBackend : public HidDfuBackend {
public:
    int32_t Connect(int32_t, int32_t, int32_t, int32_t, std::string *text) override
    {
        return Refuse(text);
    }
    int32_t Disconnect(std::string *text) override { return Refuse(text); }
    int32_t BeginUpgrade(std::string *text) override { return Refuse(text); }
    int32_t StartUpgrade(const std::string &, std::size_t, std::string *text) override
    {
        return Refuse(text);
    }
    void StartNotRead() override {}
    int32_t Progress() override { return 0; }
    int32_t Result(std::string *text) override { return Refuse(text); }
    int32_t FirmwareVersion(std::string *, std::string *text) override { return Refuse(text); }
    int32_t Stop(std::string *text, bool *) override { return Refuse(text); }

private:
    static int32_t Refuse(std::string *text)
    {
        *text = "no HID DFU backend has been chosen: the program names the device it talks to "
                "when it starts";
        return HIDDFU_E_NO_BACKEND;
    }
};

struct Library {
    std::mutex mutex;
    HidDfuBackend *chosen = nullptr;  // nullptr: none chosen yet
    std::string lastError = kNoError; // set by each status call
    std::string lastErrorOut;         // what hidDfuGetLastError handed out
    bool ownError = false;            // lastError is the library's, not the backend's
    NoBackend none;
    CallTrace calls;

    HidDfuBackend &Backend() { return chosen ? *chosen : none; }
};

// Never deleted: see the note at the top of the file.
Library &L()
{
    static Library *library = new Library;
    return *library;
}

// The text of a status call: the backend's, or the library's own failure.
void SetBackendText(Library &l, std::string text)
{
    l.lastError = std::move(text);
    l.ownError = false;
}

void SetOwnText(Library &l, std::string text)
{
    l.lastError = std::move(text);
    l.ownError = true;
}

// Reads the whole file; on failure returns false with the reason.
bool ReadImage(const std::string &path, std::size_t *size, std::string *error)
{
    int opened;
    std::FILE *f = OpenRegularFileToRead(path.c_str(), &opened);
    if (f == nullptr) {
        *error = HidDfuFormat("cannot open firmware image \"%s\": %s", path.c_str(),
                              OpenFailureText(opened));
        return false;
    }
    std::vector<unsigned char> image;
    unsigned char chunk[16384];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
        if (n > 0) {
            if (image.size() + n > static_cast<std::size_t>(HIDDFU_MAX_IMAGE_BYTES)) {
                *error = HidDfuFormat("firmware image \"%s\" is too large (more than %d bytes)",
                                      path.c_str(), static_cast<int>(HIDDFU_MAX_IMAGE_BYTES));
                ok = false;
                break;
            }
            image.insert(image.end(), chunk, chunk + n);
        }
        if (n < sizeof chunk) {
            if (std::ferror(f)) {
                *error = HidDfuFormat("cannot read firmware image \"%s\": %s", path.c_str(),
                                      std::strerror(errno));
                ok = false;
            }
            break;
        }
    }
    std::fclose(f);
    if (ok && image.empty()) {
        *error = HidDfuFormat("cannot use firmware image \"%s\": file is empty", path.c_str());
        ok = false;
    }
    *size = image.size();
    return ok;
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

} // namespace

std::string HidDfuFormat(const char *format, ...)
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

void HidDfuSetBackend(HidDfuBackend *backend)
{
    Library &l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.chosen = backend;
}

// ---- test seams ----

void testhooks::SetHidDfuCallObserver(CallObserver observer)
{
    Library &l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.calls.SetObserver(std::move(observer));
}

void testhooks::ResetHidDfuLastError()
{
    Library &l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.lastError = kNoError;
    l.lastErrorOut.clear();
    l.ownError = false;
}

// ---- the library's entry points ----

extern "C" int32_t hidDfuConnect(int32_t vid, int32_t pid, int32_t usage, int32_t usagePage,
                                 int32_t *handle)
{
    Library &l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    std::string text;
    const int32_t status = l.Backend().Connect(vid, pid, usage, usagePage, &text);
    SetBackendText(l, std::move(text));
    if (status == HIDDFU_OK && handle != nullptr)
        *handle = kHandleValue;
    l.calls.Report("hidDfuConnect", status, [&] {
        return HidDfuFormat("%d, %d, %d, %d, %s", static_cast<int>(vid), static_cast<int>(pid),
                            static_cast<int>(usage), static_cast<int>(usagePage),
                            CallArgPointer(handle));
    });
    return status;
}

extern "C" int32_t hidDfuDisconnect(void)
{
    Library &l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    std::string text;
    const int32_t status = l.Backend().Disconnect(&text);
    SetBackendText(l, std::move(text));
    l.calls.Report("hidDfuDisconnect", status);
    return status;
}

extern "C" int32_t hidDfuUpgradeBin(const char *path)
{
    Library &l = L();
    std::unique_lock<std::mutex> lock(l.mutex);
    const auto args = [path] { return CallArgText(path); };
    if (path == nullptr) {
        SetOwnText(l, "no firmware image path given (null)");
        l.calls.Report("hidDfuUpgradeBin", HIDDFU_E_ARGUMENT, args);
        return HIDDFU_E_ARGUMENT;
    }
    const std::string image = path; // the caller may reuse its buffer from here on
    HidDfuBackend &backend = l.Backend();
    std::string text;
    int32_t status = backend.BeginUpgrade(&text);
    if (status != HIDDFU_OK) {
        SetBackendText(l, std::move(text));
        l.calls.Report("hidDfuUpgradeBin", status, args);
        return status;
    }

    // Read the image without holding the lock: a slow file must not block
    // the other calls.
    lock.unlock();
    std::size_t size = 0;
    std::string error;
    const bool read = ReadImage(image, &size, &error);
    lock.lock();

    if (!read) {
        backend.StartNotRead();
        status = HIDDFU_E_FILE;
        SetOwnText(l, std::move(error));
    } else {
        status = backend.StartUpgrade(image, size, &text);
        SetBackendText(l, std::move(text));
    }
    l.calls.Report("hidDfuUpgradeBin", status, args);
    return status;
}

extern "C" int32_t hidDfuGetProgress(void)
{
    Library &l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    const int32_t progress = l.Backend().Progress();
    l.calls.Report("hidDfuGetProgress", progress);
    return progress;
}

extern "C" int32_t hidDfuGetResult(void)
{
    Library &l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    std::string text;
    const int32_t result = l.Backend().Result(&text);
    SetBackendText(l, std::move(text));
    l.calls.Report("hidDfuGetResult", result);
    return result;
}

extern "C" int32_t hidDfuGetFirmwareVersions(char *version, uint16_t *versionLength, uint8_t flag)
{
    Library &l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    // The length as the caller gave it, before the call writes the needed size.
    const int lengthGiven = versionLength != nullptr ? *versionLength : -1;
    int32_t status;
    if (version == nullptr || versionLength == nullptr || *versionLength == 0) {
        status = HIDDFU_E_ARGUMENT;
        SetOwnText(l, version == nullptr || versionLength == nullptr
                          ? "no version buffer or length given (null)"
                          : "the version buffer has no room (length 0)");
    } else {
        std::string text, reported;
        status = l.Backend().FirmwareVersion(&reported, &text);
        SetBackendText(l, std::move(text));
        if (status == HIDDFU_OK) {
            CopyVersion(reported, version, *versionLength);
            const std::size_t needed = reported.size() + 1;
            *versionLength = static_cast<uint16_t>(std::min<std::size_t>(needed, UINT16_MAX));
        }
    }
    l.calls.Report("hidDfuGetFirmwareVersions", status, [&] {
        return HidDfuFormat("%s, %s, %d", CallArgPointer(version),
                            lengthGiven >= 0 ? std::to_string(lengthGiven).c_str() : "null",
                            static_cast<int>(flag));
    });
    return status;
}

extern "C" const char *hidDfuGetLastError(void)
{
    Library &l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    std::string text;
    if (!l.ownError && l.Backend().LastErrorText(&text))
        l.lastErrorOut = std::move(text);
    else
        l.lastErrorOut = l.lastError;
    l.calls.Report("hidDfuGetLastError", 0);
    return l.lastErrorOut.c_str();
}

extern "C" int32_t hidDfuStop(int32_t waitMs)
{
    Library &l = L();
    std::unique_lock<std::mutex> lock(l.mutex);
    std::string text;
    bool wait = false;
    HidDfuBackend &backend = l.Backend();
    const int32_t status = backend.Stop(&text, &wait);
    if (wait && waitMs > 0) {
        // The upgrade thread may take a while to leave: the other calls
        // (progress, last error) answer meanwhile.
        lock.unlock();
        backend.WaitForStopped(waitMs);
        lock.lock();
    }
    SetBackendText(l, std::move(text));
    l.calls.Report("hidDfuStop", status, [waitMs] { return std::to_string(waitMs); });
    return status;
}
