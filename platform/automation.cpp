// Automation handles over the registered BarTender server (none outside the
// tests), and the file calls.
//
// All state sits under one mutex: the server, the issued handles, the reply
// texts handed out, the file handles and the call observer.

#include "platform/automation.h"
#include "platform/call_trace.h"
#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Object {
    bool ended = false; // Quit went through: BarTender is gone
};

struct State {
    std::mutex mutex;
    BarTenderServer *server = nullptr; // nullptr: BarTender is not registered

    std::map<CAObjHandle, Object> objects;
    CAObjHandle nextHandle = 1;
    std::set<void *> texts;

    std::map<int, int> files; // file handle -> descriptor
    int nextFile = 1;
    int failOpen = 0, failWrite = 0, failClose = 0;

    CallTrace calls;
};

State &S()
{
    static State *state = new State; // never destroyed: any thread may still call in at exit
    return *state;
}

void FillError(ERRORINFO *errorInfo, HRESULT code)
{
    if (errorInfo == nullptr || code == 0)
        return;
    errorInfo->code = code;
    const char *text = code == AUTOMATION_E_CLASS_NOT_REGISTERED ? "class not registered"
                       : code == AUTOMATION_E_INVALID_HANDLE     ? "invalid object handle"
                       : code == AUTOMATION_E_POINTER            ? "invalid pointer"
                       : code == AUTOMATION_E_DISCONNECTED       ? "the application has ended"
                                                           : "the application reported a failure";
    std::snprintf(errorInfo->description, sizeof errorInfo->description, "%s", text);
}

// The state of a call on a handle: the invalid-handle or ended answer, or 0
// when the application takes the call. An application whose server is no
// longer registered has ended too.
HRESULT HandleState(State &s, CAObjHandle handle)
{
    const auto it = s.objects.find(handle);
    if (it == s.objects.end())
        return AUTOMATION_E_INVALID_HANDLE;
    return it->second.ended || s.server == nullptr ? AUTOMATION_E_DISCONNECTED : 0;
}

char *CopyText(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

HRESULT BarTender_NewIBtApplication(const char *server, int supportMultithreading, LCID locale,
                                    int reserved, CAObjHandle *objectHandle)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    HRESULT rc;
    if (objectHandle == nullptr)
        rc = AUTOMATION_E_POINTER;
    else if (s.server == nullptr)
        rc = AUTOMATION_E_CLASS_NOT_REGISTERED;
    else
        rc = s.server->NewApplication();
    if (objectHandle != nullptr) {
        *objectHandle = 0;
        if (rc == 0) {
            while (s.objects.count(s.nextHandle) != 0 || s.nextHandle <= 0)
                s.nextHandle = s.nextHandle <= 0 ? 1 : s.nextHandle + 1;
            *objectHandle = s.nextHandle++;
            s.objects[*objectHandle] = Object{};
        }
    }
    s.calls.Report("BarTender_NewIBtApplication", rc, [&] {
        return CallArgText(server) + "," + std::to_string(supportMultithreading) + "," +
               std::to_string(locale) + "," + std::to_string(reserved);
    });
    return rc;
}

HRESULT BarTender_IBtApplicationQuit(CAObjHandle objectHandle, ERRORINFO *errorInfo,
                                     int saveChanges)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    HRESULT rc = HandleState(s, objectHandle);
    if (rc == 0) {
        rc = s.server->Quit(saveChanges);
        if (rc == 0)
            s.objects[objectHandle].ended = true;
    }
    FillError(errorInfo, rc);
    s.calls.Report("BarTender_IBtApplicationQuit", rc, [&] {
        return std::to_string(objectHandle) + "," + CallArgPointer(errorInfo) + "," +
               std::to_string(saveChanges);
    });
    return rc;
}

HRESULT BarTender_IBtApplicationXMLScript(CAObjHandle objectHandle, ERRORINFO *errorInfo,
                                          const char *script, int sourceType, CAObjHandle *messages,
                                          char **returnValue)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (returnValue != nullptr)
        *returnValue = nullptr;
    if (messages != nullptr)
        *messages = 0;
    HRESULT rc = script == nullptr ? AUTOMATION_E_POINTER : HandleState(s, objectHandle);
    bool hasReply = false;
    std::string reply;
    if (rc == 0)
        rc = s.server->XMLScript(script, sourceType, &hasReply, &reply);
    if (hasReply && returnValue != nullptr) {
        *returnValue = CopyText(reply);
        if (*returnValue != nullptr)
            s.texts.insert(*returnValue);
    }
    FillError(errorInfo, rc);
    s.calls.Report("BarTender_IBtApplicationXMLScript", rc, [&] {
        return std::to_string(objectHandle) + "," + CallArgPointer(errorInfo) + "," +
               CallArgText(script) + "," + std::to_string(sourceType) + "," +
               CallArgPointer(messages) + "," + CallArgPointer(returnValue);
    });
    return rc;
}

