// The configuration panel and the administrator login.
#pragma once

// The panels' controls (LOGIN_PASSWORD, CFG_SAVE_BUTTON, ...), named from
// ui/Login.uir and ui/Config.uir by the build.
#include "ui/config_controls.h"
#include "ui/login_controls.h"

// The login entry's text as it was at the entry's last commit.
extern char enteredPassword[256];

void OpenConfigPanel(int menuBar, int menuItem, void *callbackData, int panel);
int WritePassword(int panel, int control, int event, void *callbackData, int eventData1,
                  int eventData2);
int Login(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int LoginQuit(int panel, int control, int event, void *callbackData, int eventData1,
              int eventData2);
int ConfigQuit(int panel, int control, int event, void *callbackData, int eventData1,
               int eventData2);
int SaveConfig(int panel, int control, int event, void *callbackData, int eventData1,
               int eventData2);
