// The six test-station actions on the real main panel: the launchers, the
// five write jobs and the read-all job, over a recording test engine (and
// over the layer's own entries where that is the point).
#include "support/panel_fixture.h"

#include "app/config.h"
#include "app/jobs.h"
#include "app/language.h"
#include "app/vantrel.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "provisioning/actions.h"
#include "provisioning/read_all.h"
#include "provisioning/test_engine.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- recording engine

// Records every call with its arguments; answers and read-back texts are
// set by the test. A read copies its text into the caller's buffer without
// a terminator of its own when the text fills the buffer.
struct FakeEngine {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> calls;
    int transTypeAtFirstCall = -12345;
    int openResult = 1;
    int readVersionResult = 1;
    int readAllResult = 1;
    int writeResult = 1;
    std::string version, address, name, loadCap, trim, deviceData;
    // While set, the first call waits until Release().
    bool hold = false;
    bool held = false;

    void Record(const std::string &call)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (calls.empty())
            transTypeAtFirstCall = transType.load();
        calls.push_back(call);
        if (hold && !held) {
            held = true;
            cv.notify_all();
            cv.wait(lock, [this] { return !hold; });
        }
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        hold = false;
        cv.notify_all();
    }
    bool Held()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return held;
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

FakeEngine *g_fake = nullptr;

void Fill(char *buffer, std::size_t size, const std::string &text)
{
    std::memcpy(buffer, text.data(), std::min(size, text.size()));
}

int FakeOpen()
{
    g_fake->Record("open");
    return g_fake->openResult;
}
void FakeClose() { g_fake->Record("close"); }
int FakeReadVersion(char *version)
{
    g_fake->Record("readVersion");
    Fill(version, TE_VERSION_SIZE, g_fake->version);
    return g_fake->readVersionResult;
}
int FakeReadAll(char *address, char *name, char *loadCap, char *trim, char *deviceData)
{
    g_fake->Record("readAll");
    Fill(address, TE_TEXT_SIZE, g_fake->address);
    Fill(name, TE_TEXT_SIZE, g_fake->name);
    Fill(loadCap, TE_TEXT_SIZE, g_fake->loadCap);
    Fill(trim, TE_TEXT_SIZE, g_fake->trim);
    Fill(deviceData, TE_DEVICE_DATA_SIZE, g_fake->deviceData);
    return g_fake->readAllResult;
}
int FakeWriteBtAdd(const char *lap, const char *uap, const char *nap)
{
    g_fake->Record(std::string("writeBtAdd(") + lap + "|" + uap + "|" + nap + ")");
    return g_fake->writeResult;
}
int FakeWriteBtName(const char *name)
{
    g_fake->Record(std::string("writeBtName(") + name + ")");
    return g_fake->writeResult;
}
int FakeWriteXtalLoadCap(int loadCap)
{
    g_fake->Record("writeXtalLoadCap(" + std::to_string(loadCap) + ")");
    return g_fake->writeResult;
}
int FakeWriteXtalTrim(int trim)
{
    g_fake->Record("writeXtalTrim(" + std::to_string(trim) + ")");
    return g_fake->writeResult;
}
int FakeWriteAll(const char *lap, const char *uap, const char *nap, const char *name, int loadCap,
                 int trim, const char *deviceData)
{
    g_fake->Record(std::string("writeAll(") + lap + "|" + uap + "|" + nap + "|" + name + "|" +
                   std::to_string(loadCap) + "|" + std::to_string(trim) + "|" + deviceData + ")");
    return g_fake->writeResult;
}

const TestEngineEntries kFakeEntries = {
    FakeOpen,       FakeClose,       FakeReadVersion,      FakeReadAll,
    FakeWriteBtAdd, FakeWriteBtName, FakeWriteXtalLoadCap, FakeWriteXtalTrim,
    FakeWriteAll,
};

// ---------------------------------------------------------------- fixture

using Lines_t = std::vector<std::string>;

struct Action {
    const char *name;
    CtrlCallbackPtr callback;
    int control; // the button on the main panel
};

