#include "support/panel_fixture.h"

#include "app/config.h"
#include "app/jobs.h"
#include "app/language.h"
#include "app/vantrel.h"
#include "platform/cp936.h"
#include "platform/engine.h"
#include "platform/ui.h"

#include <QAccessible>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

std::string LanguageName(int language)
{
    switch (language) {
    case LANG_CHINESE: return "Chinese";
    case LANG_ENGLISH: return "English";
    case LANG_SPANISH: return "Spanish";
    default: return "Language" + std::to_string(language);
    }
}

FakeClock::FakeClock() { Set(2025, 8, 14, 9, 5, 3); }

void FakeClock::Delay(double seconds)
{
    delayed_.store(delayed_.load() + seconds);
    ++delays_;
    if (onDelay)
        onDelay(seconds);
}

std::tm FakeClock::Now()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

void FakeClock::Set(int year, int month, int day, int hours, int minutes, int seconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    now_ = std::tm{};
    now_.tm_year = year - 1900;
    now_.tm_mon = month - 1;
    now_.tm_mday = day;
    now_.tm_hour = hours;
    now_.tm_min = minutes;
    now_.tm_sec = seconds;
}

std::string CfgText(int trans, const std::string &pw, const std::string &freq,
                    const std::string &add, const std::string &name)
{
    return "[BASE]\r\nTrans Type = " + std::to_string(trans) + "\r\nAdmin Password = \"" + pw +
           "\"\r\nFreqCal File = \"" + freq + "\"\r\nBtAdd File = \"" + add +
           "\"\r\nBtName File = \"" + name + "\"\r\n\r\n";
}

const char kLogStamp[] = "2025-08-14 09:05:03 ";
const char kErrorStamp[] = "09:05:03  ---";

std::vector<std::string> BoxLines(const std::string &box, const std::string &stamp)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < box.size()) {
        std::size_t end = box.find('\n', start);
        if (end == std::string::npos)
            end = box.size();
        const std::string line = box.substr(start, end - start);
        EXPECT_EQ(line.substr(0, stamp.size()), stamp) << line;
        lines.push_back(line.size() >= stamp.size() ? line.substr(stamp.size()) : line);
        start = end + 1;
    }
    return lines;
}

namespace {
std::string ReaderText(int panel, int control, QAccessible::Text which)
{
    QWidget *w = testhooks::ControlWidget(panel, control);
    EXPECT_NE(w, nullptr) << "control " << control;
    QAccessibleInterface *face = w != nullptr ? QAccessible::queryAccessibleInterface(w) : nullptr;
    EXPECT_NE(face, nullptr) << "control " << control << " has no accessibility interface";
    return face != nullptr ? Cp936FromQString(face->text(which)) : std::string();
}
} // namespace

std::string ReaderName(int panel, int control)
{
    return ReaderText(panel, control, QAccessible::Name);
}

std::string ReaderDescription(int panel, int control)
{
    return ReaderText(panel, control, QAccessible::Description);
}

std::string ReadFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void PanelTest::SetUp()
{
    testhooks::ResetLoopState();
    testhooks::SetClock(&clock);
    testhooks::SetPopupHandler([this](const testhooks::Popup &popup, std::string *chosen) {
        popups.push_back(popup);
        if (onPopup)
            onPopup(popup);
        if (popup.kind == testhooks::PopupKind::Confirm) {
            if (confirmAnswers.empty())
                return 1;
            const int answer = confirmAnswers.front();
            confirmAnswers.pop_front();
            return answer;
        }
        if (popup.kind == testhooks::PopupKind::FileSelect) {
            if (fileAnswers.empty())
                return 0;
            *chosen = fileAnswers.front();
            fileAnswers.pop_front();
            return 1;
        }
        return 0;
    });

    char pattern[] = "/tmp/vantrel-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tempDir = pattern;
    std::filesystem::create_directory(tempDir + "/Config");
    std::snprintf(projectDir, sizeof projectDir, "%s", tempDir.c_str());

    transType.store(0);
    adminPassword[0] = freqCalFile[0] = btAddFile[0] = btNameFile[0] = '\0';
    LoadPanels(LANG_ENGLISH);
}

