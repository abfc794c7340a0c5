// The five configuration values, their file "Cfg.ini" (folder "Config" under
// the project directory, section "BASE") and their copies on the
// configuration panel and the main panel. All functions run on the
// user-interface thread.
#pragma once

#include "platform/engine.h"
#include "platform/inifile.h"
// The configuration panel's controls (CFG_TRANS_TYPE, ...), named from
// ui/Config.uir by the build.
#include "ui/config_controls.h"

#include <atomic>

// The main panel shows the three file names in MAIN_BT_ADD_FILE,
// MAIN_BT_NAME_FILE and MAIN_FREQ_CAL_FILE (app/vantrel.h).

// Sizes of the text values, terminator included.
enum { ADMIN_PASSWORD_SIZE = 255, CONFIG_FILE_NAME_SIZE = 64 };

// Transport type. Pool threads overwrite it too; whichever write comes last
// stands.
extern std::atomic<int> transType;
extern char adminPassword[ADMIN_PASSWORD_SIZE];
extern char freqCalFile[CONFIG_FILE_NAME_SIZE];
extern char btAddFile[CONFIG_FILE_NAME_SIZE];
extern char btNameFile[CONFIG_FILE_NAME_SIZE];

// The INI object of the read or write under way; after a key failed to read
// it stays here until the next read or write disposes it. Null otherwise.
extern IniText cfgIni;
// "<projectDir>/Config/Cfg.ini", formatted before every read and write.
extern char cfgPath[PROJECT_DIR_LEN + 16];

// Reads the five values from Cfg.ini. 1 when all five were taken; 0 when the
// file cannot be read (no message) or a key is missing or invalid (a pop-up
// naming the key; the values before it keep what was read, a failing text
// value is left empty, and the values after it are untouched).
int LoadConfigFile(void);
// Rewrites Cfg.ini whole from the five values. 1 on success, 0 otherwise;
// then the file is left as it was.
int WriteConfigFile(void);

// Configuration panel controls into the five values.
void GetConfigFromPanel(void);
// The five values into the configuration panel controls.
void ShowConfigOnConfigPanel(void);
// The three file names into the main panel.
void ShowConfigOnMainPanel(void);
