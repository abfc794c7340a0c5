// The administrator login and the configuration panel, driven through the
// real widgets: typing, Enter, button clicks, answered pop-ups.
#include "support/panel_fixture.h"
#include "support/special_files.h"

#include "app/config.h"
#include "app/config_panel.h"
#include "app/vantrel.h"
#include "platform/cp936.h"
#include "platform/password.h"
#include "platform/ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kRefused[] = "密码输入错误，请重新输入";

int Cp936Size(const QString &text) { return static_cast<int>(Cp936FromQString(text).size()); }

class ConfigPanelTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        std::memset(enteredPassword, 0, sizeof enteredPassword);
        Start(CfgText(5, "Secret", "freq.txt", "add.txt", "name.txt"));
    }
    void TearDown() override
    {
        // Never through a link: Cfg.ini may be one to /dev/zero.
        struct stat st;
        if (lstat(CfgFile().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            chmod(CfgFile().c_str(), 0644);
        if (cfgIni != nullptr) {
            Ini_Dispose(cfgIni);
            cfgIni = nullptr;
        }
        PanelTest::TearDown();
    }
    // What start-up does for these panels.
    void Start(const std::string &cfg)
    {
        WriteCfg(cfg);
        ASSERT_EQ(LoadConfigFile(), 1);
        ShowConfigOnConfigPanel();
        ShowConfigOnMainPanel();
        PasswordCtrl_ConvertFromString(loginPanel, LOGIN_PASSWORD);
        DisplayPanel(mainPanel);
    }

    QLineEdit *Entry(int panel, int control)
    {
        auto *edit = qobject_cast<QLineEdit *>(testhooks::ControlWidget(panel, control));
        EXPECT_NE(edit, nullptr);
        return edit;
    }
    void Click(int panel, int control)
    {
        auto *button = qobject_cast<QAbstractButton *>(testhooks::ControlWidget(panel, control));
        ASSERT_NE(button, nullptr);
        button->click();
    }
    void OpenLogin() { OpenConfigPanel(0, 0, nullptr, mainPanel); }
    // Types into the login entry and commits it with Enter.
    void TypePassword(const QString &text)
    {
        QLineEdit *edit = Entry(loginPanel, LOGIN_PASSWORD);
        edit->setFocus();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    std::string LoginEntryText()
    {
        char text[PASSWORD_MAX_LEN + 1] = {0};
        PasswordCtrl_GetAttribute(loginPanel, LOGIN_PASSWORD, ATTR_PASSWORD_VAL, text);
        return text;
    }
    void LogIn(const QString &password)
    {
        OpenLogin();
        TypePassword(password);
        Click(loginPanel, LOGIN_BUTTON);
    }
    int RefusedPopups()
    {
        int n = 0;
        for (const auto &p : popups)
            n += p.title == "NOTE" && p.text == kRefused;
        return n;
    }
};

TEST_F(ConfigPanelTest, RightPasswordOpensFilledPanel)
{
    LogIn("Secret");
    EXPECT_TRUE(popups.empty());
    EXPECT_TRUE(PanelShown(configPanel));
    EXPECT_FALSE(PanelShown(loginPanel));
    EXPECT_EQ(Int(configPanel, CFG_TRANS_TYPE), 5);
    EXPECT_EQ(Text(configPanel, CFG_ADMIN_PASSWORD), "Secret");
    EXPECT_EQ(Text(configPanel, CFG_FREQ_CAL_FILE), "freq.txt");
    EXPECT_EQ(Text(configPanel, CFG_BT_ADD_FILE), "add.txt");
    EXPECT_EQ(Text(configPanel, CFG_BT_NAME_FILE), "name.txt");
    EXPECT_EQ(LoginEntryText(), "") << "the entry is emptied after a login";
    EXPECT_EQ(enteredPassword[0], '\0');
}

TEST_F(ConfigPanelTest, EmptyAdministratorPasswordOpensAtOnce)
{
    Start(CfgText(1, "", "f", "a", "n"));
    OpenLogin();
    Click(loginPanel, LOGIN_BUTTON);
    EXPECT_TRUE(popups.empty());
    EXPECT_TRUE(PanelShown(configPanel));
}

TEST_F(ConfigPanelTest, NearMissesAreRefused)
{
    for (const char *attempt : {"secret", "Secret ", " Secret", "Secre", "SECRET"}) {
        SCOPED_TRACE(attempt);
        popups.clear();
        LogIn(QString::fromLatin1(attempt));
        EXPECT_EQ(RefusedPopups(), 1);
        EXPECT_TRUE(PanelShown(loginPanel));
        EXPECT_FALSE(PanelShown(configPanel));
        EXPECT_EQ(LoginEntryText(), "") << "a refused entry is emptied";
        EXPECT_STREQ(enteredPassword, attempt) << "the refused copy is kept";
        EXPECT_EQ(testhooks::PanelWidget(loginPanel)->focusWidget(),
                  Entry(loginPanel, LOGIN_PASSWORD));
    }
}

TEST_F(ConfigPanelTest, RefusedCopyIsComparedAgainWithoutANewCommit)
{
    LogIn("wrong");
    ASSERT_EQ(RefusedPopups(), 1);
    // While the second refusal is shown the entry holds the copy, masked.
    std::string entryDuringPopup;
    QString shownDuringPopup;
    onPopup = [&](const testhooks::Popup &) {
        entryDuringPopup = LoginEntryText();
        shownDuringPopup = Entry(loginPanel, LOGIN_PASSWORD)->displayText();
    };
    Click(loginPanel, LOGIN_BUTTON);
    EXPECT_EQ(RefusedPopups(), 2);
    EXPECT_EQ(entryDuringPopup, "wrong");
    EXPECT_EQ(shownDuringPopup, QStringLiteral("*****"));
    EXPECT_FALSE(PanelShown(configPanel));
}

TEST_F(ConfigPanelTest, LoginButtonAgainAfterASuccessIsRefused)
{
    LogIn("Secret");
    ASSERT_TRUE(PanelShown(configPanel));
    OpenLogin();
    Click(loginPanel, LOGIN_BUTTON);
    EXPECT_EQ(RefusedPopups(), 1);
}

TEST_F(ConfigPanelTest, LoggingInAgainRefillsThePanelAndDropsEdits)
{
    LogIn("Secret");
    Entry(configPanel, CFG_BT_ADD_FILE)->setText("edited.txt");
    LogIn("Secret");
    EXPECT_EQ(Text(configPanel, CFG_BT_ADD_FILE), "add.txt");
    // Leaving with yes and logging in again shows the saved values too.
    Entry(configPanel, CFG_BT_NAME_FILE)->setText("abandoned.txt");
    confirmAnswers = {1};
    Click(configPanel, CFG_LEAVE_BUTTON);
    EXPECT_FALSE(PanelShown(configPanel));
    LogIn("Secret");
    EXPECT_EQ(Text(configPanel, CFG_BT_NAME_FILE), "name.txt");
}

TEST_F(ConfigPanelTest, NoToEitherQuestionChangesNothing)
{
    LogIn("Secret");
    const std::string before = ReadCfg();
    Entry(configPanel, CFG_BT_ADD_FILE)->setText("edited.txt");
    struct Case {
        int button;
        const char *question;
    };
    for (const Case &c : {Case{CFG_LEAVE_BUTTON, "确认退出本次设置吗？"},
                          Case{CFG_SAVE_BUTTON, "确认保存设置吗？"}}) {
        popups.clear();
        confirmAnswers = {0};
        Click(configPanel, c.button);
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].title, "NOTE");
        EXPECT_EQ(popups[0].text, c.question);
        EXPECT_TRUE(PanelShown(configPanel));
        EXPECT_EQ(Text(configPanel, CFG_BT_ADD_FILE), "edited.txt");
        EXPECT_STREQ(btAddFile, "add.txt");
        EXPECT_EQ(ReadCfg(), before);
    }
}