const Action kReadAll = {"ReadAll", ReadAll, MAIN_READ_ALL};
const Action kWriteBtAdd = {"WriteBtAdd", WriteBtAdd, MAIN_WRITE_ADDRESS};
const Action kWriteBtName = {"WriteBtName", WriteBtName, MAIN_WRITE_NAME};
const Action kWriteXtalLoadCap = {"WriteXtalLoadCap", WriteXtalLoadCap, MAIN_WRITE_LOAD_CAP};
const Action kWriteXtalTrim = {"WriteXtalTrim", WriteXtalTrim, MAIN_WRITE_TRIM};
const Action kWriteAll = {"WriteAll", WriteAll, MAIN_WRITE_ALL};
const Action kActions[] = {kReadAll,          kWriteBtAdd,    kWriteBtName,
                           kWriteXtalLoadCap, kWriteXtalTrim, kWriteAll};

class ProvisioningTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        g_fake = &fake;
        testhooks::SetTestEngineEntries(&kFakeEntries);
        SetStatusDisplay(JOB_IDLE);
    }
    void TearDown() override
    {
        fake.Release();
        PanelTest::TearDown();
        testhooks::SetTestEngineEntries(nullptr);
        g_fake = nullptr;
    }
    // Commits the action and waits for its job; the log box's lines come
    // back without their time stamps.
    Lines_t Run(const Action &action)
    {
        EXPECT_EQ(action.callback(mainPanel, action.control, EVENT_COMMIT, nullptr, 0, 0), 0);
        EXPECT_TRUE(WaitForJobs());
        return Log();
    }
    Lines_t Log() { return BoxLines(Text(mainPanel, MAIN_LOG_BOX), kLogStamp); }
    Lines_t Errors() { return BoxLines(Text(mainPanel, MAIN_ERROR_BOX), kErrorStamp); }
    bool Passed()
    {
        return Visible(mainPanel, MAIN_PASS_TILE) && !Visible(mainPanel, MAIN_FAIL_TILE);
    }
    bool Failed()
    {
        return Visible(mainPanel, MAIN_FAIL_TILE) && !Visible(mainPanel, MAIN_PASS_TILE);
    }
    // The address, name, capacitance, trim and further-data fields.
    void FillFields(const char *nap, const char *uap, const char *lap, const char *name,
                    int loadCap, int trim, const char *data)
    {
        SetCtrlVal(mainPanel, MAIN_NAP, nap);
        SetCtrlVal(mainPanel, MAIN_UAP, uap);
        SetCtrlVal(mainPanel, MAIN_LAP, lap);
        SetCtrlVal(mainPanel, MAIN_DEVICE_NAME, name);
        SetCtrlVal(mainPanel, MAIN_XTAL_LOAD_CAP, loadCap);
        SetCtrlVal(mainPanel, MAIN_XTAL_TRIM, trim);
        ResetTextBox(mainPanel, MAIN_DEVICE_DATA, data);
    }
    // Every job ends its frame: controls undimmed, its ID released.
    void ExpectFrameEnded()
    {
        EXPECT_EQ(DimmedActions(), "0000000");
        EXPECT_EQ(testhooks::HeldThreadFunctionIds(), 0);
        EXPECT_FALSE(JobUnderWay());
    }

    FakeEngine fake;
};

const Lines_t kOpenedLog = {"Open TestEngine......", "Open TestEngine Success", "Close TestEngine",
                            "End"};
const Lines_t kFailedOpenLog = {"Open TestEngine......", "Close TestEngine", "End"};

// ---------------------------------------------------------------- launchers

TEST_F(ProvisioningTest, OnlyACommitSchedulesAJob)
{
    for (const Action &a : kActions) {
        for (int event : {0, int{EVENT_VAL_CHANGED}, 3, 7, -1}) {
            EXPECT_EQ(a.callback(mainPanel, a.control, event, nullptr, 0, 0), 0) << a.name;
            EXPECT_FALSE(JobUnderWay()) << a.name << " event " << event;
        }
    }
    EXPECT_EQ(testhooks::HeldThreadFunctionIds(), 0);
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_TRUE(Visible(mainPanel, MAIN_IDLE_TILE));
}

TEST_F(ProvisioningTest, EachButtonOnThePanelRunsItsOwnJob)
{
    FillFields("0011", "22", "334455", "Dev", 3, 4, "");
    const struct {
        int control;
        const char *firstCall; // of the write or read entry
    } buttons[] = {
        {MAIN_READ_ALL, "readVersion"},
        {MAIN_WRITE_ADDRESS, "writeBtAdd(334455|22|0011)"},
        {MAIN_WRITE_NAME, "writeBtName(Dev)"},
        {MAIN_WRITE_LOAD_CAP, "writeXtalLoadCap(3)"},
        {MAIN_WRITE_TRIM, "writeXtalTrim(4)"},
        {MAIN_WRITE_ALL, "writeAll(334455|22|0011|Dev|3|4|)"},
    };
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.control);
        fake.calls.clear();
        auto *button =
            qobject_cast<QAbstractButton *>(testhooks::ControlWidget(mainPanel, b.control));
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_TRUE(WaitForJobs());
        const auto calls = fake.Calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), b.firstCall), calls.end());
        // The read-all job has filled the fields from the (empty) device data.
        FillFields("0011", "22", "334455", "Dev", 3, 4, "");
    }
}

