// ActiveX automation: object handles, the wrappers of BarTender's automation
// interface IBtApplication, and the run-time engine's file calls that the
// label printing uses beside them.
//
// There is no COM on this platform and no BarTender: with no BarTender
// server registered, creating BarTender's Application object fails with
// AUTOMATION_E_CLASS_NOT_REGISTERED, and with no object issued every call on
// a handle fails with AUTOMATION_E_INVALID_HANDLE. Only tests register a
// server (testhooks::SetBarTenderServer below). The handles, the reply texts
// handed out and the file handles are this layer's own; nothing here reads
// or runs the scripts it is given.
//
// The automation calls return COM result codes: 0 for success, anything
// else (positive codes too) for failure. Every call is safe from any thread.
#pragma once

#include "platform/call_trace.h"

#include <cstddef>
#include <cstdint>
#include <string>

typedef int32_t HRESULT;
// Handle of an automation object; 0 names none.
typedef int CAObjHandle;
typedef uint32_t LCID;

enum : HRESULT {
    AUTOMATION_OK = 0,
    AUTOMATION_E_CLASS_NOT_REGISTERED = static_cast<HRESULT>(0x80040154u),
    AUTOMATION_E_INVALID_HANDLE = static_cast<HRESULT>(0x80070006u),
    AUTOMATION_E_POINTER = static_cast<HRESULT>(0x80004003u),
    AUTOMATION_E_DISCONNECTED = static_cast<HRESULT>(0x80010108u), // the application has quit
};

// Filled, when the caller hands one, on a failed call.
struct ERRORINFO {
    HRESULT code;
    char description[256];
};

// BarTender's Application object and its interface.
#define BARTENDER_APPLICATION_CLSID "{B9425246-4131-11D2-BE48-004005A04EDF}"
#define BARTENDER_IBTAPPLICATION_IID "{75248841-42D0-11D2-B7D3-00104B639F6F}"

// Save option of Quit, and source type of XMLScript.
enum { BT_DO_NOT_SAVE_CHANGES = 0 };
enum { BT_XML_SCRIPT_FILE = 1 }; // the script argument names a script file

// Creates BarTender's Application object on this computer (server null) and
// writes its handle to *objectHandle; on failure *objectHandle is 0.
// supportMultithreading 1 lets any thread use the handle.
HRESULT BarTender_NewIBtApplication(const char *server, int supportMultithreading, LCID locale,
                                    int reserved, CAObjHandle *objectHandle);

// IBtApplication.Quit with the given save option.
HRESULT BarTender_IBtApplicationQuit(CAObjHandle objectHandle, ERRORINFO *errorInfo,
                                     int saveChanges);

// IBtApplication.XMLScript. messages null: no messages object is asked for
// and BarTender's message collection is released by the call; otherwise
// *messages receives 0 (this platform hands out no messages object).
// *returnValue (when returnValue is not null) receives BarTender's reply, a
// text the caller frees with CA_FreeMemory, or null when there is none.
HRESULT BarTender_IBtApplicationXMLScript(CAObjHandle objectHandle, ERRORINFO *errorInfo,
                                          const char *script, int sourceType, CAObjHandle *messages,
                                          char **returnValue);

// Frees a text the automation calls handed out; null does nothing.
void CA_FreeMemory(void *memoryBlock);
// Discards a handle and releases the object behind it.
HRESULT CA_DiscardObjHandle(CAObjHandle objectHandle);

// ---- files ----
// Access, action and type of CVI_OpenFile.
enum { VAL_READ_WRITE = 0, VAL_READ_ONLY = 1, VAL_WRITE_ONLY = 2 };
enum { VAL_TRUNCATE = 0, VAL_APPEND = 1, VAL_OPEN_AS_IS = 2 };
enum { VAL_BINARY = 0, VAL_ASCII = 1 };

// Opens a file and returns its handle (1 or more), or -1. With write access
// a missing file is created; VAL_OPEN_AS_IS keeps the content and writing
// starts at the first byte. Only a regular file (or a link to one) opens,
// and the open never waits: a folder, FIFO, device or socket at the name
// gives -1 at once. Both file types write bytes unchanged, as files
// have no text mode on this platform.
int CVI_OpenFile(const char *fileName, int readWriteMode, int action, int fileType);
// Writes count bytes and returns count, or -1.
int CVI_WriteFile(int fileHandle, const char *buffer, std::size_t count);
// Closes the file; -1 on failure (the handle is gone then too).
int CVI_CloseFile(int fileHandle);

// BarTender's automation server as the calls above reach it. The layer checks
// the arguments and the handle first: a server is asked only about a call
// that reaches a live application, and one call at a time.
class BarTenderServer {
public:
    virtual ~BarTenderServer() = default;
    // Creating the Application object; with 0 the layer issues its handle.
    virtual HRESULT NewApplication() = 0;
    // IBtApplication.Quit; with 0 the application has ended, and further
    // calls on its handle give AUTOMATION_E_DISCONNECTED without asking.
    virtual HRESULT Quit(int saveChanges) = 0;
    // IBtApplication.XMLScript; *hasReply true hands *reply out to the
    // caller (when it asked for the reply), whatever the result.
    virtual HRESULT XMLScript(const char *script, int sourceType, bool *hasReply,
                              std::string *reply) = 0;
};

// Seams for tests. The program itself never calls these.
namespace testhooks {
// Registers `server` as BarTender (the server must outlive its use); nullptr
// leaves BarTender unregistered, as it is on this platform.
void SetBarTenderServer(BarTenderServer *server);

// Called after each automation and file call, under the layer's lock, with
// its name ("CA_DiscardObjHandle"), its arguments as text and its result (0
// for CA_FreeMemory; CA_FreeMemory's argument is "null", "text" for a reply
// text it freed or "ptr"). An empty observer stops the calls.
void SetAutomationCallObserver(CallObserver observer);

// Faults of the file calls: the next `count` calls of that kind give -1. A
// failing close still closes the file.
enum class FileCall { Open, Write, Close };
void FailFileCalls(FileCall call, int count);

// Discards every handle, frees every reply text not yet freed (pointers to
// them become invalid), closes every open file and clears the file faults.
// Object and file handles are issued from 1 again. The server stays
// registered.
void ResetAutomation();

int LiveAutomationObjects(); // handles issued and not discarded
int HeldAutomationTexts();   // reply texts handed out and not freed
int OpenAutomationFiles();   // file handles open
} // namespace testhooks
