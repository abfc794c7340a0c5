// The configuration panel and the administrator login.
#pragma once

// Login panel controls.
enum { LOGIN_PASSWORD = 2, LOGIN_BUTTON = 3, LOGIN_CLOSE = 4 };
// Configuration panel buttons (its value controls are in app/config.h).
enum { CFG_SAVE_BUTTON = 2, CFG_LEAVE_BUTTON = 3 };

// The login entry's text as it was at the entry's last commit.
extern char enteredPassword[256];

void OpenConfigPanel(int menuBar, int menuItem, void *callbackData, int panel);
int WritePassword(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int Login(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int LoginQuit(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ConfigQuit(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SaveConfig(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