void PanelTest::LoadPanels(int language)
{
    for (int *panel : {&mainPanel, &mainAuxPanel, &configPanel, &loginPanel}) {
        if (*panel > 0)
            DiscardPanel(*panel);
        *panel = 0;
    }
    uiLanguage = language;
    // As a program built for the language: Qt's own dialogs speak it too.
    SetInterfaceLanguage(language);
    const char *file = language == LANG_CHINESE   ? "Main_CN2.uir"
                       : language == LANG_SPANISH ? "Main_SP.uir"
                                                  : "Main_EN2.uir";
    mainPanel = LoadPanel(0, file, 1);
    mainAuxPanel = LoadPanel(0, file, 2);
    configPanel = LoadPanel(0, "Config.uir", 1);
    loginPanel = LoadPanel(0, "Login.uir", 1);
    ASSERT_GT(mainPanel, 0);
    ASSERT_GT(mainAuxPanel, 0);
    ASSERT_GT(configPanel, 0);
    ASSERT_GT(loginPanel, 0);
}

void PanelTest::TearDown()
{
    EXPECT_TRUE(WaitForJobs()) << "a job was still running at the end of the test";
    for (int *panel : {&mainPanel, &mainAuxPanel, &configPanel, &loginPanel}) {
        if (*panel > 0)
            DiscardPanel(*panel);
        *panel = 0;
    }
    testhooks::SetPopupHandler(nullptr);
    testhooks::SetClock(nullptr);
    std::error_code ec;
    std::filesystem::permissions(tempDir + "/Config", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(tempDir, ec);
}

std::string PanelTest::CfgFile() const { return tempDir + "/Config/Cfg.ini"; }

void PanelTest::WriteCfg(const std::string &bytes) { WriteFileBytes(CfgFile(), bytes); }

std::string PanelTest::ReadCfg() const { return ReadFileBytes(CfgFile()); }

std::string PanelTest::Text(int panel, int control)
{
    static char buffer[1 << 20];
    EXPECT_EQ(GetCtrlValText(panel, control, buffer, sizeof buffer), 0)
        << "control " << control << " has no text";
    return buffer;
}

int PanelTest::Int(int panel, int control)
{
    int value = 0;
    EXPECT_EQ(GetCtrlVal(panel, control, &value), 0) << "control " << control << " has no integer";
    return value;
}

bool PanelTest::Visible(int panel, int control)
{
    int value = -1;
    EXPECT_EQ(GetCtrlAttribute(panel, control, ATTR_VISIBLE, &value), 0) << "control " << control;
    return value == 1;
}

bool PanelTest::Dimmed(int panel, int control)
{
    int value = -1;
    EXPECT_EQ(GetCtrlAttribute(panel, control, ATTR_DIMMED, &value), 0) << "control " << control;
    return value == 1;
}

std::string PanelTest::DimmedActions()
{
    static const int kActionControls[7] = {MAIN_UPGRADE,    MAIN_READ_ALL,       MAIN_WRITE_ADDRESS,
                                           MAIN_WRITE_NAME, MAIN_WRITE_LOAD_CAP, MAIN_RETRY_UPGRADE,
                                           MAIN_WRITE_TRIM};
    std::string s;
    for (int control : kActionControls)
        s += Dimmed(mainPanel, control) ? '1' : '0';
    return s;
}

bool PanelTest::PanelShown(int panel)
{
    QWidget *w = testhooks::PanelWidget(panel);
    return w != nullptr && w->isVisible();
}

bool PanelTest::WaitForJobs(int timeoutMs)
{
    return testhooks::ProcessEventsUntil([] { return !JobUnderWay(); }, timeoutMs);
}
