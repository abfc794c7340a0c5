// A fixture on the real panels: the panel files of one language loaded into
// the program's panel handles, pop-ups answered and recorded, a test clock,
// and a fresh project folder for Cfg.ini.
#pragma once

#include "platform/testhooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// "Chinese", "English" or "Spanish", for the names of per-language cases.
std::string LanguageName(int language);

// Time that moves only when told: Delay adds to it and returns at once.
class FakeClock : public testhooks::Clock {
public:
    FakeClock();
    void Delay(double seconds) override;
    std::tm Now() override;
    void Set(int year, int month, int day, int hours, int minutes, int seconds);
    double DelayedSeconds() const { return delayed_.load(); }
    int Delays() const { return delays_.load(); }
    // Called (on the delaying thread) after each Delay.
    std::function<void(double)> onDelay;

private:
    std::mutex mutex_;
    std::tm now_{};
    std::atomic<double> delayed_{0};
    std::atomic<int> delays_{0};
};

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Discards the panels loaded so far and loads those of `language`, whose
    // interface language the engine then speaks.
    void LoadPanels(int language);

    void WriteCfg(const std::string &bytes);
    std::string ReadCfg() const;
    std::string CfgFile() const;

    // Control values and attributes, read through the panel layer.
    std::string Text(int panel, int control);
    int Int(int panel, int control);
    bool Visible(int panel, int control);
    bool Dimmed(int panel, int control);
    // "1" or "0" for each of the seven action controls a job dims, in the
    // order upgrade, read all, write address, name, load capacitance, retry,
    // trim.
    std::string DimmedActions();
    bool PanelShown(int panel);

    // Runs events until no job is under way (or timeoutMs pass).
    bool WaitForJobs(int timeoutMs = 20000);

    std::vector<testhooks::Popup> popups;
    std::deque<int> confirmAnswers;      // answers for Confirm pop-ups; 1 when empty
    std::deque<std::string> fileAnswers; // chosen paths for the file dialog; cancelled when empty
    std::function<void(const testhooks::Popup &)>
        onPopup; // called for each pop-up, after recording
    FakeClock clock;
    std::string tempDir;
};

// The lines of a log or error box, each checked to begin with `stamp` and
// returned without it.
std::vector<std::string> BoxLines(const std::string &box, const std::string &stamp);
// The stamps the fake clock's default time gives.
extern const char kLogStamp[];   // "2025-08-14 09:05:03 "
extern const char kErrorStamp[]; // "09:05:03  ---"

// What a screen reader reads of a control through its accessibility
// interface: the name and the description, as code page 936 bytes.
std::string ReaderName(int panel, int control);
std::string ReaderDescription(int panel, int control);

// A Cfg.ini as the program writes it, with these five values.
std::string CfgText(int trans, const std::string &pw, const std::string &freq,
                    const std::string &add, const std::string &name);

// Reads a whole file; "" when it cannot be read.
std::string ReadFileBytes(const std::string &path);
void WriteFileBytes(const std::string &path, const std::string &bytes);
