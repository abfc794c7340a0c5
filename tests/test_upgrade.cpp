// The firmware upgrade job from the button to the verdict, over the emulated
// HID DFU library: scripted exactly for the failure and progress cases, and
// once end to end through the program's own start-up.
#include "support/panel_fixture.h"

#include "app/jobs.h"
#include "app/language.h"
#include "app/upgrade.h"
#include "app/vantrel.h"
#include "platform/hiddfu.h"
#include "platform/hiddfu_emulator.h"
#include "platform/ui.h"
#include "support/hiddfu_double.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace {

using hiddfu_double::Script;

const char kImage[] = "./firmware/V1.7.1_20250721.bin";

class UpgradeTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        hiddfu_double::Reset();
        SetStatusDisplay(JOB_IDLE);
        // Each poll's display, as the worker leaves it before its delay.
        clock.onDelay = [this](double) {
            int value = -1;
            GetCtrlVal(mainPanel, MAIN_PROGRESS, &value);
            char text[64] = {0};
            GetCtrlVal(mainPanel, MAIN_PROGRESS_TEXT, text);
            std::lock_guard<std::mutex> lock(mutex);
            polled.push_back(std::string(text) + "/" + std::to_string(value));
        };
    }
    void TearDown() override
    {
        PanelTest::TearDown();
        hiddfu_double::Reset();
    }
    // Runs one upgrade job to its end; returns the log box's lines without
    // their time stamps.
    std::vector<std::string> RunJob()
    {
        Reset(mainPanel, MAIN_UPGRADE, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_TRUE(WaitForJobs());
        return BoxLines(Text(mainPanel, MAIN_LOG_BOX), kLogStamp);
    }
    bool Passed()
    {
        return Visible(mainPanel, MAIN_PASS_TILE) && !Visible(mainPanel, MAIN_FAIL_TILE);
    }
    bool Failed()
    {
        return Visible(mainPanel, MAIN_FAIL_TILE) && !Visible(mainPanel, MAIN_PASS_TILE);
    }
    int Count(const std::vector<std::string> &lines, const std::string &line)
    {
        int n = 0;
        for (const auto &l : lines)
            n += l == line;
        return n;
    }
    // The main window shown and active, to be driven from the keyboard.
    bool ShowMainWindow()
    {
        QWidget *window = testhooks::PanelWidget(mainPanel);
        DisplayPanel(mainPanel);
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }
    // Presses Space where the focus is and waits for the job it starts.
    // While the job polls, the operator presses stray keys wherever the
    // focus is: none of them may reach an input that a job reads. Gives the
    // class of the widget that had the focus meanwhile; false when the job
    // did not end.
    bool PressSpaceWithStrayKeys(std::string *focusedDuringJob)
    {
        focusedDuringJob->clear();
        clock.onDelay = [this, focusedDuringJob](double) {
            QMetaObject::invokeMethod(
                testhooks::PanelWidget(mainPanel),
                [&] {
                    QWidget *focus = QApplication::focusWidget();
                    *focusedDuringJob =
                        focus != nullptr ? focus->metaObject()->className() : "none";
                    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Up);
                    QTest::keyClicks(static_cast<QWidget *>(nullptr), QStringLiteral("7"));
                },
                Qt::BlockingQueuedConnection);
        };
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Space);
        const bool ended = WaitForJobs();
        clock.onDelay = nullptr;
        return ended;
    }
    std::string FocusName()
    {
        QWidget *focus = QApplication::focusWidget();
        return focus != nullptr ? focus->objectName().toStdString() : "no focus";
    }
    std::vector<std::string> Calls(const char *name)
    {
        std::vector<std::string> calls;
        for (const auto &call : hiddfu_double::CallLog())
            if (call.name == name)
                calls.push_back(call.Text());
        return calls;
    }

    std::mutex mutex;
    std::vector<std::string> polled;
};