TEST_F(ProvisioningTest, FailedSchedulingShowsThePoolsTextAndChangesNothing)
{
    char expected[256];
    CmtGetErrorMessage(CMT_E_TOO_MANY_FUNCTIONS, expected);
    SetCtrlVal(mainPanel, MAIN_LOG_BOX, "earlier line\n");
    for (const Action &a : kActions) {
        SCOPED_TRACE(a.name);
        popups.clear();
        testhooks::FailNextSchedules(1, CMT_E_TOO_MANY_FUNCTIONS);
        EXPECT_EQ(a.callback(mainPanel, a.control, EVENT_COMMIT, nullptr, 0, 0), 0);
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].title, "Error Starting Thread Function");
        EXPECT_EQ(popups[0].text, expected);
        EXPECT_FALSE(JobUnderWay());
        EXPECT_EQ(DimmedActions(), "0000000");
        EXPECT_TRUE(Visible(mainPanel, MAIN_IDLE_TILE)) << "the status display is unchanged";
        EXPECT_EQ(Text(mainPanel, MAIN_LOG_BOX), "earlier line\n");
    }
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_EQ(testhooks::HeldThreadFunctionIds(), 0);
}

TEST_F(ProvisioningTest, ASecondCommitWhileAJobRunsStartsNothing)
{
    for (const Action &first : {kWriteBtAdd, kWriteBtName, kReadAll}) {
        SCOPED_TRACE(first.name);
        fake.calls.clear();
        fake.held = false;
        fake.hold = true;
        first.callback(mainPanel, first.control, EVENT_COMMIT, nullptr, 0, 0);
        // The same action again and another one, before and after the worker dims.
        first.callback(mainPanel, first.control, EVENT_COMMIT, nullptr, 0, 0);
        ASSERT_TRUE(testhooks::ProcessEventsUntil([this] { return fake.Held(); }));
        EXPECT_EQ(DimmedActions(), "1111111");
        for (const Action &a : kActions)
            a.callback(mainPanel, a.control, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(testhooks::HeldThreadFunctionIds(), 1);
        fake.Release();
        ASSERT_TRUE(WaitForJobs());
        ExpectFrameEnded();
        const auto calls = fake.Calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "close"), 1) << "one job ran";
    }
}

// ---------------------------------------------------------------- write jobs

struct WriteCase {
    Action action;
    std::vector<std::string> calls; // with the fields below
    bool opensEngine;
};

const WriteCase kWriteCases[] = {
    {kWriteBtAdd, {"open", "writeBtAdd(ABCDEF|12|00FF)", "close"}, true},
    {kWriteXtalLoadCap, {"open", "writeXtalLoadCap(-7)", "close"}, true},
    {kWriteXtalTrim, {"open", "writeXtalTrim(42)", "close"}, true},
    {kWriteAll,
     {"open", "writeAll(ABCDEF|12|00FF|Dongle 中|-7|42|line one\nline two)", "close"},
     true},
    {kWriteBtName, {"writeBtName(Dongle 中)", "close"}, false},
};

void PrintTo(const WriteCase &c, std::ostream *os) { *os << c.action.name; }

class WriteJobTest : public ProvisioningTest, public ::testing::WithParamInterface<WriteCase> {
protected:
    void SetUp() override
    {
        ProvisioningTest::SetUp();
        FillFields("00FF", "12", "ABCDEF", "Dongle 中", -7, 42, "line one\nline two");
        SetCtrlVal(mainPanel, MAIN_TRANS_TYPE, 3);
        transType.store(9);
        // Lines of an earlier job.
        SetCtrlVal(mainPanel, MAIN_LOG_BOX, "old log\n");
        SetCtrlVal(mainPanel, MAIN_ERROR_BOX, "old error\n");
    }
};

