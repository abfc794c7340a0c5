// Start-up, the exit question and the main window as the operator sees it.
#include "support/panel_fixture.h"
#include "support/special_files.h"

#include "app/language.h"
#include "app/vantrel.h"
#include "platform/ui.h"

#include <QAbstractButton>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kGoodCfg[] = "[BASE]\r\nTrans Type = 3\r\nAdmin Password = \"pw\"\r\n"
                        "FreqCal File = \"freq.txt\"\r\nBtAdd File = \"add.txt\"\r\n"
                        "BtName File = \"name.txt\"\r\n\r\n";

class StartupTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // VantrelMain loads its own panels from a project folder of the test's.
        LoadPanelsNone();
        for (const char *file :
             {"Main_EN2.uir", "Main_CN2.uir", "Main_SP.uir", "Config.uir", "Login.uir"})
            fs::copy_file(fs::path(VANTREL_BIN_DIR) / file, fs::path(tempDir) / file);
        testhooks::SetProjectDir(tempDir);
    }
    void TearDown() override
    {
        testhooks::SetProjectDir("");
        PanelTest::TearDown();
    }
    void LoadPanelsNone()
    {
        for (int *panel : {&mainPanel, &mainAuxPanel, &configPanel, &loginPanel}) {
            DiscardPanel(*panel);
            *panel = 0;
        }
    }
    // Runs the program's start-up; `whileRunning` is called once the event
    // loop runs (it must end the loop, or the test times out).
    int RunMain(int language, std::function<void()> whileRunning = nullptr)
    {
        char arg0[] = "vantrel";
        char *argv[] = {arg0, nullptr};
        if (whileRunning)
            QTimer::singleShot(0, whileRunning);
        return VantrelMain(language, 1, argv);
    }
    void ClickQuit()
    {
        auto *quit =
            qobject_cast<QAbstractButton *>(testhooks::ControlWidget(mainPanel, MAIN_QUIT));
        ASSERT_NE(quit, nullptr);
        quit->click();
    }
};

TEST_F(StartupTest, MissingPanelFileEndsWithMinusOneAndNoMessage)
{
    for (const char *file : {"Main_EN2.uir", "Config.uir", "Login.uir"}) {
        SCOPED_TRACE(file);
        const fs::path path = fs::path(tempDir) / file;
        fs::rename(path, path.string() + ".away");
        WriteCfg(kGoodCfg);
        EXPECT_EQ(RunMain(LANG_ENGLISH), -1);
        EXPECT_TRUE(popups.empty());
        fs::rename(path.string() + ".away", path);
        LoadPanelsNone();
    }
}

TEST_F(StartupTest, PanelFileThatIsNoRegularFileEndsWithMinusOneAndNoMessage)
{
    for (const char *file : {"Main_EN2.uir", "Config.uir", "Login.uir"}) {
        for (const SpecialFileCase &sc : kSpecialFiles) {
            SCOPED_TRACE(std::string(file) + " as " + sc.name);
            const fs::path path = fs::path(tempDir) / file;
            fs::rename(path, path.string() + ".away");
            MakeSpecialFile(sc.kind, path.string());
            WriteCfg(kGoodCfg);
            popups.clear();
            {
                HangGuard guard("start-up with " + std::string(file) + " as " + sc.name);
                EXPECT_EQ(RunMain(LANG_ENGLISH), -1);
            }
            EXPECT_TRUE(popups.empty());
            fs::remove_all(path);
            fs::rename(path.string() + ".away", path);
            LoadPanelsNone();
        }
    }
}