TEST_F(ConfigPanelTest, SaveRewritesFileAndRefreshesMainPanel)
{
    LogIn("Secret");
    auto *trans = qobject_cast<QSpinBox *>(testhooks::ControlWidget(configPanel, CFG_TRANS_TYPE));
    ASSERT_NE(trans, nullptr);
    trans->setValue(-2147483647 - 1);
    Entry(configPanel, CFG_ADMIN_PASSWORD)->setText("New\\pw\"");
    Entry(configPanel, CFG_FREQ_CAL_FILE)->setText("f2.txt");
    Entry(configPanel, CFG_BT_ADD_FILE)->setText("a2.txt");
    Entry(configPanel, CFG_BT_NAME_FILE)->setText("n2.txt");
    confirmAnswers = {1};
    Click(configPanel, CFG_SAVE_BUTTON);
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].title, "NOTE");
    EXPECT_EQ(popups[1].text, "保存Cfg.ini配置成功！");
    EXPECT_FALSE(PanelShown(configPanel));
    EXPECT_EQ(ReadCfg(), CfgText(-2147483647 - 1, "New\\pw\"", "f2.txt", "a2.txt", "n2.txt"));
    EXPECT_EQ(Text(mainPanel, MAIN_FREQ_CAL_FILE), "f2.txt");
    EXPECT_EQ(Text(mainPanel, MAIN_BT_ADD_FILE), "a2.txt");
    EXPECT_EQ(Text(mainPanel, MAIN_BT_NAME_FILE), "n2.txt");
    // The new password is the one that opens the panel now.
    popups.clear();
    LogIn("New\\pw\"");
    EXPECT_TRUE(popups.empty());
    EXPECT_TRUE(PanelShown(configPanel));
}

