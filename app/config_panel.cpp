// The configuration panel and the administrator login in front of it.
#include "app/config_panel.h"
#include "app/config.h"
#include "app/vantrel.h"
#include "platform/password.h"
#include "platform/ui.h"

#include <cstring>

char enteredPassword[256] = {0};

void OpenConfigPanel(int /*menuBar*/, int /*menuItem*/, void * /*callbackData*/, int /*panel*/)
{
    DisplayPanel(loginPanel);
    SetActivePanel(loginPanel);
}
VANTREL_MENU_CALLBACK(OpenConfigPanel);

int WritePassword(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
                  int /*eventData1*/, int /*eventData2*/)
{
    if (event != EVENT_COMMIT)
        return 0;
    PasswordCtrl_GetAttribute(loginPanel, LOGIN_PASSWORD, ATTR_PASSWORD_VAL, enteredPassword);
    return 0;
}
VANTREL_CTRL_CALLBACK(WritePassword);

int Login(int /*panel*/, int /*control*/, int event, void * /*callbackData*/, int /*eventData1*/,
          int /*eventData2*/)
{
    if (event != EVENT_COMMIT)
        return 0;
    PasswordCtrl_SetAttribute(loginPanel, LOGIN_PASSWORD, ATTR_PASSWORD_VAL, enteredPassword);
    if (std::strcmp(enteredPassword, adminPassword) == 0) {
        PasswordCtrl_SetAttribute(loginPanel, LOGIN_PASSWORD, ATTR_PASSWORD_VAL, "");
        std::memset(enteredPassword, 0, 255);
        DisplayPanel(configPanel);
        ShowConfigOnConfigPanel();
        SetActivePanel(configPanel);
        HidePanel(loginPanel);
    } else {
        MessagePopup("NOTE", "密码输入错误，请重新输入");
        PasswordCtrl_SetAttribute(loginPanel, LOGIN_PASSWORD, ATTR_PASSWORD_VAL, "");
        SetActiveCtrl(loginPanel, LOGIN_PASSWORD);
    }
    return 0;
}
VANTREL_CTRL_CALLBACK(Login);

int LoginQuit(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
              int /*eventData1*/, int /*eventData2*/)
{
    if (event != EVENT_COMMIT)
        return 0;
    HidePanel(loginPanel);
    return 0;
}
VANTREL_CTRL_CALLBACK(LoginQuit);

int ConfigQuit(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
               int /*eventData1*/, int /*eventData2*/)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (ConfirmPopup("NOTE", "确认退出本次设置吗？") == 1)
        HidePanel(configPanel);
    return 0;
}
VANTREL_CTRL_CALLBACK(ConfigQuit);

int SaveConfig(int /*panel*/, int /*control*/, int event, void * /*callbackData*/,
               int /*eventData1*/, int /*eventData2*/)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (ConfirmPopup("NOTE", "确认保存设置吗？") != 1)
        return 0;
    GetConfigFromPanel();
    if (WriteConfigFile() == 1) {
        MessagePopup("NOTE", "保存Cfg.ini配置成功！");
        ShowConfigOnMainPanel();
        HidePanel(configPanel);
    } else {
        LoadConfigFile();
        MessagePopup("NOTE", "保存Cfg.ini配置失败！");
    }
    return 0;
}
VANTREL_CTRL_CALLBACK(SaveConfig);
