// Label printing through BarTender: the four routines over the emulated
// BarTender and real files in the project folder, with the error box of the
// real main panel.
#include "support/bartender_double.h"
#include "support/panel_fixture.h"
#include "support/special_files.h"

#include "app/vantrel.h"
#include "platform/automation.h"
#include "platform/ui.h"
#include "provisioning/bartender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char kScriptFailed[] = "执行BT Printer.xml文件失败！";
const char kSnOpenFailed[] = "无法打开BT SN.txt！";
const char kSnWriteFailed[] = "蓝牙地址写入BT SN.txt失败！";
const char kSnCloseFailed[] = "无法关闭BT SN.txt！";

constexpr HRESULT E_FAIL_CODE = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT S_FALSE_CODE = 1;

std::string ErrorLine(const std::string &text) { return "09:05:03  ---" + text + "\n"; }

class BarTenderTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        bartender_double::Reset();
        btApp = 0;
        fs::create_directory(CommandFolder());
    }
    void TearDown() override
    {
        bartender_double::Reset();
        btApp = 0;
        PanelTest::TearDown();
    }
    std::string CommandFolder() const { return std::string(projectDir) + "/BarTender cmd"; }
    std::string SnFile() const { return CommandFolder() + "/BT SN.txt"; }
    std::string ScriptFile() const { return CommandFolder() + "/BT Printer.xml"; }
    std::string Errors() { return Text(mainPanel, MAIN_ERROR_BOX); }
    std::vector<std::string> Calls() { return bartender_double::CallLogText(); }
    // The calls of one name, with their results.
    std::vector<bartender_double::Call> CallsOf(const std::string &name)
    {
        std::vector<bartender_double::Call> found;
        for (const bartender_double::Call &call : bartender_double::CallLog())
            if (call.name == name)
                found.push_back(call);
        return found;
    }
    // Starts the emulated BarTender and leaves only the later calls in the log.
    void Started(const bartender_double::BarTender &bartender)
    {
        bartender_double::SetBarTender(bartender);
        ASSERT_EQ(BarTenderStart(), 0);
        ASSERT_NE(btApp, 0);
        bartender_double::ClearCallLog();
    }
};

TEST_F(BarTenderTest, StartFailsWhereBarTenderIsNotInstalledAndReportsNothing)
{
    EXPECT_EQ(BarTenderStart(), 1);
    EXPECT_EQ(btApp, 0);
    const auto calls = bartender_double::CallLog();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Text(), "BarTender_NewIBtApplication(null,1,0,0)");
    EXPECT_EQ(calls[0].result, AUTOMATION_E_CLASS_NOT_REGISTERED);
    EXPECT_EQ(Errors(), "");
    EXPECT_EQ(Text(mainPanel, MAIN_LOG_BOX), "");
}

TEST_F(BarTenderTest, StartTakesOnlyZeroAsSuccess)
{
    struct Case {
        HRESULT create;
        int result;
    };
    const Case cases[] = {
        {0, 0}, {S_FALSE_CODE, 1}, {E_FAIL_CODE, 1}, {AUTOMATION_E_CLASS_NOT_REGISTERED, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.create);
        bartender_double::Reset();
        bartender_double::BarTender bartender;
        bartender.create = {c.create};
        bartender_double::SetBarTender(bartender);
        btApp = 0;
        EXPECT_EQ(BarTenderStart(), c.result);
        EXPECT_EQ(btApp != 0, c.result == 0);
        EXPECT_EQ(bartender_double::LiveObjects(), c.result == 0 ? 1 : 0);
        EXPECT_EQ(Errors(), "");
    }
}

