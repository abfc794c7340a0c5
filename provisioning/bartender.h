// Label printing through BarTender: start BarTender, have it run its print
// script, write the Bluetooth address into the serial-number file it reads,
// quit it. Both files lie in the folder "BarTender cmd" under the project
// directory.
//
// Each routine returns 0 for success and 1 for failure. The script and file
// routines report their failures as one line in the error box; starting and
// quitting report nothing. No panel callback or job calls these routines.
#pragma once

#include "platform/automation.h"

// Paths of the command files, and the sizes of their buffers (terminator
// included). The serial-number path fits its buffer while the project
// directory has at most 235 bytes.
#define BT_PRINT_SCRIPT_PATH_FORMAT "%s/BarTender cmd/BT Printer.xml"
#define BT_SN_FILE_PATH_FORMAT "%s/BarTender cmd/BT SN.txt"
enum { BT_PRINT_SCRIPT_PATH_SIZE = 512, BT_SN_FILE_PATH_SIZE = 260 };

// BarTender's Application object; 0 while none is held.
extern CAObjHandle btApp;

// Creates BarTender's Application object into btApp.
int BarTenderStart(void);
// Tells BarTender to quit without saving, then releases the object and sets
// btApp to 0 whatever the answer.
int BarTenderQuit(void);
// Has BarTender run "BT Printer.xml".
int BarTenderRunPrintScript(void);
// Writes text (no terminator, no line end) over the start of "BT SN.txt";
// a longer earlier content keeps its tail. A project directory too long for
// the path buffer is refused as a failed open, and nothing is written.
int BarTenderWriteSnFile(const char *text);