TEST_F(StartupTest, MainPanelFileWithoutSecondPanelEndsWithMinusOne)
{
    // The same file with panel 2 renumbered to 3.
    const fs::path path = fs::path(tempDir) / "Main_EN2.uir";
    std::string ui = ReadFileBytes(path.string());
    const std::string aux = "name=\"auxPanel\">";
    const std::size_t at = ui.find(aux);
    ASSERT_NE(at, std::string::npos);
    const std::size_t number = ui.find("<number>2</number>", at);
    ASSERT_NE(number, std::string::npos);
    ui.replace(number, 18, "<number>3</number>");
    WriteFileBytes(path.string(), ui);
    WriteCfg(kGoodCfg);
    EXPECT_EQ(RunMain(LANG_ENGLISH), -1);
    EXPECT_TRUE(popups.empty());
}

TEST_F(StartupTest, UnreadableConfigurationShowsErrorAndEndsWithZero)
{
    struct Case {
        const char *name;
        bool writeFile;
        std::string content;
        std::vector<std::string> titles;
    };
    std::vector<Case> cases = {
        {"no Cfg.ini", false, "", {"ERROR"}},
        {"a key missing", true, "[BASE]\r\nTrans Type = 1\r\n", {"Error", "ERROR"}},
    };
    // Anything but a regular file at the name is refused at once, as if
    // there were no file: a FIFO or a link to /dev/zero must not hold start-up.
    std::vector<const SpecialFileCase *> special(cases.size(), nullptr);
    for (const SpecialFileCase &sc : kSpecialFiles) {
        cases.push_back({sc.name, false, "", {"ERROR"}});
        special.push_back(&sc);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        popups.clear();
        fs::remove_all(CfgFile());
        if (c.writeFile)
            WriteCfg(c.content);
        if (special[i] != nullptr)
            MakeSpecialFile(special[i]->kind, CfgFile());
        bool windowShown = false;
        onPopup = [&](const testhooks::Popup &) {
            windowShown = windowShown || PanelShown(mainPanel);
        };
        {
            HangGuard guard(std::string("start-up with Cfg.ini as ") + c.name);
            EXPECT_EQ(RunMain(LANG_ENGLISH), 0);
        }
        ASSERT_EQ(popups.size(), c.titles.size());
        for (std::size_t i = 0; i < c.titles.size(); ++i)
            EXPECT_EQ(popups[i].title, c.titles[i]);
        EXPECT_EQ(popups.back().text, "获取Cfg.ini文件失败！");
        EXPECT_FALSE(windowShown);
        EXPECT_FALSE(PanelShown(mainPanel));
        onPopup = nullptr;
        LoadPanelsNone();
    }
}

struct LanguageCase {
    int language;
    const char *title;
    const char *product;
    const char *question;
};

class StartupLanguageTest : public StartupTest,
                            public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(StartupLanguageTest, OpensTitledWindowAndAsksBeforeQuitting)
{
    const LanguageCase &lc = GetParam();
    WriteCfg(kGoodCfg);
    confirmAnswers = {0, 1}; // no, then yes
    bool checked = false;
    const int rc = RunMain(lc.language, [&] {
        char title[512] = {0};
        EXPECT_EQ(GetPanelAttributeText(mainPanel, ATTR_TITLE, title, sizeof title), 0);
        EXPECT_STREQ(title, lc.title);
        EXPECT_TRUE(PanelShown(mainPanel));
        EXPECT_FALSE(PanelShown(configPanel));
        EXPECT_FALSE(PanelShown(loginPanel));
        EXPECT_FALSE(PanelShown(mainAuxPanel));
        EXPECT_EQ(Text(mainPanel, MAIN_PRODUCT_NAME), lc.product);
        EXPECT_EQ(Text(mainPanel, MAIN_TARGET_VERSION), "V1.7.1");
        EXPECT_EQ(Text(mainPanel, MAIN_BT_ADD_FILE), "add.txt");
        EXPECT_EQ(Text(mainPanel, MAIN_BT_NAME_FILE), "name.txt");
        EXPECT_EQ(Text(mainPanel, MAIN_FREQ_CAL_FILE), "freq.txt");
        // A screen reader reads the values themselves.
        EXPECT_EQ(ReaderName(mainPanel, MAIN_TARGET_VERSION), "V1.7.1");
        EXPECT_EQ(ReaderName(mainPanel, MAIN_PRODUCT_NAME), lc.product);
        EXPECT_EQ(ReaderName(mainPanel, MAIN_BT_ADD_FILE), "add.txt");
        EXPECT_EQ(ReaderName(mainPanel, MAIN_BT_NAME_FILE), "name.txt");
        EXPECT_EQ(ReaderName(mainPanel, MAIN_FREQ_CAL_FILE), "freq.txt");
        EXPECT_TRUE(Visible(mainPanel, MAIN_IDLE_TILE));
        EXPECT_TRUE(Visible(mainPanel, MAIN_IDLE_HINT));
        EXPECT_FALSE(Visible(mainPanel, MAIN_PASS_TILE));
        EXPECT_FALSE(Visible(mainPanel, MAIN_PROGRESS));

        ClickQuit(); // answered no: the program goes on
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].kind, testhooks::PopupKind::Confirm);
        EXPECT_EQ(popups[0].title, "NOTE");
        EXPECT_EQ(popups[0].text, lc.question);
        EXPECT_TRUE(PanelShown(mainPanel));
        checked = true;
        QTimer::singleShot(0, [this] { ClickQuit(); }); // answered yes
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(checked);
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].text, lc.question);
    EXPECT_EQ(testhooks::PanelWidget(mainPanel), nullptr)
        << "the main panel is discarded at the end";
}