TEST_P(WriteJobTest, PassingWriteCallsTheEngineInOrderAndLogsTheFrame)
{
    const WriteCase &c = GetParam();
    const Lines_t log = Run(c.action);
    EXPECT_EQ(fake.Calls(), c.calls);
    EXPECT_TRUE(Passed());
    EXPECT_EQ(log, c.opensEngine ? kOpenedLog : Lines_t{"End"});
    EXPECT_EQ(Text(mainPanel, MAIN_ERROR_BOX), "");
    if (c.opensEngine) {
        EXPECT_EQ(transType.load(), 3);
        EXPECT_EQ(fake.transTypeAtFirstCall, 3) << "stored before the first engine call";
    } else {
        EXPECT_EQ(transType.load(), 9) << "the name job leaves transType alone";
    }
    ExpectFrameEnded();
}

TEST_P(WriteJobTest, WriteResultDecidesTheVerdict)
{
    const WriteCase &c = GetParam();
    const struct {
        int result;
        bool passes; // for the jobs that open the engine / for the name job
        bool namePasses;
    } results[] = {{1, true, true}, {2, false, true}, {-1, false, true}, {0, false, false}};
    for (const auto &r : results) {
        SCOPED_TRACE(r.result);
        fake.calls.clear();
        fake.writeResult = r.result;
        const Lines_t log = Run(c.action);
        const bool passes = c.opensEngine ? r.passes : r.namePasses;
        EXPECT_EQ(Passed(), passes);
        EXPECT_EQ(Failed(), !passes);
        EXPECT_EQ(fake.Calls(), c.calls) << "the log and calls are those of a passing job";
        EXPECT_EQ(log, c.opensEngine ? kOpenedLog : Lines_t{"End"});
        EXPECT_EQ(Text(mainPanel, MAIN_ERROR_BOX), "") << "no message beside the verdict";
        ExpectFrameEnded();
    }
}

// The jobs that open the engine (all but the name job).
class OpeningWriteJobTest : public WriteJobTest {};

TEST_P(OpeningWriteJobTest, FailedOpenSkipsTheWriteButStillCloses)
{
    const WriteCase &c = GetParam();
    fake.openResult = 0;
    const Lines_t log = Run(c.action);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"open", "close"}));
    EXPECT_EQ(log, kFailedOpenLog);
    EXPECT_EQ(Text(mainPanel, MAIN_ERROR_BOX), "");
    EXPECT_TRUE(Failed());
    ExpectFrameEnded();
    // Any nonzero open result counts as opened.
    fake.calls.clear();
    fake.openResult = -3;
    EXPECT_EQ(Run(c.action), kOpenedLog);
    EXPECT_TRUE(Passed());
}

std::string JobName(const ::testing::TestParamInfo<WriteCase> &info)
{
    return info.param.action.name;
}
INSTANTIATE_TEST_SUITE_P(Jobs, WriteJobTest, ::testing::ValuesIn(kWriteCases), JobName);
INSTANTIATE_TEST_SUITE_P(Jobs, OpeningWriteJobTest,
                         ::testing::ValuesIn(std::begin(kWriteCases), std::end(kWriteCases) - 1),
                         JobName);

TEST_F(ProvisioningTest, NameJobEndWordFollowsTheLanguage)
{
    const struct {
        int language;
        const char *endWord;
    } cases[] = {{LANG_CHINESE, "结束"}, {LANG_ENGLISH, "End"}, {LANG_SPANISH, "结束"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        LoadPanels(c.language);
        fake.calls.clear();
        SetCtrlVal(mainPanel, MAIN_DEVICE_NAME, "N");
        EXPECT_EQ(Run(kWriteBtName), Lines_t{c.endWord});
        EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"writeBtName(N)", "close"}));
        EXPECT_TRUE(Passed());
    }
}

