// What start-up sets up for the whole program: the panel handles, the main
// panel's controls and the project directory; the start-up itself and the
// way out. The interface language is in app/language.h, the status display,
// the logs and the job frame in app/jobs.h.
#pragma once

#include "platform/engine.h"
// The main panel's controls (MAIN_QUIT, MAIN_UPGRADE, ...): the build names
// them from ui/Main.ui, after the controls' object names.
#include "ui/main_controls.h"

extern int mainPanel;
extern int mainAuxPanel;
extern int configPanel;
extern int loginPanel;
extern char projectDir[PROJECT_DIR_LEN];

// The start-up, the event loop and the end, in the given interface language;
// returns the exit code.
int VantrelMain(int language, int argc, char *argv[]);
int QuitCallback(int panel, int control, int event, void *callbackData, int eventData1,
                 int eventData2);