TEST_F(ConfigPanelTest, FailedSaveKeepsPanelAndEditsAndTheNextSaveRetries)
{
    LogIn("Secret");
    const std::string before = ReadCfg();
    ASSERT_EQ(chmod(CfgFile().c_str(), 0444), 0);
    Entry(configPanel, CFG_BT_ADD_FILE)->setText("edited.txt");
    confirmAnswers = {1};
    Click(configPanel, CFG_SAVE_BUTTON);
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].text, "保存Cfg.ini配置失败！");
    EXPECT_TRUE(PanelShown(configPanel));
    EXPECT_EQ(Text(configPanel, CFG_BT_ADD_FILE), "edited.txt");
    EXPECT_EQ(ReadCfg(), before);
    EXPECT_STREQ(btAddFile, "add.txt") << "the reload brings the file's values back";
    EXPECT_EQ(Text(mainPanel, MAIN_BT_ADD_FILE), "add.txt");

    ASSERT_EQ(chmod(CfgFile().c_str(), 0644), 0);
    popups.clear();
    confirmAnswers = {1};
    Click(configPanel, CFG_SAVE_BUTTON);
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].text, "保存Cfg.ini配置成功！");
    EXPECT_EQ(ReadCfg(), CfgText(5, "Secret", "freq.txt", "edited.txt", "name.txt"));
}

// Something other than a regular file put in place of Cfg.ini while the
// panel is open: the save is refused, and the reload before the failure
// pop-up comes back at once (a FIFO would hold the window until something
// writes to it, /dev/zero would never end).
class ConfigPanelSpecialFile : public ConfigPanelTest,
                               public ::testing::WithParamInterface<SpecialFileCase> {};