TEST_F(ProvisioningTest, WriteAllRefusesWhileAnAddressPartOrTheNameIsEmpty)
{
    const struct {
        const char *nap, *uap, *lap, *name;
        bool refused;
    } cases[] = {
        {"0011", "22", "334455", "", true},
        {"", "22", "334455", "Dev", true},
        {"0011", "", "334455", "Dev", true},
        {"0011", "22", "", "Dev", true},
        {"", "", "", "", true},
        {" ", " ", " ", " ", false}, // blanks are not empty
        {"x", "y", "z", "n", false}, // nothing else is checked
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.nap) + "|" + c.uap + "|" + c.lap + "|" + c.name);
        fake.calls.clear();
        FillFields(c.nap, c.uap, c.lap, c.name, 1, 2, "d");
        const Lines_t log = Run(kWriteAll);
        if (c.refused) {
            EXPECT_EQ(log, (Lines_t{"Close TestEngine", "End"}));
            EXPECT_EQ(Errors(), Lines_t{"蓝牙地址或者设备名为空，不允许写入，请先读取！"});
            EXPECT_EQ(Text(mainPanel, MAIN_ERROR_BOX).substr(0, 13), "09:05:03  ---");
            EXPECT_EQ(fake.Calls(), std::vector<std::string>{"close"});
            EXPECT_TRUE(Failed());
        } else {
            EXPECT_EQ(log, kOpenedLog);
            EXPECT_EQ(Text(mainPanel, MAIN_ERROR_BOX), "");
            EXPECT_TRUE(Passed());
        }
        ExpectFrameEnded();
    }
}

TEST_F(ProvisioningTest, WritesSendTheFieldsAsTheyAre)
{
    // Zero values and an empty further-data text go to the engine unchanged;
    // the address job sends three empty texts without refusing.
    FillFields("0011", "22", "334455", "Dev", 0, 0, "");
    Run(kWriteAll);
    EXPECT_EQ(fake.Calls()[1], "writeAll(334455|22|0011|Dev|0|0|)");
    EXPECT_TRUE(Passed());
    fake.calls.clear();
    FillFields("", "", "", "", 0, 0, "");
    Run(kWriteBtAdd);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"open", "writeBtAdd(||)", "close"}));
    EXPECT_TRUE(Passed());
}

TEST_F(ProvisioningTest, LongTextsAreCutToTheWorkersBuffers)
{
    // The text box holds more than the 511 bytes the write-all job sends; the
    // cut never splits a double-byte character.
    const struct {
        std::string data;
        std::string sent;
    } cases[] = {
        {std::string(600, 'a'), std::string(511, 'a')},
        {std::string(510, 'b') + "中文", std::string(510, 'b')},
        {std::string(511, 'c'), std::string(511, 'c')},
    };
    for (const auto &c : cases) {
        fake.calls.clear();
        FillFields("0011", "22", "334455", "Dev", 1, 2, c.data.c_str());
        Run(kWriteAll);
        ASSERT_EQ(fake.Calls().size(), 3u);
        EXPECT_EQ(fake.Calls()[1], "writeAll(334455|22|0011|Dev|1|2|" + c.sent + ")")
            << c.data.size();
    }
    // A name set beyond the field's limit reaches the engine as 63 bytes.
    fake.calls.clear();
    SetCtrlVal(mainPanel, MAIN_DEVICE_NAME, std::string(100, 'n').c_str());
    Run(kWriteBtName);
    EXPECT_EQ(fake.Calls()[0], "writeBtName(" + std::string(63, 'n') + ")");
}