TEST_F(UpgradeTest, GoodUpgradeLogsEveryStepInOrder)
{
    Script script;
    // The first value goes to the read right after the start, which is
    // discarded; the polls take the rest.
    script.progress = {7, 0, 40, 95, 95, 98, 100};
    script.results = {HIDDFU_RUNNING, 0};
    hiddfu_double::SetScript(script);
    const auto lines = RunJob();
    const std::vector<std::string> expected = {
        "Start",
        "Upgrading...",
        "Upgrade completed 95%，device rebooting, waiting for 60 seconds...\r",
        "Upgrade completed 100%\r",
        "Device version(After Upgrade):V1.7.1\r",
        "End",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(Passed());
    EXPECT_EQ(Text(mainPanel, MAIN_DEVICE_FIRMWARE), "V1.7.1\r");
    EXPECT_EQ(Text(mainPanel, MAIN_PROGRESS_TEXT), "100%");
    EXPECT_EQ(Int(mainPanel, MAIN_PROGRESS), 100);
    EXPECT_EQ(polled, (std::vector<std::string>{"0%/0", "40%/40", "95%/95", "95%/95", "98%/98",
                                                "100%/100"}));
    EXPECT_DOUBLE_EQ(clock.DelayedSeconds(), 3.0);
    EXPECT_EQ(Calls("hidDfuConnect"),
              std::vector<std::string>{"hidDfuConnect(2578, 16391, 1, 65280, ptr)"});
    EXPECT_EQ(Calls("hidDfuUpgradeBin"),
              std::vector<std::string>{"hidDfuUpgradeBin(\"./firmware/V1.7.1_20250721.bin\")"});
    EXPECT_TRUE(Calls("hidDfuStop").empty());
    EXPECT_EQ(Calls("hidDfuDisconnect").size(), 2u) << "one before connecting, one at the end";
    EXPECT_STREQ(firmwarePath, kImage);
}

struct FailureCase {
    const char *name;
    Script script;
    const char *message; // English, with the error text "E"
    bool stopCalled;
    bool versionShown;
};

class UpgradeFailureTest : public UpgradeTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpgradeFailureTest, LogsOneMessageAndFails)
{
    const FailureCase &c = GetParam();
    Script script = c.script;
    script.lastErrors = {"E"};
    hiddfu_double::SetScript(script);
    SetCtrlVal(mainPanel, MAIN_DEVICE_FIRMWARE, "earlier");
    const auto lines = RunJob();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "Start");
    EXPECT_EQ(lines[lines.size() - 2], c.message);
    EXPECT_EQ(lines.back(), "End");
    EXPECT_TRUE(Failed());
    EXPECT_EQ(Text(mainPanel, MAIN_ERROR_BOX), "") << "the upgrade never writes to the error box";
    EXPECT_EQ(Calls("hidDfuStop"), c.stopCalled ? std::vector<std::string>{"hidDfuStop(100)"}
                                                : std::vector<std::string>{});
    EXPECT_EQ(Text(mainPanel, MAIN_DEVICE_FIRMWARE), c.versionShown ? "V1.7.1\r" : "earlier");
    if (c.versionShown) {
        EXPECT_EQ(Count(lines, "Device version(After Upgrade):V1.7.1\r"), 1);
    }
    EXPECT_TRUE(popups.empty()) << "no pop-up for an upgrade failure";
}