INSTANTIATE_TEST_SUITE_P(
    Languages, StartupLanguageTest,
    ::testing::Values(
        LanguageCase{LANG_CHINESE, "Torvu蓝牙发射器3固件升级工具V1.0.9 2025-08-14",
                     "Torvu蓝牙发射器3", "确认退出吗？"},
        LanguageCase{LANG_ENGLISH, "Torvu Dongle 3 Firmware Upgrade Tool V1.0.9 2025-08-14",
                     "Torvu Dongle 3", "Exit?"},
        LanguageCase{LANG_SPANISH,
                     "Herramienta de actualización de firmware del transmisor o Dongle Bluetooth "
                     "Torvu 3 V1.0.9 2025-08-14",
                     "Transmisor Bluetooth Torvu 3", "Exit?"}),
    [](const ::testing::TestParamInfo<LanguageCase> &info) {
        return LanguageName(info.param.language);
    });

TEST_F(StartupTest, ClosingTheWindowAsksTheSameQuestion)
{
    WriteCfg(kGoodCfg);
    confirmAnswers = {0, 1};
    const int rc = RunMain(LANG_ENGLISH, [&] {
        testhooks::PanelWidget(mainPanel)->close();
        EXPECT_EQ(popups.size(), 1u);
        EXPECT_TRUE(PanelShown(mainPanel)) << "answering no keeps the window";
        QTimer::singleShot(0, [this] { testhooks::PanelWidget(mainPanel)->close(); });
    });
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].text, "Exit?");
}

// The built program itself, copied into a folder of the test's that holds no
// panel files, run with the given environment entries and arguments.
struct ProgramRun {
    int exitCode;
    std::string errors; // what it wrote to stderr
};