TEST_F(ProvisioningTest, WriteAllSendsTheDeviceDataAsTheBoxShowsIt)
{
    auto *box =
        qobject_cast<QPlainTextEdit *>(testhooks::ControlWidget(mainPanel, MAIN_DEVICE_DATA));
    auto *writeAll =
        qobject_cast<QAbstractButton *>(testhooks::ControlWidget(mainPanel, kWriteAll.control));
    auto *readAll =
        qobject_cast<QAbstractButton *>(testhooks::ControlWidget(mainPanel, kReadAll.control));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(writeAll, nullptr);
    ASSERT_NE(readAll, nullptr);
    DisplayPanel(mainPanel);
    fake.address = "00 11 22 33 44 55 66";
    fake.name = "Dev";
    fake.loadCap = "0x1";
    fake.trim = "2";
    const std::string sent = "writeAll(332211|44|6655|Dev|1|2|";
    std::string kChinese254;
    for (int i = 0; i < 254; ++i)
        kChinese254 += "中";
    const struct {
        const char *name;
        std::string read;                   // further data of a read-all first ("" none)
        std::function<void()> operatorEdit; // then the operator's edit of the box
        std::string data;                   // what write-all sends
    } cases[] = {
        {"typed into the empty box", "", [&] { QTest::keyClicks(box, "typed by operator"); },
         "typed by operator"},
        {"read, then cleared", "read data",
         [&] {
             QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(box, Qt::Key_Delete);
         },
         ""},
        {"read, nothing edited: bytes without a Unicode form stay", "a\xFF\r\nb\xB0", nullptr,
         "a\xFF\r\nb\xB0"},
        {"read, all deleted and undone", "a\xFF\r\nb\xB0",
         [&] {
             QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(box, Qt::Key_Delete);
             QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
         },
         "a\xFF\r\nb\xB0"},
        {"pasted what the box cannot keep", "",
         [&] {
             QGuiApplication::clipboard()->setText(
                 QString::fromUtf8("\xF0\x9F\x98\x80\xE0\xB8\x81"));
             QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
         },
         ""},
        // 303 characters of 603 bytes: what fits of them, whole characters.
        {"pasted past the limit", "",
         [&] {
             QGuiApplication::clipboard()->setText(QStringLiteral("AAA") +
                                                   QString(300, QChar(0x4E2D)));
             QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
         },
         "AAA" + kChinese254},
        {"read, then typed at the end", "a\xFF\r\nb",
         [&] {
             QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
             QTest::keyClicks(box, "+c");
         },
         "a\xFF\r\nb+c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ResetTextBox(mainPanel, MAIN_DEVICE_DATA, "");
        FillFields("6655", "44", "332211", "Dev", 1, 2, "");
        fake.deviceData = c.read;
        if (!c.read.empty()) {
            readAll->click();
            ASSERT_TRUE(WaitForJobs());
        }
        box->setFocus();
        if (c.operatorEdit)
            c.operatorEdit();
        fake.calls.clear();
        writeAll->click();
        ASSERT_TRUE(WaitForJobs());
        ASSERT_EQ(fake.Calls().size(), 3u);
        EXPECT_EQ(fake.Calls()[1], sent + c.data + ")");
    }
}

TEST_F(ProvisioningTest, WithTheLayersOwnEntriesEveryJobPasses)
{
    testhooks::SetTestEngineEntries(nullptr);
    FillFields("0011", "22", "334455", "Dev", 5, 6, "more");
    for (const Action &a :
         {kWriteBtAdd, kWriteBtName, kWriteXtalLoadCap, kWriteXtalTrim, kWriteAll}) {
        SCOPED_TRACE(a.name);
        SetStatusDisplay(JOB_FAILED);
        Run(a);
        EXPECT_TRUE(Passed());
        ExpectFrameEnded();
    }
    // The read-all job over an engine that writes nothing leaves every
    // device field empty or 0.
    SetCtrlVal(mainPanel, MAIN_DEVICE_VERSION, "old version");
    EXPECT_EQ(Run(kReadAll), kOpenedLog);
    EXPECT_TRUE(Passed());
    for (int control : {MAIN_NAP, MAIN_UAP, MAIN_LAP, MAIN_DEVICE_NAME, MAIN_DEVICE_VERSION,
                        MAIN_DEVICE_DATA, MAIN_ERROR_BOX})
        EXPECT_EQ(Text(mainPanel, control), "") << "control " << control;
    EXPECT_EQ(Int(mainPanel, MAIN_XTAL_LOAD_CAP), 0);
    EXPECT_EQ(Int(mainPanel, MAIN_XTAL_TRIM), 0);
    EXPECT_EQ(Text(mainPanel, MAIN_LOG_BOX).substr(0, 20), "2025-08-14 09:05:03 ");
    // After it, the write-all job refuses until a read has filled the fields.
    Run(kWriteAll);
    EXPECT_TRUE(Failed());
}

// ---------------------------------------------------------------- read-all job

class ReadAllTest : public ProvisioningTest {
protected:
    void SetUp() override
    {
        ProvisioningTest::SetUp();
        // Values of an earlier job, which the read resets first.
        FillFields("AAAA", "BB", "CCCCCC", "Old", 9, 9, "old data");
        SetCtrlVal(mainPanel, MAIN_DEVICE_VERSION, "old version");
        SetCtrlVal(mainPanel, MAIN_TRANS_TYPE, 2);
    }
    struct Shown {
        std::string nap, uap, lap, name;
        int loadCap, trim;
        std::string data;
        bool operator==(const Shown &o) const
        {
            return nap == o.nap && uap == o.uap && lap == o.lap && name == o.name &&
                   loadCap == o.loadCap && trim == o.trim && data == o.data;
        }
    };
    Shown Fields()
    {
        return {Text(mainPanel, MAIN_NAP),          Text(mainPanel, MAIN_UAP),
                Text(mainPanel, MAIN_LAP),          Text(mainPanel, MAIN_DEVICE_NAME),
                Int(mainPanel, MAIN_XTAL_LOAD_CAP), Int(mainPanel, MAIN_XTAL_TRIM),
                Text(mainPanel, MAIN_DEVICE_DATA)};
    }
    const Shown kReset = {"", "", "", "", 0, 0, ""};
};

TEST_F(ReadAllTest, ShowsTheDeviceDataTakenApart)
{
    fake.version = "V2.0";
    fake.address = "00 11 22 33 44 55 66";
    fake.name = "\"Torvu\"";
    fake.loadCap = "0x1F";
    fake.trim = "-5";
    fake.deviceData = "free text, shown unchanged";
    EXPECT_EQ(Run(kReadAll), kOpenedLog);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"open", "readVersion", "readAll", "close"}));
    EXPECT_EQ(fake.transTypeAtFirstCall, 2);
    EXPECT_EQ(transType.load(), 2);
    EXPECT_EQ(Text(mainPanel, MAIN_NAP), "6655");
    EXPECT_EQ(Text(mainPanel, MAIN_UAP), "44");
    EXPECT_EQ(Text(mainPanel, MAIN_LAP), "332211");
    EXPECT_EQ(Text(mainPanel, MAIN_DEVICE_NAME), "Torvu");
    EXPECT_EQ(Int(mainPanel, MAIN_XTAL_LOAD_CAP), 31);
    EXPECT_EQ(Int(mainPanel, MAIN_XTAL_TRIM), -5);
    EXPECT_EQ(Text(mainPanel, MAIN_DEVICE_VERSION), "V2.0");
    EXPECT_EQ(Text(mainPanel, MAIN_DEVICE_DATA), "free text, shown unchanged");
    EXPECT_EQ(Text(mainPanel, MAIN_ERROR_BOX), "");
    EXPECT_TRUE(Passed());
    ExpectFrameEnded();
}

