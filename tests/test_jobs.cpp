// The status display, the two logs and the job launcher and frame that every
// job shares, on the real main panel.
#include "support/panel_fixture.h"

#include "app/jobs.h"
#include "app/upgrade.h"
#include "app/vantrel.h"
#include "platform/engine.h"
#include "platform/hiddfu.h"
#include "platform/hiddfu_emulator.h"
#include "platform/ui.h"
#include "support/hiddfu_double.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

const int kStatusControls[12] = {MAIN_PASS_TILE,    MAIN_IDLE_TILE,    MAIN_FAIL_TILE,
                                 MAIN_RUNNING_TILE, MAIN_STATUS,       MAIN_RETRY_UPGRADE,
                                 MAIN_IDLE_HINT,    MAIN_RUNNING_HINT, MAIN_PROGRESS_TEXT,
                                 MAIN_PROGRESS,     MAIN_JOB_CAPTION,  MAIN_DETAILS_HINT};

class JobsTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        hiddfu_double::Reset();
    }
    void TearDown() override
    {
        PanelTest::TearDown();
        hiddfu_double::Reset();
    }
    std::string Shown()
    {
        std::string s;
        for (int control : kStatusControls)
            s += Visible(mainPanel, control) ? '1' : '0';
        return s;
    }
    void PressUpgrade() { Reset(mainPanel, MAIN_UPGRADE, EVENT_COMMIT, nullptr, 0, 0); }
};

TEST_F(JobsTest, StatusDisplayShowsTheTwelveIndicatorsOfEachState)
{
    struct Case {
        int state;
        const char *shown;
    };
    const Case cases[] = {
        {0, "010000100000"},
        {1, "000100011111"},
        {2, "100000000011"},
        {3, "001001000011"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        SetStatusDisplay(c.state);
        EXPECT_EQ(Shown(), c.shown);
    }
    // An unknown state leaves every indicator as it was.
    for (int state : {-1, 4, 5}) {
        SetStatusDisplay(JOB_FAILED);
        SetStatusDisplay(state);
        EXPECT_EQ(Shown(), "001001000011") << state;
    }
}

TEST_F(JobsTest, LogLinesCarryDateAndTimeErrorLinesTheTime)
{
    clock.Set(2025, 8, 14, 9, 5, 3);
    LogMessage("Start");
    LogMessage("Failed（x）\r");
    LogError("Cfg.ini——ini对象创建失败!");
    EXPECT_EQ(Text(mainPanel, MAIN_LOG_BOX),
              "2025-08-14 09:05:03 Start\n2025-08-14 09:05:03 Failed（x）\r\n");
    EXPECT_EQ(Text(mainPanel, MAIN_ERROR_BOX), "09:05:03  ---Cfg.ini——ini对象创建失败!\n");
}

TEST_F(JobsTest, OverlongLogTextIsCutAndTheLineStillEnds)
{
    // 4977 ASCII bytes and one double-byte character: the limit of 4978 falls
    // inside it, so the character goes and the line keeps its line feed.
    std::string text(4977, 'a');
    text += "中";
    LogMessage(text.c_str());
    const std::string box = Text(mainPanel, MAIN_LOG_BOX);
    EXPECT_EQ(box.size(), 19u + 1u + 4977u + 1u);
    EXPECT_EQ(box.back(), '\n');
    LogError(std::string(6000, 'e').c_str());
    const std::string errors = Text(mainPanel, MAIN_ERROR_BOX);
    EXPECT_EQ(errors.size(), 4999u);
    EXPECT_EQ(errors.back(), '\n');
}

TEST_F(JobsTest, DimmingCoversTheSevenActionControls)
{
    DimActionButtons();
    EXPECT_EQ(DimmedActions(), "1111111");
    UndimActionButtons();
    EXPECT_EQ(DimmedActions(), "0000000");
}

TEST_F(JobsTest, DimmingOrHidingTakesTheFocusOffTheInputsAndReturnsItUnlessTheOperatorMovedIt)
{
    QWidget *window = testhooks::PanelWidget(mainPanel);
    DisplayPanel(mainPanel);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    struct Case {
        int focused;     // the action control the operator was on
        bool hidden;     // that control is hidden, not the actions dimmed
        bool tabbedAway; // the operator pressed Tab while it was dimmed or hidden
    };
    for (const Case &c : {Case{MAIN_READ_ALL, false, false}, Case{MAIN_WRITE_TRIM, false, false},
                          Case{MAIN_UPGRADE, false, true}, Case{MAIN_READ_ALL, true, false},
                          Case{MAIN_UPGRADE, true, true}}) {
        SCOPED_TRACE(std::to_string(c.focused) + (c.hidden ? " hidden" : " dimmed") +
                     (c.tabbedAway ? " tabbed away" : ""));
        QWidget *button = testhooks::ControlWidget(mainPanel, c.focused);
        button->setFocus(Qt::TabFocusReason);
        if (c.hidden)
            SetCtrlAttribute(mainPanel, c.focused, ATTR_VISIBLE, 0);
        else
            DimActionButtons();
        EXPECT_EQ(QApplication::focusWidget(), window) << "the panel holds the focus meanwhile";
        QWidget *chosen = nullptr;
        if (c.tabbedAway) {
            QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Tab);
            chosen = QApplication::focusWidget();
            ASSERT_NE(chosen, window);
        }
        if (c.hidden)
            SetCtrlAttribute(mainPanel, c.focused, ATTR_VISIBLE, 1);
        else
            UndimActionButtons();
        EXPECT_EQ(QApplication::focusWidget(), c.tabbedAway ? chosen : button);
    }
}