TEST_F(BarTenderTest, QuitReleasesTheObjectWhateverBarTenderAnswers)
{
    struct Case {
        HRESULT quit;
        int result;
    };
    const Case cases[] = {{0, 0}, {S_FALSE_CODE, 1}, {E_FAIL_CODE, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quit);
        bartender_double::BarTender bartender;
        bartender.quit = {c.quit};
        Started(bartender);
        const CAObjHandle handle = btApp;
        EXPECT_EQ(BarTenderQuit(), c.result);
        EXPECT_EQ(btApp, 0);
        EXPECT_EQ(bartender_double::LiveObjects(), 0);
        const std::string h = std::to_string(handle);
        EXPECT_EQ(Calls(),
                  (std::vector<std::string>{"BarTender_IBtApplicationQuit(" + h + ",null,0)",
                                            "CA_DiscardObjHandle(" + h + ")"}));
        EXPECT_EQ(CallsOf("CA_DiscardObjHandle").at(0).result, 0);
    }
    EXPECT_EQ(Errors(), "");
}

TEST_F(BarTenderTest, QuitAndScriptWithoutAStartFail)
{
    bartender_double::SetBarTender({});
    EXPECT_EQ(BarTenderQuit(), 1);
    EXPECT_EQ(btApp, 0);
    EXPECT_EQ(Errors(), "") << "quitting reports nothing";
    EXPECT_EQ(BarTenderRunPrintScript(), 1);
    EXPECT_EQ(Errors(), ErrorLine(kScriptFailed));
    EXPECT_EQ(CallsOf("BarTender_IBtApplicationXMLScript").at(0).result,
              AUTOMATION_E_INVALID_HANDLE);
}

TEST_F(BarTenderTest, PrintScriptRunsTheScriptFileAndFreesTheReply)
{
    struct Case {
        HRESULT script;
        bool replyOnFailure;
        int result;
        bool reported;
        bool replyFreed; // a reply was handed out and freed
    };
    const Case cases[] = {
        {0, false, 0, false, true},
        {S_FALSE_CODE, false, 1, true, false},
        {E_FAIL_CODE, false, 1, true, false},
        {E_FAIL_CODE, true, 1, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        bartender_double::BarTender bartender;
        bartender.xmlScript = {c.script};
        bartender.replyOnFailure = c.replyOnFailure;
        Started(bartender);
        ResetTextBox(mainPanel, MAIN_ERROR_BOX, "");
        EXPECT_EQ(BarTenderRunPrintScript(), c.result);
        std::vector<std::string> expected = {"BarTender_IBtApplicationXMLScript(" +
                                             std::to_string(btApp) + ",null,\"" + ScriptFile() +
                                             "\",1,null,ptr)"};
        if (c.replyFreed)
            expected.push_back("CA_FreeMemory(text)");
        EXPECT_EQ(Calls(), expected);
        EXPECT_EQ(bartender_double::HeldTexts(), 0);
        EXPECT_EQ(Errors(), c.reported ? ErrorLine(kScriptFailed) : "");
        EXPECT_NE(btApp, 0) << "the object stays held for the next script";
        BarTenderQuit();
    }
}

TEST_F(BarTenderTest, PrintScriptPathTakesTheLongestProjectDirectory)
{
    Started({});
    const std::string directory = "/" + std::string(PROJECT_DIR_LEN - 2, 'p');
    std::snprintf(projectDir, sizeof projectDir, "%s", directory.c_str());
    EXPECT_EQ(BarTenderRunPrintScript(), 0);
    const auto calls = CallsOf("BarTender_IBtApplicationXMLScript");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].args.find("\"" + directory + "/BarTender cmd/BT Printer.xml\""),
              std::string::npos);
    std::snprintf(projectDir, sizeof projectDir, "%s", tempDir.c_str());
}