struct AddressCase {
    std::string address;
    const char *nap, *uap, *lap;
};

TEST_F(ReadAllTest, AddressFields)
{
    const AddressCase cases[] = {
        {"00 11 22 33 44 55 66", "6655", "44", "332211"},
        {"  00   11 22 33 44 55 66  ", "6655", "44", "332211"},
        {"00 11 22", "", "", "2211"},
        {"", "", "", ""},
        {"      ", "", "", ""},
        {"00 11 22 33 44 55 66 77 88", "6655", "44", "332211"}, // only seven fields count
        {"00 11 22 33 44", "", "44", "332211"},
        // Fields longer than 7 bytes keep their first 7, never half a character.
        {"00 1122334455 22 33 44 55 66", "6655", "44", "33221122334"},
        {"0 AAAAAAAAAA BBBBBBBBBB CCCCCCCCCC D E F", "FE", "D", "CCCCCCCBBBBBBBAAAAAAA"},
        {"00 11 22 33 44 55 中文中文", "中文中55", "44", "332211"},
        {"00 11 22 33 44 55 abcdef中", "abcdef55", "44", "332211"},
        // A field that fits keeps a lone lead byte at its end.
        {"00 11 22 33 44 \xB0 66", "66\xB0", "44", "332211"},
        {"00 11 22 \xB0 44 55 66", "6655", "44",
         "\xB0"
         "2211"},
        {"00 11 22 33 44 55 abcdef\xB0",
         "abcdef\xB0"
         "55",
         "44", "332211"},
        // An engine that fills the whole buffer without a terminator.
        {std::string(64, 'Z'), "", "", ""},
        {"0 1 2 3 4 5 " + std::string(60, '6'), "66666665", "4", "321"},
    };
    for (const AddressCase &c : cases) {
        SCOPED_TRACE("\"" + c.address + "\"");
        fake.address = c.address;
        Run(kReadAll);
        EXPECT_EQ(Text(mainPanel, MAIN_NAP), c.nap);
        EXPECT_EQ(Text(mainPanel, MAIN_UAP), c.uap);
        EXPECT_EQ(Text(mainPanel, MAIN_LAP), c.lap);
        EXPECT_TRUE(Passed());
    }
}