Script With(std::vector<int32_t> Script::*field, std::vector<int32_t> values)
{
    Script s;
    s.progress = {100};
    s.results = {HIDDFU_RUNNING, 0};
    s.*field = std::move(values);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, UpgradeFailureTest,
    ::testing::Values(
        FailureCase{
            "FirstDisconnect", With(&Script::disconnect, {1}),
            "Please remove and plug the USB Dongle, the device failed to be disconnected（E）\r",
            false, false},
        FailureCase{"Connect", With(&Script::connect, {-1}), "Failed to connect device（E）\r",
                    false, false},
        FailureCase{"Start", With(&Script::upgradeBin, {-6}),
                    "Failed to upgrade（E），Please check the firmware file！\r", true, false},
        FailureCase{"AlreadyOver", With(&Script::results, {0}), "Failed to upgrade firmware（E）\r",
                    false, false},
        FailureCase{"FinalResult", With(&Script::results, {HIDDFU_RUNNING, -9}),
                    "Failed to upgrade firmware（E）\r", false, false},
        FailureCase{"VersionRead", With(&Script::firmwareVersions, {-12}),
                    "Failed to read device version（E）\r", false, false},
        FailureCase{"FinalDisconnect", With(&Script::disconnect, {0, -4}),
                    "Failed to disconnect device（E）\r", false, true}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

struct ProgressCase {
    const char *name;
    std::vector<int32_t> progress;
    std::vector<std::string> polled; // text/value after each poll
    int rebootLines;
    int completionLines;
};

class UpgradeProgressTest : public UpgradeTest,
                            public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(UpgradeProgressTest, ShowsEachPollAndLogsOnlyAt95And100)
{
    const ProgressCase &c = GetParam();
    Script script;
    script.progress = c.progress;
    script.progress.insert(script.progress.begin(), 7); // the discarded read after the start
    script.results = {HIDDFU_RUNNING, 0};
    hiddfu_double::SetScript(script);
    const auto lines = RunJob();
    EXPECT_EQ(polled, c.polled);
    EXPECT_EQ(Count(lines, "Upgrade completed 95%，device rebooting, waiting for 60 seconds...\r"),
              c.rebootLines);
    EXPECT_EQ(Count(lines, "Upgrade completed 100%\r"), c.completionLines);
    EXPECT_TRUE(Passed());
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, UpgradeProgressTest,
    ::testing::Values(
        ProgressCase{"FirstPoll100", {100}, {"100%/100"}, 0, 1},
        ProgressCase{
            "Skips95", {94, 96, 99, 100}, {"94%/94", "96%/96", "99%/99", "100%/100"}, 0, 1},
        ProgressCase{
            "Repeated95", {95, 95, 95, 100}, {"95%/95", "95%/95", "95%/95", "100%/100"}, 1, 1},
        ProgressCase{"Above100GoesOn", {150, 100}, {"150%/150", "100%/100"}, 0, 1},
        ProgressCase{"HighBitsIgnored", {256, 351, 356}, {"0%/0", "95%/95", "100%/100"}, 1, 1}),
    [](const ::testing::TestParamInfo<ProgressCase> &info) { return info.param.name; });

TEST_F(UpgradeTest, GivesUpAfter600PollsAndTheFinalResultDecides)
{
    struct Case {
        int32_t finalResult;
        bool passes;
    };
    for (const Case &c : {Case{HIDDFU_RUNNING, false}, Case{-9, false}, Case{0, true}}) {
        SCOPED_TRACE(c.finalResult);
        Script script;
        script.progress = {42};
        script.results = {HIDDFU_RUNNING, c.finalResult};
        script.lastErrors = {"E"};
        hiddfu_double::SetScript(script);
        polled.clear();
        const int delaysBefore = clock.Delays();
        const auto lines = RunJob();
        EXPECT_EQ(clock.Delays() - delaysBefore, UPGRADE_MAX_POLLS);
        EXPECT_EQ(polled.size(), 600u);
        EXPECT_EQ(c.passes, Passed());
        EXPECT_EQ(Count(lines, "Failed to upgrade firmware（E）\r"), c.passes ? 0 : 1);
    }
}

TEST_F(UpgradeTest, ShortVersionTextEndsAtItsFirstMissingCharacter)
{
    hiddfu_emulator::Options options;
    options.version = "1.7";
    testhooks::SetDongleOptions(options);
    Script script;
    script.progress = {100};
    script.results = {HIDDFU_RUNNING, 0};
    hiddfu_double::SetScript(script);
    const auto lines = RunJob();
    EXPECT_EQ(Text(mainPanel, MAIN_DEVICE_FIRMWARE), "V1.7.");
    EXPECT_EQ(Count(lines, "Device version(After Upgrade):V1.7."), 1);
    EXPECT_TRUE(Passed());
}

TEST_F(UpgradeTest, OverlongErrorTextIsCutToFitTheMessage)
{
    std::string error;
    while (error.size() < 700)
        error += "错误";
    Script script;
    script.connect = {-1};
    script.lastErrors = {error};
    hiddfu_double::SetScript(script);
    const auto lines = RunJob();
    ASSERT_EQ(lines.size(), 3u);
    const std::string &message = lines[1];
    EXPECT_LE(message.size(), 511u);
    EXPECT_EQ(message.substr(0, std::strlen("Failed to connect device（")),
              "Failed to connect device（");
    EXPECT_EQ(message.substr(message.size() - 3), "）\r") << "the message keeps its ending";
    EXPECT_TRUE(Failed());
}

TEST_F(UpgradeTest, MessagesFollowTheInterfaceLanguage)
{
    struct Case {
        int language;
        const char *message;
        const char *end;
    };
    for (const Case &c :
         {Case{LANG_CHINESE, "USB连设备出错（E）\r", "结束"},
          Case{LANG_SPANISH, "Error al conectar el dongle USB（E）\r", "Finalizar"}}) {
        SCOPED_TRACE(c.language);
        LoadPanels(c.language);
        Script script;
        script.connect = {-1};
        script.lastErrors = {"E"};
        hiddfu_double::SetScript(script);
        const auto lines = RunJob();
        const std::vector<std::string> expected = {c.language == LANG_CHINESE ? "开始" : "Iniciar",
                                                   c.message, c.end};
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(UpgradeTest, FileDialogOnlyShowsTheChoice)
{
    auto *choose =
        qobject_cast<QAbstractButton *>(testhooks::ControlWidget(mainPanel, MAIN_CHOOSE_FIRMWARE));
    ASSERT_NE(choose, nullptr);
    SetCtrlVal(mainPanel, MAIN_CHOSEN_FIRMWARE, "");
    choose->click(); // cancelled
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].kind, testhooks::PopupKind::FileSelect);
    EXPECT_EQ(popups[0].title, "Open File");
    EXPECT_EQ(Text(mainPanel, MAIN_CHOSEN_FIRMWARE), "");

    fileAnswers = {"/somewhere/other.bin"};
    choose->click();
    EXPECT_EQ(Text(mainPanel, MAIN_CHOSEN_FIRMWARE), "/somewhere/other.bin");
    EXPECT_STREQ(firmwarePath, "/somewhere/other.bin");

    Script script;
    script.progress = {100};
    script.results = {HIDDFU_RUNNING, 0};
    hiddfu_double::SetScript(script);
    RunJob();
    EXPECT_EQ(Calls("hidDfuUpgradeBin"),
              std::vector<std::string>{"hidDfuUpgradeBin(\"./firmware/V1.7.1_20250721.bin\")"});
    EXPECT_EQ(Text(mainPanel, MAIN_CHOSEN_FIRMWARE), "/somewhere/other.bin");
    EXPECT_TRUE(Passed());
}

TEST_F(UpgradeTest, MissingImageIsReportedByTheLibrary)
{
    // The job does not look for the image itself: the library's start refuses
    // it, the text names the file, and the upgrade is stopped. The job runs
    // in an empty working folder (other test processes share the real one).
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(tempDir);
    const auto lines = RunJob();
    std::filesystem::current_path(here);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].rfind("Failed to upgrade（", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("V1.7.1_20250721.bin"), std::string::npos) << lines[1];
    EXPECT_EQ(Calls("hidDfuStop"), std::vector<std::string>{"hidDfuStop(100)"});
    EXPECT_TRUE(Failed());
}

TEST_F(UpgradeTest, FocusStaysOffTheInputsDuringAJobAndReturnsToTheButton)
{
    Script script;
    script.progress = {100};
    script.results = {HIDDFU_RUNNING, 0, HIDDFU_RUNNING, 0}; // two jobs
    hiddfu_double::SetScript(script);
    SetCtrlVal(mainPanel, MAIN_TRANS_TYPE, 3);
    auto *upgrade =
        qobject_cast<QAbstractButton *>(testhooks::ControlWidget(mainPanel, MAIN_UPGRADE));
    ASSERT_NE(upgrade, nullptr);
    ASSERT_TRUE(ShowMainWindow());
    upgrade->setFocus(Qt::TabFocusReason);

    for (int job = 1; job <= 2; ++job) {
        SCOPED_TRACE(job);
        ASSERT_EQ(QApplication::focusWidget(), upgrade);
        std::string focusedDuringJob;
        ASSERT_TRUE(PressSpaceWithStrayKeys(&focusedDuringJob));
        EXPECT_TRUE(Passed());
        EXPECT_EQ(Calls("hidDfuConnect").size(), static_cast<std::size_t>(job))
            << "Space started the job";
        EXPECT_NE(focusedDuringJob, "");
        EXPECT_NE(focusedDuringJob, "QSpinBox");
        EXPECT_NE(focusedDuringJob, "QLineEdit");
        EXPECT_EQ(Int(mainPanel, MAIN_TRANS_TYPE), 3) << "a stray key changed the transport type";
        EXPECT_EQ(QApplication::focusWidget(), upgrade)
            << "the focus is back on the upgrade button";
    }
}

// "Retry upgrade" is hidden as its job starts and shown again only when the
// job fails. The focus stays off the inputs meanwhile; after the job it is
// on the button the operator's next Space should press: the retry button
// again after a failure, the upgrade button beside it after a pass.
struct RetryFocusCase {
    const char *name;
    int32_t finalResult; // hidDfuGetResult once the progress is at 100
    bool passes;
    int focusedAfter; // the control that has the focus after the job
};

void PrintTo(const RetryFocusCase &c, std::ostream *os) { *os << c.name; }

class UpgradeRetryFocusTest : public UpgradeTest,
                              public ::testing::WithParamInterface<RetryFocusCase> {};

TEST_P(UpgradeRetryFocusTest, FocusStaysOffTheInputsAndLandsOnTheButtonShownForTheNextJob)
{
    const RetryFocusCase &c = GetParam();
    Script script;
    script.progress = {100};
    script.results = {HIDDFU_RUNNING, c.finalResult, HIDDFU_RUNNING, c.finalResult}; // two jobs
    hiddfu_double::SetScript(script);
    SetCtrlVal(mainPanel, MAIN_TRANS_TYPE, 3);
    SetStatusDisplay(JOB_FAILED); // the last upgrade failed: the retry button is shown
    QWidget *retry = testhooks::ControlWidget(mainPanel, MAIN_RETRY_UPGRADE);
    QWidget *after = testhooks::ControlWidget(mainPanel, c.focusedAfter);
    ASSERT_TRUE(ShowMainWindow());
    ASSERT_TRUE(retry->isVisible());
    retry->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), retry);

    std::string focusedDuringJob;
    ASSERT_TRUE(PressSpaceWithStrayKeys(&focusedDuringJob));
    EXPECT_EQ(Calls("hidDfuConnect").size(), 1u) << "Space started the retry";
    EXPECT_EQ(Passed(), c.passes);
    EXPECT_EQ(Failed(), !c.passes);
    EXPECT_EQ(retry->isVisible(), !c.passes);
    EXPECT_EQ(focusedDuringJob, "QMainWindow") << "the panel holds the focus during the job";
    EXPECT_EQ(Int(mainPanel, MAIN_TRANS_TYPE), 3) << "a stray key changed the transport type";
    ASSERT_EQ(FocusName(), after->objectName().toStdString());

    ASSERT_TRUE(PressSpaceWithStrayKeys(&focusedDuringJob));
    EXPECT_EQ(Calls("hidDfuConnect").size(), 2u) << "the next Space started the next upgrade";
    EXPECT_EQ(FocusName(), after->objectName().toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpgradeRetryFocusTest,
    ::testing::Values(RetryFocusCase{"RetryFails", HIDDFU_E_TRANSFER, false, MAIN_RETRY_UPGRADE},
                      RetryFocusCase{"RetryPasses", 0, true, MAIN_UPGRADE}),
    [](const ::testing::TestParamInfo<RetryFocusCase> &info) { return info.param.name; });