TEST_F(JobsTest, FailedSchedulingChangesNothing)
{
    SetStatusDisplay(JOB_PASSED);
    SetCtrlVal(mainPanel, MAIN_LOG_BOX, "earlier line\n");
    SetCtrlVal(mainPanel, MAIN_ERROR_BOX, "earlier error\n");
    testhooks::FailNextSchedules(1, CMT_E_TOO_MANY_FUNCTIONS);
    PressUpgrade();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].kind, testhooks::PopupKind::Message);
    EXPECT_EQ(popups[0].title, "Error Starting Thread Function");
    char expected[256];
    CmtGetErrorMessage(CMT_E_TOO_MANY_FUNCTIONS, expected);
    EXPECT_EQ(popups[0].text, expected);
    EXPECT_FALSE(popups[0].text.empty());
    EXPECT_EQ(Shown(), "100000000011");
    EXPECT_EQ(DimmedActions(), "0000000");
    EXPECT_EQ(Text(mainPanel, MAIN_LOG_BOX), "earlier line\n");
    EXPECT_EQ(Text(mainPanel, MAIN_ERROR_BOX), "earlier error\n");
    EXPECT_EQ(testhooks::HeldThreadFunctionIds(), 0);
    EXPECT_TRUE(hiddfu_double::CallLog().empty());
    EXPECT_FALSE(JobUnderWay()) << "a failed scheduling must not block the next job";
}

TEST_F(JobsTest, FailingJobStillEndsItsFrame)
{
    hiddfu_emulator::Options unplugged;
    unplugged.plugged = false;
    testhooks::SetDongleOptions(unplugged);
    SetCtrlVal(mainPanel, MAIN_LOG_BOX, "old line\n");
    PressUpgrade();
    ASSERT_TRUE(WaitForJobs());
    EXPECT_EQ(Shown(), "001001000011");
    EXPECT_EQ(DimmedActions(), "0000000");
    EXPECT_EQ(testhooks::HeldThreadFunctionIds(), 0);
    const std::string log = Text(mainPanel, MAIN_LOG_BOX);
    EXPECT_EQ(log.find("old line"), std::string::npos) << "the job clears the log box";
    EXPECT_NE(log.find(" Failed to connect device（"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 4), "End\n");
    EXPECT_TRUE(Visible(mainPanel, MAIN_RETRY_UPGRADE));

    // The next job's start hides the failure again; the idle indicators stay
    // hidden for good.
    std::atomic<bool> sawRunning{false};
    clock.onDelay = [&](double) {
        sawRunning = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    hiddfu_emulator::Options quick;
    quick.upgradeMs = 50;
    testhooks::SetDongleOptions(quick);
    PressUpgrade();
    ASSERT_TRUE(WaitForJobs());
    EXPECT_TRUE(sawRunning);
    EXPECT_EQ(Shown(), "100000000011");
}

// A worker that polls a dongle which never finishes, held at its first
// delay until the test lets it go.
class HeldJobTest : public JobsTest {
protected:
    void SetUp() override
    {
        JobsTest::SetUp();
        hiddfu_double::Script script;
        script.progress = {10};
        script.results = {HIDDFU_RUNNING, 0};
        hiddfu_double::SetScript(script);
        clock.onDelay = [this](double) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++delays_;
            cv_.notify_all();
            cv_.wait(lock, [this] { return released_; });
        };
    }
    void TearDown() override
    {
        Release();
        JobsTest::TearDown();
    }
    bool WaitUntilHeld()
    {
        return testhooks::ProcessEventsUntil([this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return delays_ > 0;
        });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }
    int Connects()
    {
        int n = 0;
        for (const auto &call : hiddfu_double::CallLog())
            n += call.name == "hidDfuConnect";
        return n;
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    int delays_ = 0;
    bool released_ = false;
};

TEST_F(HeldJobTest, SecondCommitBeforeTheWorkerDimsStartsNothing)
{
    // Two commits in a row, before the first worker had any chance to dim.
    PressUpgrade();
    PressUpgrade();
    EXPECT_EQ(testhooks::HeldThreadFunctionIds(), 1);
    ASSERT_TRUE(WaitUntilHeld());
    EXPECT_EQ(DimmedActions(), "1111111");
    // A commit that reaches the launcher while the job runs starts nothing
    // either, whichever of the action controls it comes from.
    Reset(mainPanel, MAIN_RETRY_UPGRADE, EVENT_COMMIT, nullptr, 0, 0);
    auto *button =
        qobject_cast<QAbstractButton *>(testhooks::ControlWidget(mainPanel, MAIN_UPGRADE));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(testhooks::HeldThreadFunctionIds(), 1);
    Release();
    ASSERT_TRUE(WaitForJobs());
    EXPECT_EQ(Connects(), 1);
    EXPECT_EQ(testhooks::HeldThreadFunctionIds(), 0);
    EXPECT_EQ(DimmedActions(), "0000000");
}

TEST_F(HeldJobTest, ControlCallsFromAWorkerAfterTheLoopEndedReturnAtOnce)
{
    PressUpgrade();
    ASSERT_TRUE(WaitUntilHeld());
    // The event loop ends (the operator quit) while the worker waits; the
    // worker's remaining control calls must come back without a UI thread.
    testhooks::EndLoopForTest();
    Release();
    EXPECT_TRUE(testhooks::ProcessEventsUntil(
        [] { return testhooks::HeldThreadFunctionIds() == 0; }, 20000))
        << "the worker hung on a control call after the loop ended";
    testhooks::ResetLoopState();
}

} // namespace
