#include "app/upgrade.h"
#include "app/jobs.h"
#include "app/language.h"
#include "app/vantrel.h"
#include "platform/cp936.h"
#include "platform/hiddfu.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

char firmwarePath[MAX_PATHNAME_LEN] = {0};
int resetThreadId = 0;

namespace {

int resetCallbackData = 0;
char resetErrorText[256] = {0};

// The dongle as the library finds it.
enum : int32_t {
    DONGLE_VID = 0x0A12,
    DONGLE_PID = 0x4007,
    DONGLE_USAGE = 1,
    DONGLE_USAGE_PAGE = 0xFF00
};

const char *StartWord() { return LanguageText("开始", "Start", "Iniciar"); }
const char *ReplugMessage()
{
    return LanguageText(
        "请重新插拔USB，断开设备出错（%s）\r",
        "Please remove and plug the USB Dongle, the device failed to be disconnected（%s）\r",
        "Por favor desconecte y vuelva a conectar el dongle USB, el dongle no se pudo "
        "desconectar（%s）\r");
}
const char *ConnectMessage()
{
    return LanguageText("USB连设备出错（%s）\r", "Failed to connect device（%s）\r",
                        "Error al conectar el dongle USB（%s）\r");
}
const char *StartFailureMessage()
{
    return LanguageText(
        "升级设备出错（%s），请检查选择固件是否正确！\r",
        "Failed to upgrade（%s），Please check the firmware file！\r",
        "Error al actualizar el firmware（%s），Por favor, verifique si el firmware "
        "seleccionado es correcto！\r");
}
const char *UpgradeFailureMessage()
{
    return LanguageText("升级设备出错（%s）\r", "Failed to upgrade firmware（%s）\r",
                        "Error al actualizar el firmware（%s）\r");
}
const char *VersionReadMessage()
{
    return LanguageText("读设备固件版本出错（%s）\r", "Failed to read device version（%s）\r",
                        "Error al leer la versión del firmware del dispositivo（%s）\r");
}
const char *AfterUpgradeLine()
{
    return LanguageText("升级后设备版本为:V%c.%c.%c\r", "Device version(After Upgrade):V%c.%c.%c\r",
                        "Versión del dispositivo (después de la actualización):V%c.%c.%c\r");
}
const char *FinalDisconnectMessage()
{
    return LanguageText("断开设备出错（%s）\r", "Failed to disconnect device（%s）\r",
                        "Error al desconectar el dispositivo（%s）\r");
}
const char *PollingWord() { return LanguageText("升级中...", "Upgrading...", "Actualizando..."); }
const char *RebootLine()
{
    return LanguageText("升级完成%d%%，设备重启中，请等待一分钟...\r",
                        "Upgrade completed %d%%，device rebooting, waiting for 60 seconds...\r",
                        "Actualización completada al %d%%，el dispositivo se está reiniciando, por "
                        "favor espere un minuto...\r");
}
const char *CompletionLine()
{
    return LanguageText("升级完成%d%%\r", "Upgrade completed %d%%\r",
                        "Actualización completada al %d%%\r");
}
const char *EndWord() { return LanguageText("结束", "End", "Finalizar"); }

// Formats a message whose one "%s" takes the library's error text. The
// error text is cut (at a character boundary) so that the whole message,
// its ending included, fits the buffer.
void FormatWithError(char *message, std::size_t size, const char *format, const char *error)
{
    const char *at = std::strstr(format, "%s");
    const char *err = error != nullptr ? error : "";
    if (at == nullptr) {
        std::snprintf(message, size, "%s", format);
        return;
    }
    const std::size_t prefix = static_cast<std::size_t>(at - format);
    const char *suffix = at + 2;
    const std::size_t fixed = prefix + std::strlen(suffix);
    const std::size_t room = size > fixed + 1 ? size - fixed - 1 : 0;
    const std::size_t errLen = Cp936PrefixLength(err, std::strlen(err), room);
    std::snprintf(message, size, "%.*s%.*s%s", static_cast<int>(prefix), format,
                  static_cast<int>(errLen), err, suffix);
}

void LogFailure(char *message, const char *format, const char *error)
{
    FormatWithError(message, UPGRADE_MESSAGE_SIZE, format, error);
    LogMessage(message);
}

} // namespace

int Reset(int /*panel*/, int /*control*/, int event, void * /*callbackData*/, int /*eventData1*/,
          int /*eventData2*/)
{
    if (event != EVENT_COMMIT)
        return 0;
    LaunchJob(ResetThread, &resetCallbackData, &resetThreadId, resetErrorText);
    return 0;
}
VANTREL_CTRL_CALLBACK(Reset);

