// What every job shares: the status display, the two logs, the dimming of
// the action controls, the launcher and the frame every worker runs in.
#pragma once

// Job states shown by SetStatusDisplay.
enum { JOB_IDLE = 0, JOB_RUNNING = 1, JOB_PASSED = 2, JOB_FAILED = 3 };

// Largest texts the logs take: the finished line fits 5000 bytes.
enum { LOG_LINE_SIZE = 5000, LOG_MESSAGE_MAX = 4978, LOG_ERROR_MAX = 4985 };

void SetStatusDisplay(int state);
void LogMessage(const char *text);
void LogError(const char *text);
void DimActionButtons(void);
void UndimActionButtons(void);

// The launcher every job command shares. Schedules worker on the default pool
// unless a job is already under way (then the commit is ignored); on a
// scheduling failure shows "Error Starting Thread Function" with the pool's
// text in errorText (256 bytes) and leaves everything as it was.
void LaunchJob(int (*worker)(void *), int *callbackData, int *threadId, char *errorText);
// The start every worker shares: the running state, the action controls
// dimmed, the log box and then the error box emptied.
void StartJobFrame(void);
// Every worker calls this as its last step: releases its thread-function ID
// and lets the next job start.
void FinishJob(int threadId);
// True from a launcher's scheduling until its worker's FinishJob. Read it on
// the user-interface thread, where the launchers run.
bool JobUnderWay(void);