TEST_P(ConfigPanelSpecialFile, SaveIsRefusedAndTheFailureShowsAtOnce)
{
    LogIn("Secret");
    ASSERT_TRUE(PanelShown(configPanel));
    ASSERT_EQ(unlink(CfgFile().c_str()), 0);
    MakeSpecialFile(GetParam().kind, CfgFile());
    QLineEdit *edit = Entry(configPanel, CFG_BT_ADD_FILE);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, "edited.txt");
    confirmAnswers = {1};
    {
        HangGuard guard(std::string("the Save button with Cfg.ini as ") + GetParam().name);
        Click(configPanel, CFG_SAVE_BUTTON);
    }
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0].text, "确认保存设置吗？");
    EXPECT_EQ(popups[1].text, "保存Cfg.ini配置失败！");
    EXPECT_TRUE(PanelShown(configPanel));
    EXPECT_EQ(Text(configPanel, CFG_BT_ADD_FILE), "edited.txt");
    EXPECT_EQ(Text(mainPanel, MAIN_BT_ADD_FILE), "add.txt");
    struct stat st;
    ASSERT_EQ(lstat(CfgFile().c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << "what stood at the name stays";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tempDir + "/Config"),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(InPlaceOfCfgIni, ConfigPanelSpecialFile,
                         ::testing::ValuesIn(kSpecialFiles),
                         [](const ::testing::TestParamInfo<SpecialFileCase> &info) {
                             return std::string(info.param.name);
                         });

// Config/Cfg.ini as a symbolic link to a settings file kept in another
// folder: the Save button replaces that file and the link stays.
struct LinkedSave {
    const char *name;
    bool absolute; // the link holds an absolute path, else a relative one
    mode_t mode;   // the shared file's permission bits
    bool saved;
};

std::ostream &operator<<(std::ostream &os, const LinkedSave &c) { return os << c.name; }

const LinkedSave kLinkedSaves[] = {
    {"RelativeLinkToSharedFile", false, 0644, true},
    {"AbsoluteLinkToSharedFile", true, 0640, true},
    {"LinkToReadOnlySharedFile", false, 0444, false},
};

class ConfigPanelLinkedSave : public ConfigPanelTest,
                              public ::testing::WithParamInterface<LinkedSave> {};

TEST_P(ConfigPanelLinkedSave, SaveButtonWritesTheLinkedFileAndKeepsTheLink)
{
    const LinkedSave &c = GetParam();
    const std::string shared = tempDir + "/shared";
    const std::string sharedFile = shared + "/Cfg.ini";
    const std::string before = ReadCfg();
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(rename(CfgFile().c_str(), sharedFile.c_str()), 0);
    const std::string linkText = c.absolute ? sharedFile : "../shared/Cfg.ini";
    ASSERT_EQ(symlink(linkText.c_str(), CfgFile().c_str()), 0);
    ASSERT_EQ(chmod(sharedFile.c_str(), c.mode), 0);

    LogIn("Secret");
    ASSERT_TRUE(PanelShown(configPanel));
    QLineEdit *edit = Entry(configPanel, CFG_BT_ADD_FILE);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, "edited.txt");
    confirmAnswers = {1};
    Click(configPanel, CFG_SAVE_BUTTON);

    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0].text, "确认保存设置吗？");
    EXPECT_EQ(popups[1].title, "NOTE");
    char content[256] = {0};
    EXPECT_GT(readlink(CfgFile().c_str(), content, sizeof content - 1), 0)
        << "Cfg.ini is still a link";
    EXPECT_EQ(std::string(content), linkText);
    struct stat st;
    ASSERT_EQ(stat(sharedFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    for (const std::string &folder : {tempDir + "/Config", shared}) {
        const auto entries = std::distance(std::filesystem::directory_iterator(folder),
                                           std::filesystem::directory_iterator());
        EXPECT_EQ(entries, 1) << folder << " holds Cfg.ini alone";
    }
    if (c.saved) {
        EXPECT_EQ(popups[1].text, "保存Cfg.ini配置成功！");
        EXPECT_EQ(ReadFileBytes(sharedFile),
                  CfgText(5, "Secret", "freq.txt", "edited.txt", "name.txt"));
        EXPECT_FALSE(PanelShown(configPanel));
        EXPECT_EQ(Text(mainPanel, MAIN_BT_ADD_FILE), "edited.txt");
    } else {
        EXPECT_EQ(popups[1].text, "保存Cfg.ini配置失败！");
        EXPECT_EQ(ReadFileBytes(sharedFile), before);
        EXPECT_TRUE(PanelShown(configPanel));
        EXPECT_EQ(Text(configPanel, CFG_BT_ADD_FILE), "edited.txt");
        EXPECT_EQ(Text(mainPanel, MAIN_BT_ADD_FILE), "add.txt");
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ConfigPanelLinkedSave, ::testing::ValuesIn(kLinkedSaves),
                         [](const ::testing::TestParamInfo<LinkedSave> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(ConfigPanelTest, PasswordsAreMaskedWithStars)
{
    LogIn("Secret");
    QLineEdit *admin = Entry(configPanel, CFG_ADMIN_PASSWORD);
    EXPECT_EQ(admin->echoMode(), QLineEdit::Password);
    EXPECT_EQ(admin->displayText(), QStringLiteral("******"));
    QLineEdit *login = Entry(loginPanel, LOGIN_PASSWORD);
    login->setText(QStringLiteral("abc"));
    EXPECT_EQ(login->displayText(), QStringLiteral("***"));
    EXPECT_EQ(Text(mainPanel, MAIN_LOG_BOX).find("Secret"), std::string::npos);
}

TEST_F(ConfigPanelTest, EntriesTakeNoMoreBytesThanTheirValues)
{
    LogIn("Secret");
    struct Case {
        int panel;
        int control;
        int maxBytes;
    };
    const QString han = QString::fromUtf8("中"); // two bytes in code page 936
    for (const Case &c :
         {Case{configPanel, CFG_ADMIN_PASSWORD, 254}, Case{configPanel, CFG_FREQ_CAL_FILE, 63},
          Case{configPanel, CFG_BT_ADD_FILE, 63}, Case{configPanel, CFG_BT_NAME_FILE, 63},
          Case{loginPanel, LOGIN_PASSWORD, 255}}) {
        SCOPED_TRACE(c.control);
        QLineEdit *edit = Entry(c.panel, c.control);
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, QString(c.maxBytes + 5, QLatin1Char('x')));
        EXPECT_EQ(edit->text().size(), c.maxBytes);
        // Double-byte characters: one byte short of the limit, the next one
        // does not fit.
        edit->clear();
        QTest::keyClicks(edit, QString(c.maxBytes - 1, QLatin1Char('y')));
        edit->insert(han); // typed through an input method
        EXPECT_EQ(edit->text().size(), c.maxBytes - 1);
        // Set from the program, a text is cut at a character boundary.
        std::string many;
        for (int i = 0; i < c.maxBytes; ++i)
            many += "中";
        if (c.panel == loginPanel)
            PasswordCtrl_SetAttribute(c.panel, c.control, ATTR_PASSWORD_VAL, many.c_str());
        else
            SetCtrlVal(c.panel, c.control, many.c_str());
        EXPECT_EQ(Cp936Size(edit->text()), c.maxBytes / 2 * 2);
    }
}

TEST_F(ConfigPanelTest, TransportTypeTakesTheWholeIntRange)
{
    for (int value : {-2147483647 - 1, -1, 0, 2147483647}) {
        SetCtrlVal(configPanel, CFG_TRANS_TYPE, value);
        EXPECT_EQ(Int(configPanel, CFG_TRANS_TYPE), value);
    }
}

TEST_F(ConfigPanelTest, LoginCloseButtonHidesAndKeepsTheCopy)
{
    OpenLogin();
    TypePassword("half");
    Click(loginPanel, LOGIN_CLOSE);
    EXPECT_FALSE(PanelShown(loginPanel));
    EXPECT_STREQ(enteredPassword, "half");
    OpenLogin();
    EXPECT_TRUE(PanelShown(loginPanel));
    EXPECT_EQ(LoginEntryText(), "half");
}

// ---------------------------------------------------------------- keyboard only

class KeyboardLogin;

// What happened on the login and the configuration panel before a
// keyboard-only operator opens the login.
struct EarlierVisit {
    const char *name;
    std::function<void(KeyboardLogin *)> done;
};

std::ostream &operator<<(std::ostream &os, const EarlierVisit &c) { return os << c.name; }

class KeyboardLogin : public ConfigPanelTest, public ::testing::WithParamInterface<EarlierVisit> {
public:
    using ConfigPanelTest::RefusedPopups;
    static QWidget *Focus() { return QApplication::focusWidget(); }
    static bool FocusOn(QWidget *w)
    {
        return testhooks::ProcessEventsUntil([w] { return QApplication::focusWidget() == w; },
                                             3000);
    }
    static std::string FocusName()
    {
        QWidget *w = Focus();
        return w != nullptr ? w->objectName().toStdString() : "no focus";
    }
    static bool BecomesActive(QWidget *window)
    {
        return testhooks::ProcessEventsUntil(
            [window] { return QApplication::activeWindow() == window; }, 3000);
    }
    // Settings (Alt+S), then Configuration... (C), from the main window.
    void OpenLoginFromTheMenu()
    {
        QWidget *main = testhooks::PanelWidget(mainPanel);
        main->activateWindow();
        ASSERT_TRUE(BecomesActive(main));
        QTest::keyClick(main, Qt::Key_S, Qt::AltModifier);
        ASSERT_TRUE(testhooks::ProcessEventsUntil(
            [] { return QApplication::activePopupWidget() != nullptr; }, 3000))
            << "the Settings menu did not open";
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_C);
        ASSERT_TRUE(PanelShown(loginPanel));
        ASSERT_TRUE(BecomesActive(testhooks::PanelWidget(loginPanel)));
    }
    // Types where the focus is, then Tab to the login button and Space.
    void TypeTabSpace(const QString &password)
    {
        ASSERT_NE(Focus(), nullptr);
        QTest::keyClicks(Focus(), password);
        QTest::keyClick(Focus(), Qt::Key_Tab);
        ASSERT_EQ(Focus(), testhooks::ControlWidget(loginPanel, LOGIN_BUTTON)) << FocusName();
        QTest::keyClick(Focus(), Qt::Key_Space);
    }
    void OpenLoginWithTheMouse()
    {
        OpenLogin();
        ASSERT_TRUE(BecomesActive(testhooks::PanelWidget(loginPanel)));
    }
    void MouseClick(int panel, int control)
    {
        QTest::mouseClick(testhooks::ControlWidget(panel, control), Qt::LeftButton);
    }
    void MouseLogIn(const char *password)
    {
        OpenLoginWithTheMouse();
        MouseClick(loginPanel, LOGIN_PASSWORD);
        QTest::keyClicks(Focus(), password);
        MouseClick(loginPanel, LOGIN_BUTTON);
    }
};

TEST_P(KeyboardLogin, PasswordEntryHasTheFocusAndTabSpaceLogsIn)
{
    GetParam().done(this);
    if (HasFatalFailure())
        return;
    popups.clear();
    OpenLoginFromTheMenu();
    ASSERT_TRUE(FocusOn(Entry(loginPanel, LOGIN_PASSWORD))) << "the focus is on " << FocusName();
    TypeTabSpace("Secret");
    EXPECT_EQ(RefusedPopups(), 0);
    EXPECT_FALSE(PanelShown(loginPanel));
    ASSERT_TRUE(PanelShown(configPanel));
    // The configuration panel starts at its first control too.
    EXPECT_TRUE(FocusOn(testhooks::ControlWidget(configPanel, CFG_TRANS_TYPE)))
        << "the focus is on " << FocusName();
}

const EarlierVisit kEarlierVisits[] = {
    {"FirstOpening", [](KeyboardLogin *) {}},
    {"MouseLoginThenLeaveButton",
     [](KeyboardLogin *t) {
         t->MouseLogIn("Secret");
         ASSERT_TRUE(t->BecomesActive(testhooks::PanelWidget(configPanel)));
         t->MouseClick(configPanel, CFG_LEAVE_BUTTON);
         ASSERT_FALSE(testhooks::PanelWidget(configPanel)->isVisible());
     }},
    {"MouseLoginThenWindowClosedAndConfirmed",
     [](KeyboardLogin *t) {
         t->MouseLogIn("Secret");
         ASSERT_TRUE(t->BecomesActive(testhooks::PanelWidget(configPanel)));
         t->MouseClick(configPanel, CFG_BT_ADD_FILE);
         testhooks::PanelWidget(configPanel)->close();
         ASSERT_FALSE(testhooks::PanelWidget(configPanel)->isVisible());
     }},
    // The login stays shown, its emptied entry focused.
    {"WrongPasswordWithTheMouse",
     [](KeyboardLogin *t) {
         t->MouseLogIn("wrong");
         ASSERT_EQ(t->RefusedPopups(), 1);
     }},
    {"WrongPasswordWithTheKeyboard",
     [](KeyboardLogin *t) {
         t->OpenLoginFromTheMenu();
         t->TypeTabSpace("Secret ");
         ASSERT_EQ(t->RefusedPopups(), 1);
     }},
    // The entry keeps what was typed; what the operator types replaces it.
    {"HalfTypedThenLoginClosedWithTheMouse",
     [](KeyboardLogin *t) {
         t->OpenLoginWithTheMouse();
         t->MouseClick(loginPanel, LOGIN_PASSWORD);
         QTest::keyClicks(t->Focus(), "half");
         t->MouseClick(loginPanel, LOGIN_CLOSE);
         ASSERT_FALSE(testhooks::PanelWidget(loginPanel)->isVisible());
     }},
};

INSTANTIATE_TEST_SUITE_P(After, KeyboardLogin, ::testing::ValuesIn(kEarlierVisits),
                         [](const ::testing::TestParamInfo<EarlierVisit> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- pasted and untouched values

void PasteInto(QLineEdit *edit, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

TEST_F(ConfigPanelTest, PastedFileNameWithItsLineEndIsSavedAndReadAtTheNextStart)
{
    LogIn("Secret");
    PasteInto(Entry(configPanel, CFG_BT_NAME_FILE), QStringLiteral("copied.txt\r\n"));
    PasteInto(Entry(configPanel, CFG_ADMIN_PASSWORD), QStringLiteral("pw\n"));
    confirmAnswers = {1};
    Click(configPanel, CFG_SAVE_BUTTON);
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].text, "保存Cfg.ini配置成功！");
    EXPECT_EQ(ReadCfg(), CfgText(5, "pw", "freq.txt", "add.txt", "copied.txt"));
    popups.clear();
    EXPECT_EQ(LoadConfigFile(), 1);
    EXPECT_TRUE(popups.empty());
    EXPECT_STREQ(btNameFile, "copied.txt");
}

TEST_F(ConfigPanelTest, PastedPasswordWithItsLineEndOpensThePanel)
{
    OpenLogin();
    QLineEdit *edit = Entry(loginPanel, LOGIN_PASSWORD);
    PasteInto(edit, QStringLiteral("Secret\r\n"));
    QTest::keyClick(edit, Qt::Key_Return);
    Click(loginPanel, LOGIN_BUTTON);
    EXPECT_EQ(RefusedPopups(), 0);
    EXPECT_TRUE(PanelShown(configPanel));
}

struct UntouchedCase {
    const char *name;
    int control;                           // the field the administrator edits, 0 none
    std::function<void(QLineEdit *)> edit; // and what is done to it
    std::string add, btName;               // the file's BtAdd and BtName values after the save
};

std::ostream &operator<<(std::ostream &os, const UntouchedCase &c) { return os << c.name; }

// Values a hand-edited Cfg.ini may hold: a byte without a Unicode form, and
// a file name in UTF-8 ("中.txt", bytes E4 B8 AD).
const char kOddFreq[] = "\xE4\xB8\xAD.txt";
const char kOddName[] = "a\xFF"
                        "b.txt";

class UntouchedValues : public ConfigPanelTest,
                        public ::testing::WithParamInterface<UntouchedCase> {};

TEST_P(UntouchedValues, SurviveASaveByteForByte)
{
    const UntouchedCase &c = GetParam();
    Start(CfgText(5, "Secret", kOddFreq, "add.txt", kOddName));
    LogIn("Secret");
    if (c.control != 0) {
        QLineEdit *edit = Entry(configPanel, c.control);
        edit->setFocus();
        c.edit(edit);
    }
    confirmAnswers = {1};
    Click(configPanel, CFG_SAVE_BUTTON);
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].text, "保存Cfg.ini配置成功！");
    EXPECT_EQ(ReadCfg(), CfgText(5, "Secret", kOddFreq, c.add, c.btName));
}

void TypeAtTheEnd(QLineEdit *edit)
{
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, "2");
}