int ResetThread(void * /*functionData*/)
{
    StartJobFrame();
    std::snprintf(firmwarePath, sizeof firmwarePath, "%s", FIRMWARE_IMAGE_PATH);
    const int passed = UpgradeFirmware(firmwarePath);
    SetStatusDisplay(passed != 0 ? JOB_PASSED : JOB_FAILED);
    LogMessage(EndWord());
    UndimActionButtons();
    FinishJob(resetThreadId);
    return 0;
}

int UpgradeFirmware(const char *path)
{
    int32_t status = 0;
    const char *error = "";
    char version[UPGRADE_VERSION_SIZE] = {0};
    uint16_t versionLength = UPGRADE_VERSION_SIZE;
    char message[UPGRADE_MESSAGE_SIZE] = {0};
    int32_t handle = 0;

    LogMessage(StartWord());

    status = hidDfuDisconnect();
    error = hidDfuGetLastError();
    if (status != 0) {
        LogFailure(message, ReplugMessage(), error);
        return 0;
    }

    status = hidDfuConnect(DONGLE_VID, DONGLE_PID, DONGLE_USAGE, DONGLE_USAGE_PAGE, &handle);
    error = hidDfuGetLastError();
    if (status != 0) {
        LogFailure(message, ConnectMessage(), error);
        return 0;
    }

    status = hidDfuUpgradeBin(path);
    error = hidDfuGetLastError();
    if (status != 0) {
        LogFailure(message, StartFailureMessage(), error);
        hidDfuStop(100);
        return 0;
    }

    error = hidDfuGetLastError();
    status = hidDfuGetResult();
    error = hidDfuGetLastError();
    hidDfuGetProgress();
    error = hidDfuGetLastError();
    if (status != HIDDFU_RUNNING) {
        LogFailure(message, UpgradeFailureMessage(), error);
        return 0;
    }

    status = PollUpgradeProgress();
    error = hidDfuGetLastError();
    if (status != 0) {
        LogFailure(message, UpgradeFailureMessage(), error);
        return 0;
    }

    status = hidDfuGetFirmwareVersions(version, &versionLength, 0);
    error = hidDfuGetLastError();
    if (status != 0) {
        LogFailure(message, VersionReadMessage(), error);
        return 0;
    }

    // A version text shorter than five characters leaves zero bytes in the
    // missing places, and the formatted text ends at the first of them.
    version[UPGRADE_VERSION_SIZE - 1] = '\0';
    std::snprintf(message, sizeof message, "V%c.%c.%c\r", version[0], version[2], version[4]);
    SetCtrlVal(mainPanel, MAIN_DEVICE_FIRMWARE, message);
    std::snprintf(message, sizeof message, AfterUpgradeLine(), version[0], version[2], version[4]);
    LogMessage(message);

    status = hidDfuDisconnect();
    error = hidDfuGetLastError();
    if (status != 0) {
        LogFailure(message, FinalDisconnectMessage(), error);
        return 0;
    }
    return 1;
}

int PollUpgradeProgress(void)
{
    uint8_t progress = 0;
    uint8_t first95 = 1;
    int polls = 0;
    char text[UPGRADE_TEXT_SIZE] = {0};

    LogMessage(PollingWord());
    do {
        progress = static_cast<uint8_t>(hidDfuGetProgress() & 0xFF);
        if (progress == 95 && first95 == 1) {
            first95 = 0;
            std::snprintf(text, sizeof text, RebootLine(), progress);
            LogMessage(text);
        } else if (progress == 100) {
            std::snprintf(text, sizeof text, CompletionLine(), progress);
            LogMessage(text);
        }
        std::snprintf(text, sizeof text, "%d%%", progress);
        SetCtrlVal(mainPanel, MAIN_PROGRESS_TEXT, text);
        SetCtrlVal(mainPanel, MAIN_PROGRESS, progress);
        Delay(0.5);
        ++polls;
    } while (progress != 100 && polls < UPGRADE_MAX_POLLS);
    return hidDfuGetResult();
}

int ChooseOtaFileCallBack(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
                          int /*eventData1*/, int /*eventData2*/)
{
    if (event != EVENT_COMMIT)
        return 0;
    char chosen[MAX_PATHNAME_LEN] = {0};
    if (FileSelectPopup("", "*.bin", "*.*", "Open File", VAL_SELECT_BUTTON, 0, 0, 1, 0, chosen) ==
        0)
        return 0;
    // While a job is under way its worker owns firmwarePath; the choice is
    // then only shown (the upgrade flashes the fixed image either way).
    if (!JobUnderWay())
        std::memcpy(firmwarePath, chosen, sizeof firmwarePath);
    SetCtrlVal(mainPanel, MAIN_CHOSEN_FIRMWARE, chosen);
    return 0;
}
VANTREL_CTRL_CALLBACK(ChooseOtaFileCallBack);
