// The test-station actions of the main panel: read all device data, write
// the Bluetooth address, the device name, the crystal load capacitance, the
// crystal trim, or all of them at once. Each button's callback schedules its
// worker through the shared launcher and returns at once; the worker runs
// one job in the shared job frame and reaches the device through the
// test-engine layer (provisioning/test_engine.h).
#pragma once

// Log lines of the jobs that open the engine, in every interface language.
#define TE_OPEN_LINE "Open TestEngine......"
#define TE_OPEN_SUCCESS_LINE "Open TestEngine Success"
#define TE_CLOSE_LINE "Close TestEngine"
#define TE_END_LINE "End"

// Sizes of the texts the write workers read from the main panel,
// terminator included; longer texts are cut at a character boundary.
enum { ACTION_TEXT_SIZE = 64, ACTION_DEVICE_DATA_SIZE = 512, ACTION_ERROR_TEXT_SIZE = 256 };

// Thread-function IDs, one per action: the pool fills it when the callback
// schedules the worker, the worker releases it at its end.
extern int readAllThreadId;
extern int writeBtAddThreadId;
extern int writeBtNameThreadId;
extern int writeXtalLoadCapThreadId;
extern int writeXtalTrimThreadId;
extern int writeAllThreadId;

// Button callbacks: on commit (event 1) schedule the action's worker; any
// other event does nothing. Always 0.
int ReadAll(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int WriteBtAdd(int panel, int control, int event, void *callbackData, int eventData1,
               int eventData2);
int WriteBtName(int panel, int control, int event, void *callbackData, int eventData1,
                int eventData2);
int WriteXtalLoadCap(int panel, int control, int event, void *callbackData, int eventData1,
                     int eventData2);
int WriteXtalTrim(int panel, int control, int event, void *callbackData, int eventData1,
                  int eventData2);
int WriteAll(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// Workers (the read-all worker is in provisioning/read_all.h). Each takes
// its action's callback data, which it does not read, and returns 0.
//
// The address, load-capacitance, trim and write-all workers store control
// 5 into transType, open the engine, call their one write entry (the job
// passes when it returns exactly 1), close the engine and log the open,
// close and end lines. The write-all worker refuses, before opening, when
// the NAP, UAP, LAP or device-name text is empty.
//
// The name worker calls TestEngineWriteBtName without opening the engine
// (the job passes on any nonzero result), closes the engine and logs only
// its end word: "End" in English, "结束" otherwise.
// Main-panel control 5 straight into transType (a failed read leaves it as
// it was); the read-all and the opening write jobs do this before any engine
// call.
void ReadTransType(void);

int WriteBtAddThread(void *functionData);
int WriteBtNameThread(void *functionData);
int WriteXtalLoadCapThread(void *functionData);
int WriteXtalTrimThread(void *functionData);
int WriteAllThread(void *functionData);
