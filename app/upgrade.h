// The firmware upgrade job: the upgrade button, its worker, the upgrade
// routine over the HID DFU library and the firmware-file dialog.
#pragma once

#include "platform/ui.h"

// The image every upgrade flashes, relative to the working directory.
#define FIRMWARE_IMAGE_PATH "./firmware/V1.7.1_20250721.bin"

// Size of the message buffer of one upgrade; a failure message with the
// library's error text in it is cut to fit.
enum { UPGRADE_MESSAGE_SIZE = 512, UPGRADE_VERSION_SIZE = 64, UPGRADE_TEXT_SIZE = 1024 };
// Polls of the progress before the upgrade is given up, one every 0.5 s.
enum { UPGRADE_MAX_POLLS = 600 };

extern char firmwarePath[MAX_PATHNAME_LEN];
extern int resetThreadId;

int Reset(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ResetThread(void *functionData);
int UpgradeFirmware(const char *path);
int PollUpgradeProgress(void);
int ChooseOtaFileCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                          int eventData2);
