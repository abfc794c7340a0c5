// Run-time engine start-up, clock, delay and the default thread pool.
#pragma once

#include <cstddef>

// Brings the engine up (the Qt application object) once; later calls answer
// at once. Returns non-zero when the engine is up, 0 when it cannot start.
int InitCVIRTDll(void *module, char **argv, void *reserved);

// The interface language the program was built for: 1 Chinese, 2 English
// (the default), 3 Spanish. Qt's own dialogs (the file chooser, the buttons of
// the pop-ups) and the engine's own texts speak it. The program's entry sets
// it before InitCVIRTDll; once the engine is up, a new language takes effect
// at once (call it on the user-interface thread then). Where Qt's texts for
// the language are not installed, its dialogs stay in English.
void SetInterfaceLanguage(int language);
// One of three texts (code page 936 bytes) by the interface language: the
// engine's counterpart of the application's LanguageText.
const char *EngineLanguageText(const char *chinese, const char *english, const char *spanish);

// Size of the project directory buffer, terminator included.
enum { PROJECT_DIR_LEN = 260 };
// The folder that holds the program (no trailing separator). Returns 0, or a
// negative code and an empty text when it does not fit bufferSize bytes.
int GetProjectDir(char *directory, std::size_t bufferSize = PROJECT_DIR_LEN);

// Local date and time.
int GetSystemDate(int *month, int *day, int *year);
int CVI_GetSystemTime(int *hours, int *minutes, int *seconds);
// Blocks the calling thread for the given number of seconds.
void Delay(double seconds);

// ---- thread pool ----
enum { DEFAULT_THREAD_POOL_HANDLE = -1 };
typedef int (*ThreadFunctionPtr)(void *functionData);

// Negative results of the pool calls.
enum {
    CMT_E_BAD_POOL = -1001,
    CMT_E_NULL_FUNCTION = -1002,
    CMT_E_POOL_STOPPED = -1003,
    CMT_E_TOO_MANY_FUNCTIONS = -1004,
    CMT_E_BAD_ID = -1005,
};

// Runs fn(data) on a pool thread and returns at once. Stores the new
// thread-function ID in *id (when id is not null) before the function can run.
int CmtScheduleThreadPoolFunction(int poolHandle, ThreadFunctionPtr fn, void *data, int *id);
int CmtReleaseThreadPoolFunctionID(int poolHandle, int id);
// The text for a pool error code, at most 255 bytes and the terminator.
int CmtGetErrorMessage(int errorCode, char *message);