// The program's own start-up, the upgrade button clicked on the real window,
// the emulated dongle configured through the environment, and real time.
TEST(UpgradeEndToEnd, ProgramUpgradesTheEmulatedDongleAndPasses)
{
    namespace fs = std::filesystem;
    testhooks::ResetLoopState();
    std::vector<testhooks::Popup> popups;
    testhooks::SetPopupHandler([&](const testhooks::Popup &p, std::string *) {
        popups.push_back(p);
        return 1; // yes to the exit question
    });
    hiddfu_double::Reset();
    setenv("VANTREL_DONGLE", "upgrade_ms=600,version=1.7.1", 1);
    testhooks::ReloadDongleSettings();

    bool passed = false;
    std::string log;
    std::string version;
    QTimer::singleShot(0, [&] {
        auto *upgrade =
            qobject_cast<QAbstractButton *>(testhooks::ControlWidget(mainPanel, MAIN_UPGRADE));
        ASSERT_NE(upgrade, nullptr);
        upgrade->click();
        auto *poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            int shown = 0;
            GetCtrlAttribute(mainPanel, MAIN_PASS_TILE, ATTR_VISIBLE, &shown);
            int failed = 0;
            GetCtrlAttribute(mainPanel, MAIN_FAIL_TILE, ATTR_VISIBLE, &failed);
            if (JobUnderWay() || (!shown && !failed))
                return;
            poll->deleteLater();
            passed = shown == 1;
            char text[4096] = {0};
            GetCtrlVal(mainPanel, MAIN_LOG_BOX, text);
            log = text;
            char v[64] = {0};
            GetCtrlVal(mainPanel, MAIN_DEVICE_FIRMWARE, v);
            version = v;
            auto *quit =
                qobject_cast<QAbstractButton *>(testhooks::ControlWidget(mainPanel, MAIN_QUIT));
            quit->click();
        });
        poll->start(50);
    });
    char arg0[] = "vantrel";
    char *argv[] = {arg0, nullptr};
    EXPECT_EQ(VantrelMain(LANG_ENGLISH, 1, argv), 0);
    unsetenv("VANTREL_DONGLE");
    hiddfu_double::Reset();
    testhooks::SetPopupHandler(nullptr);
    testhooks::ResetLoopState();
    for (int *panel : {&mainAuxPanel, &configPanel, &loginPanel})
        DiscardPanel(*panel);

    EXPECT_TRUE(passed) << log;
    EXPECT_EQ(version, "V1.7.1\r");
    EXPECT_NE(log.find(" Upgrade completed 100%\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Device version(After Upgrade):V1.7.1\r\n"), std::string::npos) << log;
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, "Exit?");
}

} // namespace
