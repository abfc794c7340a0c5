#include "provisioning/actions.h"

#include "app/config.h"
#include "app/jobs.h"
#include "app/language.h"
#include "app/vantrel.h"
#include "platform/ui.h"
#include "provisioning/read_all.h"
#include "provisioning/test_engine.h"

int readAllThreadId = 0;
int writeBtAddThreadId = 0;
int writeBtNameThreadId = 0;
int writeXtalLoadCapThreadId = 0;
int writeXtalTrimThreadId = 0;
int writeAllThreadId = 0;

namespace {

// Each action's own callback data (handed to its worker, never read) and
// scheduling error text.
int readAllCallbackData = 0;
int writeBtAddCallbackData = 0;
int writeBtNameCallbackData = 0;
int writeXtalLoadCapCallbackData = 0;
int writeXtalTrimCallbackData = 0;
int writeAllCallbackData = 0;
char readAllErrorText[ACTION_ERROR_TEXT_SIZE] = {0};
char writeBtAddErrorText[ACTION_ERROR_TEXT_SIZE] = {0};
char writeBtNameErrorText[ACTION_ERROR_TEXT_SIZE] = {0};
char writeXtalLoadCapErrorText[ACTION_ERROR_TEXT_SIZE] = {0};
char writeXtalTrimErrorText[ACTION_ERROR_TEXT_SIZE] = {0};
char writeAllErrorText[ACTION_ERROR_TEXT_SIZE] = {0};

const char kEmptyFieldRefusal[] = "蓝牙地址或者设备名为空，不允许写入，请先读取！";

int Launch(int event, int (*worker)(void *), int *callbackData, int *threadId, char *errorText)
{
    if (event == EVENT_COMMIT)
        LaunchJob(worker, callbackData, threadId, errorText);
    return 0;
}

// Opens the engine and, once it is open, makes the job's one write.
// True when the write returned exactly 1.
template <typename Write> bool OpenAndWrite(const TestEngineEntries &engine, Write write)
{
    LogMessage(TE_OPEN_LINE);
    if (engine.open() == 0)
        return false;
    LogMessage(TE_OPEN_SUCCESS_LINE);
    return write() == 1;
}

// Frame end of the jobs that open the engine. The caller passes its ID as
// it stands now, at the end of its job.
void EndOpeningJob(const TestEngineEntries &engine, bool passed, int threadId)
{
    SetStatusDisplay(passed ? JOB_PASSED : JOB_FAILED);
    engine.close();
    LogMessage(TE_CLOSE_LINE);
    LogMessage(TE_END_LINE);
    UndimActionButtons();
    FinishJob(threadId);
}

} // namespace

void ReadTransType(void)
{
    int value = 0;
    if (GetCtrlVal(mainPanel, MAIN_TRANS_TYPE, &value) == 0)
        transType.store(value);
}

int ReadAll(int /*panel*/, int /*control*/, int event, void * /*callbackData*/, int /*eventData1*/,
            int /*eventData2*/)
{
    return Launch(event, ReadAllThread, &readAllCallbackData, &readAllThreadId, readAllErrorText);
}
VANTREL_CTRL_CALLBACK(ReadAll);

int WriteBtAdd(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
               int /*eventData1*/, int /*eventData2*/)
{
    return Launch(event, WriteBtAddThread, &writeBtAddCallbackData, &writeBtAddThreadId,
                  writeBtAddErrorText);
}
VANTREL_CTRL_CALLBACK(WriteBtAdd);

int WriteBtName(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
                int /*eventData1*/, int /*eventData2*/)
{
    return Launch(event, WriteBtNameThread, &writeBtNameCallbackData, &writeBtNameThreadId,
                  writeBtNameErrorText);
}
VANTREL_CTRL_CALLBACK(WriteBtName);

int WriteXtalLoadCap(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
                     int /*eventData1*/, int /*eventData2*/)
{
    return Launch(event, WriteXtalLoadCapThread, &writeXtalLoadCapCallbackData,
                  &writeXtalLoadCapThreadId, writeXtalLoadCapErrorText);
}
VANTREL_CTRL_CALLBACK(WriteXtalLoadCap);

int WriteXtalTrim(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
                  int /*eventData1*/, int /*eventData2*/)
{
    return Launch(event, WriteXtalTrimThread, &writeXtalTrimCallbackData, &writeXtalTrimThreadId,
                  writeXtalTrimErrorText);
}
VANTREL_CTRL_CALLBACK(WriteXtalTrim);