void CA_FreeMemory(void *memoryBlock)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Only texts handed out here are freed; anything else is left alone.
    const bool held = s.texts.erase(memoryBlock) != 0;
    if (held)
        std::free(memoryBlock);
    s.calls.Report("CA_FreeMemory", 0, [&] {
        return std::string(memoryBlock == nullptr ? "null" : held ? "text" : "ptr");
    });
}

HRESULT CA_DiscardObjHandle(CAObjHandle objectHandle)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    const HRESULT rc = s.objects.erase(objectHandle) != 0 ? 0 : AUTOMATION_E_INVALID_HANDLE;
    s.calls.Report("CA_DiscardObjHandle", rc, [&] { return std::to_string(objectHandle); });
    return rc;
}

// ---------------------------------------------------------------- files

int CVI_OpenFile(const char *fileName, int readWriteMode, int action, int fileType)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    int flags = O_CLOEXEC;
    bool valid = fileName != nullptr && (fileType == VAL_BINARY || fileType == VAL_ASCII) &&
                 action >= VAL_TRUNCATE && action <= VAL_OPEN_AS_IS;
    switch (readWriteMode) {
    case VAL_READ_WRITE: flags |= O_RDWR | O_CREAT; break;
    case VAL_WRITE_ONLY: flags |= O_WRONLY | O_CREAT; break;
    case VAL_READ_ONLY: flags |= O_RDONLY; break;
    default: valid = false; break;
    }
    if (readWriteMode != VAL_READ_ONLY) {
        if (action == VAL_TRUNCATE)
            flags |= O_TRUNC;
        else if (action == VAL_APPEND)
            flags |= O_APPEND;
    }
    int handle = -1;
    if (s.failOpen > 0) {
        --s.failOpen;
    } else if (valid) {
        // Only regular files: a FIFO named here would hold the caller until
        // its other end opens, and a device would take or give bytes forever.
        const int fd = OpenRegularFile(fileName, flags, 0666);
        if (fd >= 0) {
            while (s.files.count(s.nextFile) != 0 || s.nextFile <= 0)
                s.nextFile = s.nextFile <= 0 ? 1 : s.nextFile + 1;
            handle = s.nextFile++;
            s.files[handle] = fd;
        }
    }
    s.calls.Report("CVI_OpenFile", handle, [&] {
        return CallArgText(fileName) + "," + std::to_string(readWriteMode) + "," +
               std::to_string(action) + "," + std::to_string(fileType);
    });
    return handle;
}

int CVI_WriteFile(int fileHandle, const char *buffer, std::size_t count)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    int rc = -1;
    const auto it = s.files.find(fileHandle);
    if (s.failWrite > 0) {
        --s.failWrite;
    } else if (it != s.files.end() && count <= static_cast<std::size_t>(INT_MAX) &&
               (buffer != nullptr || count == 0)) {
        std::size_t written = 0;
        while (written < count) {
            const ssize_t n = write(it->second, buffer + written, count - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += static_cast<std::size_t>(n);
        }
        if (written == count)
            rc = static_cast<int>(count);
    }
    s.calls.Report("CVI_WriteFile", rc,
                   [&] { return std::to_string(fileHandle) + "," + std::to_string(count); });
    return rc;
}

int CVI_CloseFile(int fileHandle)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    int rc = -1;
    const auto it = s.files.find(fileHandle);
    if (it != s.files.end()) {
        rc = close(it->second) == 0 ? 0 : -1;
        s.files.erase(it);
        if (s.failClose > 0) {
            --s.failClose;
            rc = -1;
        }
    }
    s.calls.Report("CVI_CloseFile", rc, [&] { return std::to_string(fileHandle); });
    return rc;
}

// ---------------------------------------------------------------- test seams

void testhooks::SetBarTenderServer(BarTenderServer *server)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.server = server;
}

void testhooks::SetAutomationCallObserver(CallObserver observer)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.SetObserver(std::move(observer));
}

void testhooks::FailFileCalls(FileCall call, int count)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    const int n = count > 0 ? count : 0;
    switch (call) {
    case FileCall::Open: s.failOpen = n; break;
    case FileCall::Write: s.failWrite = n; break;
    case FileCall::Close: s.failClose = n; break;
    }
}

void testhooks::ResetAutomation()
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.objects.clear();
    s.nextHandle = 1;
    for (void *text : s.texts)
        std::free(text);
    s.texts.clear();
    for (const auto &file : s.files)
        close(file.second);
    s.files.clear();
    s.nextFile = 1;
    s.failOpen = s.failWrite = s.failClose = 0;
}

int testhooks::LiveAutomationObjects()
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(s.objects.size());
}

int testhooks::HeldAutomationTexts()
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(s.texts.size());
}

int testhooks::OpenAutomationFiles()
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(s.files.size());
}