TEST_F(BarTenderTest, WholeSessionStartsPrintsAndQuits)
{
    bartender_double::SetBarTender({});
    ASSERT_EQ(BarTenderStart(), 0);
    const std::string h = std::to_string(btApp);
    EXPECT_EQ(BarTenderWriteSnFile("00025B00A1B2"), 0);
    EXPECT_EQ(BarTenderRunPrintScript(), 0);
    EXPECT_EQ(BarTenderQuit(), 0);
    EXPECT_EQ(BarTenderRunPrintScript(), 1) << "no object is held after the quit";
    const std::vector<std::string> expected = {
        "BarTender_NewIBtApplication(null,1,0,0)",
        "CVI_OpenFile(\"" + SnFile() + "\",0,2,1)",
        "CVI_WriteFile(1,12)",
        "CVI_CloseFile(1)",
        "BarTender_IBtApplicationXMLScript(" + h + ",null,\"" + ScriptFile() + "\",1,null,ptr)",
        "CA_FreeMemory(text)",
        "BarTender_IBtApplicationQuit(" + h + ",null,0)",
        "CA_DiscardObjHandle(" + h + ")",
        "BarTender_IBtApplicationXMLScript(0,null,\"" + ScriptFile() + "\",1,null,ptr)",
    };
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(ReadFileBytes(SnFile()), "00025B00A1B2");
    EXPECT_EQ(bartender_double::LiveObjects(), 0);
}

