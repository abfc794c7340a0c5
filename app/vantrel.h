// What the whole program shares: language, panel handles, project directory,
// the status display, the two logs and the dimming of the action controls.
#pragma once

#include "platform/engine.h"
// The main panel's controls (MAIN_QUIT, MAIN_UPGRADE, ...): the build names
// them from ui/Main.ui, after the controls' object names.
#include "ui/main_controls.h"

// Interface language: 1 Chinese, 2 English, 3 Spanish.
enum { LANG_CHINESE = 1, LANG_ENGLISH = 2, LANG_SPANISH = 3 };
extern int uiLanguage;
// The form of a text for uiLanguage ("" for a value that is none of the three).
const char *LanguageText(const char *chinese, const char *english, const char *spanish);

extern int mainPanel;
extern int mainAuxPanel;
extern int configPanel;
extern int loginPanel;
extern char projectDir[PROJECT_DIR_LEN];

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

// Start-up: steps 1 to 15 of the program, for the given interface language.
int VantrelMain(int language, int argc, char *argv[]);
int QuitCallback(int panel, int control, int event, void *callbackData, int eventData1,
                 int eventData2);
