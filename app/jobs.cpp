// What every job shares: the status display, the two logs, the dimming of
// the action controls and the launcher.
#include "app/jobs.h"
#include "app/vantrel.h"
#include "platform/cp936.h"
#include "platform/ui.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Controls shown (1) or hidden (0) in each job state, in this order.
const int kStatusControls[12] = {MAIN_PASS_TILE,    MAIN_IDLE_TILE,    MAIN_FAIL_TILE,
                                 MAIN_RUNNING_TILE, MAIN_STATUS,       MAIN_RETRY_UPGRADE,
                                 MAIN_IDLE_HINT,    MAIN_RUNNING_HINT, MAIN_PROGRESS_TEXT,
                                 MAIN_PROGRESS,     MAIN_JOB_CAPTION,  MAIN_DETAILS_HINT};
const int kStatusTable[4][12] = {
    /* idle    */ {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
    /* running */ {0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1},
    /* passed  */ {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1},
    /* failed  */ {0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1},
};

const int kActionControls[7] = {MAIN_UPGRADE,    MAIN_READ_ALL,       MAIN_WRITE_ADDRESS,
                                MAIN_WRITE_NAME, MAIN_WRITE_LOAD_CAP, MAIN_RETRY_UPGRADE,
                                MAIN_WRITE_TRIM};

// Set from the moment a launcher decides to schedule a job until that job's
// worker has finished: one job at a time, also in the moment before the
// worker has dimmed the action controls.
std::atomic<bool> g_jobUnderWay{false};

void SetActionsDimmed(int dimmed)
{
    for (int control : kActionControls)
        SetCtrlAttribute(mainPanel, control, ATTR_DIMMED, dimmed);
}

// Appends one line: stamp, separator, text (cut to maxText bytes at a
// character boundary, so the line always ends in its line feed) and "\n".
void AppendLine(int control, const char *format, const char *stamp, const char *text,
                std::size_t maxText)
{
    char line[LOG_LINE_SIZE] = {0};
    const char *t = text != nullptr ? text : "";
    const int n = static_cast<int>(Cp936PrefixLength(t, std::strlen(t), maxText));
    std::snprintf(line, sizeof line, format, stamp, n, t);
    SetCtrlVal(mainPanel, control, line);
}

} // namespace

void SetStatusDisplay(int state)
{
    if (state < JOB_IDLE || state > JOB_FAILED)
        return;
    for (int i = 0; i < 12; ++i)
        SetCtrlAttribute(mainPanel, kStatusControls[i], ATTR_VISIBLE, kStatusTable[state][i]);
}

void LogMessage(const char *text)
{
    char stamp[128] = {0};
    int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    GetSystemDate(&month, &day, &year);
    CVI_GetSystemTime(&hours, &minutes, &seconds);
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hours,
                  minutes, seconds);
    AppendLine(MAIN_LOG_BOX, "%-10s %.*s\n", stamp, text, LOG_MESSAGE_MAX);
}

void LogError(const char *text)
{
    char stamp[128] = {0};
    int hours = 0, minutes = 0, seconds = 0;
    CVI_GetSystemTime(&hours, &minutes, &seconds);
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d", hours, minutes, seconds);
    AppendLine(MAIN_ERROR_BOX, "%-10s---%.*s\n", stamp, text, LOG_ERROR_MAX);
}

void DimActionButtons(void) { SetActionsDimmed(1); }

void UndimActionButtons(void) { SetActionsDimmed(0); }

void StartJobFrame(void)
{
    SetStatusDisplay(JOB_RUNNING);
    DimActionButtons();
    ResetTextBox(mainPanel, MAIN_LOG_BOX, "");
    ResetTextBox(mainPanel, MAIN_ERROR_BOX, "");
}

void LaunchJob(int (*worker)(void *), int *callbackData, int *threadId, char *errorText)
{
    bool expected = false;
    if (!g_jobUnderWay.compare_exchange_strong(expected, true))
        return; // a job is already under way: this commit starts nothing
    const int rc =
        CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, worker, callbackData, threadId);
    if (rc < 0) {
        g_jobUnderWay.store(false);
        CmtGetErrorMessage(rc, errorText);
        MessagePopup("Error Starting Thread Function", errorText);
    }
}

void FinishJob(int threadId)
{
    CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, threadId);
    g_jobUnderWay.store(false);
}

bool JobUnderWay(void) { return g_jobUnderWay.load(); }
