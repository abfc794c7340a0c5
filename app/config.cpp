#include "app/config.h"

#include "app/jobs.h"
#include "app/vantrel.h"
#include "platform/ui.h"

#include <cstdio>
#include <cstring>

std::atomic<int> transType{0};
char adminPassword[ADMIN_PASSWORD_SIZE];
char freqCalFile[CONFIG_FILE_NAME_SIZE];
char btAddFile[CONFIG_FILE_NAME_SIZE];
char btNameFile[CONFIG_FILE_NAME_SIZE];

IniText cfgIni = nullptr;
char cfgPath[PROJECT_DIR_LEN + 16];

namespace {

const char kSection[] = "BASE";

void DisposeConfigObject()
{
    if (cfgIni != nullptr) {
        Ini_Dispose(cfgIni);
        cfgIni = nullptr;
    }
}

// A fresh object in cfgIni; false (with the error pop-up and error-box line)
// when memory is short.
bool NewConfigObject()
{
    cfgIni = Ini_New(0);
    if (cfgIni != nullptr)
        return true;
    MessagePopup("Error", "ini对象创建失败!");
    LogError("Cfg.ini——ini对象创建失败!");
    return false;
}

// projectDir holds at most PROJECT_DIR_LEN - 1 bytes, so the path always
// fits cfgPath whole.
void FormatConfigPath()
{
    const int dirLength = static_cast<int>(strnlen(projectDir, sizeof projectDir - 1));
    std::snprintf(cfgPath, sizeof cfgPath, "%.*s/Config/Cfg.ini", dirLength, projectDir);
}

bool ReadText(const char *key, char *buffer, std::size_t bufferSize, const char *missing)
{
    if (Ini_GetRawStringIntoBuffer(cfgIni, kSection, key, buffer, bufferSize) > 0)
        return true;
    MessagePopup("Error", missing);
    return false;
}

} // namespace

int LoadConfigFile(void)
{
    DisposeConfigObject();
    if (!NewConfigObject())
        return 0;
    FormatConfigPath();
    if (Ini_ReadFromFile(cfgIni, cfgPath) != 0) {
        DisposeConfigObject();
        return 0;
    }

    // A failed key stops the load and leaves the object in cfgIni.
    int value = transType.load();
    if (Ini_GetInt(cfgIni, kSection, "Trans Type", &value) <= 0) {
        MessagePopup("Error", "<Trans Type> not find in Cfg.ini!");
        return 0;
    }
    transType.store(value);
    if (!ReadText("Admin Password", adminPassword, sizeof adminPassword,
                  "<Admin Password> not find in Cfg.ini!") ||
        !ReadText("FreqCal File", freqCalFile, sizeof freqCalFile,
                  "<FreqCal File> not find in Cfg.ini!") ||
        !ReadText("BtAdd File", btAddFile, sizeof btAddFile, "<BtAdd File> not find in Cfg.ini!") ||
        !ReadText("BtName File", btNameFile, sizeof btNameFile,
                  "<BtName File> not find in Cfg.ini!"))
        return 0;

    DisposeConfigObject();
    return 1;
}

int WriteConfigFile(void)
{
    DisposeConfigObject();
    if (!NewConfigObject())
        return 0;
    // A file without one of the items would be refused at the next start, so
    // an item that cannot be added (a value holding a line end, say, or no
    // memory) fails the save and leaves the old file as it is.
    const bool added = Ini_PutInt(cfgIni, kSection, "Trans Type", transType.load()) == 0 &&
                       Ini_PutRawString(cfgIni, kSection, "Admin Password", adminPassword) == 0 &&
                       Ini_PutRawString(cfgIni, kSection, "FreqCal File", freqCalFile) == 0 &&
                       Ini_PutRawString(cfgIni, kSection, "BtAdd File", btAddFile) == 0 &&
                       Ini_PutRawString(cfgIni, kSection, "BtName File", btNameFile) == 0;
    if (!added) {
        DisposeConfigObject();
        return 0;
    }
    FormatConfigPath();
    const int result = Ini_WriteToFile(cfgIni, cfgPath);
    DisposeConfigObject();
    return result == 0 ? 1 : 0;
}

void GetConfigFromPanel(void)
{
    // transType changes only when the control could be read.
    int value = 0;
    if (GetCtrlVal(configPanel, CFG_TRANS_TYPE, &value) >= 0)
        transType.store(value);
    GetCtrlVal(configPanel, CFG_ADMIN_PASSWORD, adminPassword);
    GetCtrlVal(configPanel, CFG_FREQ_CAL_FILE, freqCalFile);
    GetCtrlVal(configPanel, CFG_BT_ADD_FILE, btAddFile);
    GetCtrlVal(configPanel, CFG_BT_NAME_FILE, btNameFile);
}

void ShowConfigOnConfigPanel(void)
{
    SetCtrlVal(configPanel, CFG_TRANS_TYPE, transType.load());
    SetCtrlVal(configPanel, CFG_ADMIN_PASSWORD, adminPassword);
    SetCtrlVal(configPanel, CFG_FREQ_CAL_FILE, freqCalFile);
    SetCtrlVal(configPanel, CFG_BT_ADD_FILE, btAddFile);
    SetCtrlVal(configPanel, CFG_BT_NAME_FILE, btNameFile);
}

void ShowConfigOnMainPanel(void)
{
    SetCtrlVal(mainPanel, MAIN_BT_ADD_FILE, btAddFile);
    SetCtrlVal(mainPanel, MAIN_BT_NAME_FILE, btNameFile);
    SetCtrlVal(mainPanel, MAIN_FREQ_CAL_FILE, freqCalFile);
}