ProgramRun RunBareProgram(const std::string &folder, const QStringList &environment,
                          const QStringList &arguments)
{
    const fs::path program = fs::path(folder) / "bare" / "vantrel";
    if (!fs::exists(program)) {
        fs::create_directories(program.parent_path());
        fs::copy_file(fs::path(VANTREL_BIN_DIR) / "vantrel", program);
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(folder));
    for (const QString &entry : environment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(program.parent_path().string()));
    process.start(QString::fromStdString(program.string()), arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << "the program did not end";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "the program crashed or aborted";
    return ProgramRun{process.exitCode(), process.readAllStandardError().toStdString()};
}

// The program folder holds what the program uses and nothing else: no test
// binary or test data, and the label printer's command folder is there.
TEST(ProgramFolder, HoldsTheProgramItsFilesAndNothingElse)
{
    const fs::path bin(VANTREL_BIN_DIR);
    const std::set<std::string> required = {"vantrel",     "Main_CN2.uir", "Main_EN2.uir",
                                            "Main_SP.uir", "Config.uir",   "Login.uir",
                                            "Config",      "firmware",     "BarTender cmd"};
    const std::set<std::string> optional = {"vantrel-cn", "vantrel-en", "vantrel-sp"};
    std::set<std::string> found;
    for (const fs::directory_entry &entry : fs::directory_iterator(bin)) {
        const std::string name = entry.path().filename().string();
        found.insert(name);
        EXPECT_TRUE(required.count(name) || optional.count(name))
            << "unexpected entry in the program folder: " << name;
    }
    for (const std::string &name : required)
        EXPECT_TRUE(found.count(name)) << "missing from the program folder: " << name;
    EXPECT_TRUE(fs::is_regular_file(bin / "Config" / "Cfg.ini"));
    EXPECT_TRUE(fs::is_regular_file(bin / "firmware" / "V1.7.1_20250721.bin"));
    EXPECT_TRUE(fs::is_directory(bin / "BarTender cmd"));
}

TEST_F(StartupTest, ProgramWithoutItsPanelFilesExitsWithMinusOne)
{
    // It ends at once with exit code -1 (255 to the shell).
    const ProgramRun run =
        RunBareProgram(tempDir, {QStringLiteral("QT_QPA_PLATFORM=offscreen")}, {});
    EXPECT_EQ(run.exitCode, 255);
}

struct EngineStartCase {
    const char *name;
    QStringList environment;
    QStringList arguments;
    const char *why; // the one line on stderr holds this; nullptr: the start succeeds
};

void PrintTo(const EngineStartCase &c, std::ostream *os) { *os << c.name; }

class EngineStartTest : public StartupTest,
                        public ::testing::WithParamInterface<EngineStartCase> {};

TEST_P(EngineStartTest, EndsWithMinusOneAndOneLineOrIgnoresQtOptions)
{
    // Without its panel files a program whose engine started ends with -1
    // and says nothing; one whose engine cannot start says why in one line.
    const EngineStartCase &c = GetParam();
    const ProgramRun run = RunBareProgram(tempDir, c.environment, c.arguments);
    EXPECT_EQ(run.exitCode, 255) << run.errors;
    if (c.why == nullptr) {
        EXPECT_EQ(run.errors.find("vantrel:"), std::string::npos) << run.errors;
        return;
    }
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_EQ(run.errors.rfind("vantrel: ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(c.why), std::string::npos) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineStartTest,
    ::testing::Values(EngineStartCase{"UnreachableDisplay",
                                      {"QT_QPA_PLATFORM=xcb", "DISPLAY=:93"},
                                      {},
                                      "could not connect to display :93"},
                      EngineStartCase{
                          "UnknownPlatform", {"QT_QPA_PLATFORM=nosuch"}, {}, "\"nosuch\""},
                      EngineStartCase{"NoDisplayAtAll", {}, {}, "no display"},
                      EngineStartCase{"PlatformOptionIgnored",
                                      {"QT_QPA_PLATFORM=offscreen", "DISPLAY=:93"},
                                      {"-platform", "xcb", "-reverse"},
                                      nullptr},
                      EngineStartCase{"PlatformOptionRescuesNothing",
                                      {"QT_QPA_PLATFORM=xcb", "DISPLAY=:93"},
                                      {"-platform", "offscreen"},
                                      "could not connect to display :93"}),
    [](const ::testing::TestParamInfo<EngineStartCase> &info) { return info.param.name; });

TEST_F(StartupTest, QuitCallbackActsOnCommitOnly)
{
    uiLanguage = LANG_ENGLISH;
    EXPECT_EQ(QuitCallback(0, MAIN_QUIT, EVENT_VAL_CHANGED, nullptr, 0, 0), 0);
    EXPECT_TRUE(popups.empty());
}

} // namespace
