// Start-up, the main window and the way out.
#include "app/config.h"
#include "app/config_panel.h"
#include "app/jobs.h"
#include "app/language.h"
#include "app/vantrel.h"
#include "platform/password.h"
#include "platform/ui.h"

int mainPanel = 0;
int mainAuxPanel = 0;
int configPanel = 0;
int loginPanel = 0;
char projectDir[PROJECT_DIR_LEN] = {0};

namespace {

const char *MainPanelFile() { return LanguageText("Main_CN2.uir", "Main_EN2.uir", "Main_SP.uir"); }

const char *MainTitle()
{
    return LanguageText(
        "Torvu蓝牙发射器3固件升级工具V1.0.9 2025-08-14",
        "Torvu Dongle 3 Firmware Upgrade Tool V1.0.9 2025-08-14",
        "Herramienta de actualización de firmware del transmisor o Dongle Bluetooth "
        "Torvu 3 V1.0.9 2025-08-14");
}

const char *ProductName()
{
    return LanguageText("Torvu蓝牙发射器3", "Torvu Dongle 3", "Transmisor Bluetooth Torvu 3");
}

} // namespace

int VantrelMain(int language, int /*argc*/, char *argv[])
{
    uiLanguage = language;
    if (InitCVIRTDll(nullptr, argv, nullptr) == 0)
        return -1;

    const char *mainFile = MainPanelFile();
    if ((mainPanel = LoadPanel(0, mainFile, 1)) < 0)
        return -1;
    if ((mainAuxPanel = LoadPanel(0, mainFile, 2)) < 0)
        return -1;
    if ((configPanel = LoadPanel(0, "Config.uir", 1)) < 0)
        return -1;
    if ((loginPanel = LoadPanel(0, "Login.uir", 1)) < 0)
        return -1;

    SetPanelAttribute(mainPanel, ATTR_TITLE, MainTitle());
    GetProjectDir(projectDir, sizeof projectDir);
    SetStatusDisplay(JOB_IDLE);

    if (LoadConfigFile() != 1) {
        MessagePopup("ERROR", "获取Cfg.ini文件失败！");
        return 0;
    }

    SetCtrlVal(mainPanel, MAIN_TARGET_VERSION, "V1.7.1");
    SetCtrlVal(mainPanel, MAIN_PRODUCT_NAME, ProductName());
    ShowConfigOnConfigPanel();
    ShowConfigOnMainPanel();
    PasswordCtrl_ConvertFromString(loginPanel, LOGIN_PASSWORD);

    DisplayPanel(mainPanel);
    RunUserInterface();
    DiscardPanel(mainPanel);
    return 0;
}

int QuitCallback(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
                 int /*eventData1*/, int /*eventData2*/)
{
    if (event != EVENT_COMMIT)
        return 0;
    const char *question = uiLanguage == LANG_CHINESE ? "确认退出吗？" : "Exit?";
    if (ConfirmPopup("NOTE", question) == 1)
        QuitUserInterface(0);
    return 0;
}
VANTREL_CTRL_CALLBACK(QuitCallback);