TEST_F(BarTenderTest, SerialNumberFileIsOverwrittenFromItsFirstByte)
{
    struct Case {
        const char *what;
        bool exists;
        std::string before;
        std::string text;
        std::string after;
    };
    const Case cases[] = {
        {"missing file is created", false, "", "00025B00A1B2", "00025B00A1B2"},
        {"empty text leaves the content", true, "OLD CONTENT\r\n", "", "OLD CONTENT\r\n"},
        {"shorter text keeps the old tail", true, "FFFFFFFFFFFFFFFF", "0002", "0002FFFFFFFFFFFF"},
        {"longer text replaces all", true, "AB", "00025B00A1B2", "00025B00A1B2"},
        {"no line end is added", true, "", "A1B2", "A1B2"},
        {"bytes go unchanged", true, "", "蓝牙\n", "蓝牙\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(SnFile());
        if (c.exists)
            WriteFileBytes(SnFile(), c.before);
        bartender_double::ClearCallLog();
        EXPECT_EQ(BarTenderWriteSnFile(c.text.c_str()), 0);
        EXPECT_EQ(ReadFileBytes(SnFile()), c.after);
        const auto open = CallsOf("CVI_OpenFile").at(0);
        EXPECT_EQ(open.args, "\"" + SnFile() + "\",0,2,1");
        EXPECT_EQ(CallsOf("CVI_WriteFile").at(0).args,
                  std::to_string(open.result) + "," + std::to_string(c.text.size()));
        EXPECT_EQ(bartender_double::OpenFiles(), 0);
    }
    EXPECT_EQ(Errors(), "");
}

TEST_F(BarTenderTest, SerialNumberFileFailuresReportOneLineAndLeaveNothingOpen)
{
    struct Case {
        const char *what;
        void (*prepare)(const std::string &folder);
        bartender_double::FileCall fault;
        int faults;
        const char *message;
        bool closed;            // CVI_CloseFile was called
        bool sizeLimit = false; // files may grow to 4 bytes only
    };
    using bartender_double::FileCall;
    const Case cases[] = {
        {"no command folder", [](const std::string &folder) { fs::remove_all(folder); },
         FileCall::Open, 0, kSnOpenFailed, false},
        {"a folder in the file's place",
         [](const std::string &folder) { fs::create_directory(folder + "/BT SN.txt"); },
         FileCall::Open, 0, kSnOpenFailed, false},
        {"open refused", [](const std::string &) {}, FileCall::Open, 1, kSnOpenFailed, false},
        // Only a regular file is written: a device or a FIFO takes or holds
        // the text where no label program finds it.
        {"a link to a device",
         [](const std::string &folder) {
             ASSERT_EQ(symlink("/dev/full", (folder + "/BT SN.txt").c_str()), 0);
         },
         FileCall::Open, 0, kSnOpenFailed, false},
        {"a link to /dev/null",
         [](const std::string &folder) {
             MakeSpecialFile(SpecialFile::EmptyDevice, folder + "/BT SN.txt");
         },
         FileCall::Open, 0, kSnOpenFailed, false},
        {"a FIFO",
         [](const std::string &folder) {
             MakeSpecialFile(SpecialFile::Fifo, folder + "/BT SN.txt");
         },
         FileCall::Open, 0, kSnOpenFailed, false},
        {"a socket",
         [](const std::string &folder) {
             MakeSpecialFile(SpecialFile::Socket, folder + "/BT SN.txt");
         },
         FileCall::Open, 0, kSnOpenFailed, false},
        {"file size limit", [](const std::string &) {}, FileCall::Write, 0, kSnWriteFailed, true,
         true},
        {"write refused", [](const std::string &) {}, FileCall::Write, 1, kSnWriteFailed, true},
        {"close refused", [](const std::string &) {}, FileCall::Close, 1, kSnCloseFailed, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(CommandFolder());
        fs::create_directory(CommandFolder());
        c.prepare(CommandFolder());
        bartender_double::Reset();
        bartender_double::FailFileCalls(c.fault, c.faults);
        ResetTextBox(mainPanel, MAIN_ERROR_BOX, "");
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.sizeLimit) {
            rlimit small = saved;
            small.rlim_cur = 4;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        int rc;
        {
            HangGuard guard(std::string("the serial-number file as ") + c.what);
            rc = BarTenderWriteSnFile("00025B00A1B2");
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(Errors(), ErrorLine(c.message))
            << "one line, whatever the close after a failed write gives";
        EXPECT_EQ(CallsOf("CVI_CloseFile").size(), c.closed ? 1u : 0u);
        EXPECT_EQ(bartender_double::OpenFiles(), 0);
    }
}

TEST_F(BarTenderTest, FailedCloseAfterAFailedWriteAddsNoMessage)
{
    bartender_double::FailFileCalls(bartender_double::FileCall::Write, 1);
    bartender_double::FailFileCalls(bartender_double::FileCall::Close, 1);
    EXPECT_EQ(BarTenderWriteSnFile("00025B00A1B2"), 1);
    EXPECT_EQ(Errors(), ErrorLine(kSnWriteFailed));
    EXPECT_EQ(CallsOf("CVI_CloseFile").at(0).result, -1);
    EXPECT_EQ(bartender_double::OpenFiles(), 0);
}

TEST_F(BarTenderTest, SerialNumberPathMustFitItsBuffer)
{
    struct Case {
        std::size_t directoryLength;
        bool fits;
    };
    // 235 bytes of project directory give the longest path, 259 bytes.
    const Case cases[] = {{235, true}, {236, false}, {PROJECT_DIR_LEN - 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.directoryLength);
        const std::string directory =
            tempDir + "/" + std::string(c.directoryLength - tempDir.size() - 1, 'd');
        ASSERT_EQ(directory.size(), c.directoryLength);
        fs::create_directories(directory + "/BarTender cmd");
        std::snprintf(projectDir, sizeof projectDir, "%s", directory.c_str());
        const std::string file = directory + "/BarTender cmd/BT SN.txt";
        bartender_double::ClearCallLog();
        ResetTextBox(mainPanel, MAIN_ERROR_BOX, "");

        EXPECT_EQ(BarTenderWriteSnFile("00025B00A1B2"), c.fits ? 0 : 1);
        if (c.fits) {
            EXPECT_EQ(file.size(), 259u);
            EXPECT_EQ(ReadFileBytes(file), "00025B00A1B2");
            EXPECT_EQ(Errors(), "");
        } else {
            EXPECT_FALSE(fs::exists(file)) << "a path cut to fit would name another file";
            EXPECT_TRUE(Calls().empty()) << "nothing is opened";
            EXPECT_EQ(Errors(), ErrorLine(kSnOpenFailed));
        }
    }
    std::snprintf(projectDir, sizeof projectDir, "%s", tempDir.c_str());
}

} // namespace