const UntouchedCase kUntouchedCases[] = {
    {"NothingEdited", 0, nullptr, "add.txt", kOddName},
    {"AnotherFieldEdited", CFG_BT_ADD_FILE, TypeAtTheEnd, "add.txt2", kOddName},
    // Typed at its end, the field keeps its other bytes.
    {"TypedAtTheEnd", CFG_BT_NAME_FILE, TypeAtTheEnd, "add.txt", std::string(kOddName) + "2"},
    // A character deleted and the deletion undone: the bytes come back too.
    {"DeletedAndUndone", CFG_BT_NAME_FILE,
     [](QLineEdit *edit) {
         QTest::keyClick(edit, Qt::Key_Home);
         QTest::keyClick(edit, Qt::Key_Right);
         QTest::keyClick(edit, Qt::Key_Delete);
         QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
     },
     "add.txt", kOddName},
    {"RetypedWhole", CFG_BT_NAME_FILE,
     [](QLineEdit *edit) {
         QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClicks(edit, "new.txt");
     },
     "add.txt", "new.txt"},
};

INSTANTIATE_TEST_SUITE_P(HandEditedFile, UntouchedValues, ::testing::ValuesIn(kUntouchedCases),
                         [](const ::testing::TestParamInfo<UntouchedCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
