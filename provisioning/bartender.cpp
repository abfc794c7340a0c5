#include "provisioning/bartender.h"

#include "app/jobs.h"
#include "app/vantrel.h"

#include <cstdio>
#include <cstring>

CAObjHandle btApp = 0;

namespace {

const char kScriptFailed[] = "执行BT Printer.xml文件失败！";
const char kSnOpenFailed[] = "无法打开BT SN.txt！";
const char kSnWriteFailed[] = "蓝牙地址写入BT SN.txt失败！";
const char kSnCloseFailed[] = "无法关闭BT SN.txt！";

// Formats format with the project directory into path (zero-filled first).
// False when the whole path does not fit.
bool CommandFilePath(char *path, std::size_t pathSize, const char *format)
{
    std::memset(path, 0, pathSize);
    const int directoryLength = static_cast<int>(strnlen(projectDir, sizeof projectDir));
    char directory[PROJECT_DIR_LEN];
    std::snprintf(directory, sizeof directory, "%.*s", directoryLength, projectDir);
    const int needed = std::snprintf(path, pathSize, format, directory);
    if (needed < 0 || static_cast<std::size_t>(needed) >= pathSize) {
        std::memset(path, 0, pathSize);
        return false;
    }
    return true;
}

} // namespace

int BarTenderStart(void)
{
    const HRESULT rc = BarTender_NewIBtApplication(nullptr, 1, 0, 0, &btApp);
    return rc == 0 ? 0 : 1;
}

int BarTenderQuit(void)
{
    const HRESULT rc = BarTender_IBtApplicationQuit(btApp, nullptr, BT_DO_NOT_SAVE_CHANGES);
    CA_DiscardObjHandle(btApp);
    btApp = 0;
    return rc == 0 ? 0 : 1;
}

int BarTenderRunPrintScript(void)
{
    char path[BT_PRINT_SCRIPT_PATH_SIZE];
    if (!CommandFilePath(path, sizeof path, BT_PRINT_SCRIPT_PATH_FORMAT)) {
        LogError(kScriptFailed);
        return 1;
    }
    char *reply = nullptr;
    const HRESULT rc = BarTender_IBtApplicationXMLScript(btApp, nullptr, path, BT_XML_SCRIPT_FILE,
                                                         nullptr, &reply);
    if (reply != nullptr)
        CA_FreeMemory(reply);
    if (rc != 0) {
        LogError(kScriptFailed);
        return 1;
    }
    return 0;
}

int BarTenderWriteSnFile(const char *text)
{
    char path[BT_SN_FILE_PATH_SIZE];
    // A path cut to fit would name another file: refuse it as a failed open.
    if (!CommandFilePath(path, sizeof path, BT_SN_FILE_PATH_FORMAT)) {
        LogError(kSnOpenFailed);
        return 1;
    }
    const int file = CVI_OpenFile(path, VAL_READ_WRITE, VAL_OPEN_AS_IS, VAL_ASCII);
    if (file == -1) {
        LogError(kSnOpenFailed);
        return 1;
    }
    if (CVI_WriteFile(file, text, std::strlen(text)) == -1) {
        LogError(kSnWriteFailed);
        CVI_CloseFile(file);
        return 1;
    }
    if (CVI_CloseFile(file) == -1) {
        LogError(kSnCloseFailed);
        return 1;
    }
    return 0;
}