TEST_F(ReadAllTest, NameLoadCapacitanceAndTrimTexts)
{
    const struct {
        std::string name, loadCap, trim;
        const char *shownName;
        int shownLoadCap, shownTrim;
    } cases[] = {
        {"\"Dongle\"", "0x1F", "-5", "Dongle", 31, -5},
        {"Don\"gle", "C=0x1F", "12abc", "Dongle", 31, 12},
        {"\"\"", "0X1F", "", "", 0, 0},
        {"名字\"中\"", "1F", "  +7", "名字中", 0, 7},
        {"a b", "0x", "abc", "a b", 0, 0},
        {"", "0x100000000", "2147483647", "", 0, 2147483647},
        {"", "0x10 ", "-2147483648", "", 255, INT32_MIN},
        {"", "0xFFFFFFFF", "99999999999999999999", "", -1, INT32_MAX},
        {"", "0x0x1", "-99999999999999999999", "", 529, INT32_MIN}, // the second x counts 33
        {std::string(64, '"'), "x0x2", "\t-0012", "", 2, -12},
        // A lone lead byte among the digits is kept: a character of value -1.
        {"", "0x\xB0", "0", "", -1, 0},
        {"", "0x1\xB0", "0", "", 15, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name + " / " + c.loadCap + " / " + c.trim);
        fake.name = c.name;
        fake.loadCap = c.loadCap;
        fake.trim = c.trim;
        Run(kReadAll);
        EXPECT_EQ(Text(mainPanel, MAIN_DEVICE_NAME), c.shownName);
        EXPECT_EQ(Int(mainPanel, MAIN_XTAL_LOAD_CAP), c.shownLoadCap);
        EXPECT_EQ(Int(mainPanel, MAIN_XTAL_TRIM), c.shownTrim);
    }
}

TEST_F(ReadAllTest, FailedVersionReadIsLoggedAndTheJobGoesOn)
{
    fake.readVersionResult = 0;
    fake.version = "not shown";
    fake.address = "00 11 22 33 44 55 66";
    EXPECT_EQ(Run(kReadAll), kOpenedLog);
    EXPECT_EQ(Errors(), Lines_t{"读取版本号失败！"});
    EXPECT_EQ(Text(mainPanel, MAIN_DEVICE_VERSION), "");
    EXPECT_EQ(Text(mainPanel, MAIN_NAP), "6655");
    EXPECT_TRUE(Passed());
}

TEST_F(ReadAllTest, FailedOpenLeavesTheFieldsReset)
{
    fake.openResult = 0;
    fake.address = "00 11 22 33 44 55 66";
    EXPECT_EQ(Run(kReadAll), kFailedOpenLog);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"open", "close"}));
    EXPECT_TRUE(Fields() == kReset);
    EXPECT_EQ(Text(mainPanel, MAIN_DEVICE_VERSION), "");
    EXPECT_EQ(Text(mainPanel, MAIN_ERROR_BOX), "");
    EXPECT_EQ(transType.load(), 2);
    EXPECT_TRUE(Failed());
    ExpectFrameEnded();
}

TEST_F(ReadAllTest, FailedDataReadFailsTheJobAndShowsNothing)
{
    fake.readAllResult = 0;
    fake.version = "V2.0";
    fake.address = "00 11 22 33 44 55 66";
    fake.name = "Half read";
    EXPECT_EQ(Run(kReadAll), kOpenedLog);
    EXPECT_EQ(Errors(), Lines_t{"读取设备数据失败！"});
    EXPECT_TRUE(Fields() == kReset);
    EXPECT_EQ(Text(mainPanel, MAIN_DEVICE_VERSION), "V2.0");
    EXPECT_TRUE(Failed());
    ExpectFrameEnded();
}

TEST_F(ReadAllTest, FullBuffersStayWithinTheirTexts)
{
    // Every buffer filled to its last byte: each is read as the text before
    // that byte.
    fake.version = std::string(64, 'v');
    fake.name = std::string(64, 'n');
    fake.loadCap = "0x" + std::string(62, '1');
    fake.trim = std::string(64, '9');
    fake.deviceData = std::string(256, 'd');
    Run(kReadAll);
    EXPECT_EQ(Text(mainPanel, MAIN_DEVICE_VERSION), std::string(63, 'v'));
    EXPECT_EQ(Text(mainPanel, MAIN_DEVICE_NAME), std::string(63, 'n'));
    EXPECT_EQ(Int(mainPanel, MAIN_XTAL_LOAD_CAP), 0x11111111);
    EXPECT_EQ(Int(mainPanel, MAIN_XTAL_TRIM), INT32_MAX);
    EXPECT_EQ(Text(mainPanel, MAIN_DEVICE_DATA), std::string(255, 'd'));
    EXPECT_TRUE(Passed());
}

} // namespace