int WriteAll(int /*panel*/, int /*control*/, int event, void * /*callbackData*/, int /*eventData1*/,
             int /*eventData2*/)
{
    return Launch(event, WriteAllThread, &writeAllCallbackData, &writeAllThreadId,
                  writeAllErrorText);
}
VANTREL_CTRL_CALLBACK(WriteAll);

int WriteBtAddThread(void * /*functionData*/)
{
    const TestEngineEntries &engine = TestEngine();
    StartJobFrame();
    char nap[ACTION_TEXT_SIZE] = {0};
    char uap[ACTION_TEXT_SIZE] = {0};
    char lap[ACTION_TEXT_SIZE] = {0};
    GetCtrlVal(mainPanel, MAIN_NAP, nap);
    GetCtrlVal(mainPanel, MAIN_UAP, uap);
    GetCtrlVal(mainPanel, MAIN_LAP, lap);
    ReadTransType();
    const bool passed = OpenAndWrite(engine, [&] { return engine.writeBtAdd(lap, uap, nap); });
    EndOpeningJob(engine, passed, writeBtAddThreadId);
    return 0;
}

int WriteXtalLoadCapThread(void * /*functionData*/)
{
    const TestEngineEntries &engine = TestEngine();
    StartJobFrame();
    int loadCap = 0;
    GetCtrlVal(mainPanel, MAIN_XTAL_LOAD_CAP, &loadCap);
    ReadTransType();
    const bool passed = OpenAndWrite(engine, [&] { return engine.writeXtalLoadCap(loadCap); });
    EndOpeningJob(engine, passed, writeXtalLoadCapThreadId);
    return 0;
}

int WriteXtalTrimThread(void * /*functionData*/)
{
    const TestEngineEntries &engine = TestEngine();
    StartJobFrame();
    int trim = 0;
    GetCtrlVal(mainPanel, MAIN_XTAL_TRIM, &trim);
    ReadTransType();
    const bool passed = OpenAndWrite(engine, [&] { return engine.writeXtalTrim(trim); });
    EndOpeningJob(engine, passed, writeXtalTrimThreadId);
    return 0;
}

int WriteAllThread(void * /*functionData*/)
{
    const TestEngineEntries &engine = TestEngine();
    StartJobFrame();
    char nap[ACTION_TEXT_SIZE] = {0};
    char uap[ACTION_TEXT_SIZE] = {0};
    char lap[ACTION_TEXT_SIZE] = {0};
    char name[ACTION_TEXT_SIZE] = {0};
    char deviceData[ACTION_DEVICE_DATA_SIZE] = {0};
    int loadCap = 0;
    int trim = 0;
    GetCtrlVal(mainPanel, MAIN_NAP, nap);
    GetCtrlVal(mainPanel, MAIN_UAP, uap);
    GetCtrlVal(mainPanel, MAIN_LAP, lap);
    GetCtrlVal(mainPanel, MAIN_DEVICE_NAME, name);
    GetCtrlVal(mainPanel, MAIN_XTAL_LOAD_CAP, &loadCap);
    GetCtrlVal(mainPanel, MAIN_XTAL_TRIM, &trim);
    ReadTransType();
    GetCtrlVal(mainPanel, MAIN_DEVICE_DATA, deviceData);

    bool passed = false;
    if (nap[0] == '\0' || uap[0] == '\0' || lap[0] == '\0' || name[0] == '\0') {
        LogError(kEmptyFieldRefusal);
    } else {
        passed = OpenAndWrite(engine, [&] {
            return engine.writeAll(lap, uap, nap, name, loadCap, trim, deviceData);
        });
    }
    EndOpeningJob(engine, passed, writeAllThreadId);
    return 0;
}

int WriteBtNameThread(void * /*functionData*/)
{
    const TestEngineEntries &engine = TestEngine();
    StartJobFrame();
    char name[ACTION_TEXT_SIZE] = {0};
    GetCtrlVal(mainPanel, MAIN_DEVICE_NAME, name);
    const bool passed = engine.writeBtName(name) != 0;
    SetStatusDisplay(passed ? JOB_PASSED : JOB_FAILED);
    engine.close();
    LogMessage(uiLanguage == LANG_ENGLISH ? TE_END_LINE : "结束");
    UndimActionButtons();
    FinishJob(writeBtNameThreadId);
    return 0;
}
