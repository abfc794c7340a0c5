// Cfg.ini through the configuration code and the real panels: loading,
// saving and the copies between the values and the panels.
#include "app/config.h"

#include "app/vantrel.h"
#include "platform/inifile.h"
#include "platform/testhooks.h"
#include "platform/ui.h"
#include "tests/support/panel_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace std::string_literals;

const char kPassword[] = "p\\w\"d 1";
const char kFreq[] = "C:\\cal\\freq.txt";
const char kAdd[] = "add\\\"q\".txt";
const char kName[] = "name.txt";

// The file as a save writes it for the values above and Trans Type 7.
const std::string kWritten = "[BASE]\r\n"
                             "Trans Type = 7\r\n"
                             "Admin Password = \"p\\w\"d 1\"\r\n"
                             "FreqCal File = \"C:\\cal\\freq.txt\"\r\n"
                             "BtAdd File = \"add\\\"q\".txt\"\r\n"
                             "BtName File = \"name.txt\"\r\n"
                             "\r\n";

class ConfigTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        SetValues(-1, "old pw", "old freq", "old add", "old name");
    }
    void TearDown() override
    {
        // A stopped load leaves its object behind; the next test starts clean.
        if (cfgIni != nullptr) {
            Ini_Dispose(cfgIni);
            cfgIni = nullptr;
        }
        PanelTest::TearDown();
    }

    static void SetValues(int trans, const char *pw, const char *freq, const char *add,
                          const char *name)
    {
        transType.store(trans);
        std::snprintf(adminPassword, sizeof adminPassword, "%s", pw);
        std::snprintf(freqCalFile, sizeof freqCalFile, "%s", freq);
        std::snprintf(btAddFile, sizeof btAddFile, "%s", add);
        std::snprintf(btNameFile, sizeof btNameFile, "%s", name);
    }

    static void ExpectValues(int trans, const std::string &pw, const std::string &freq,
                             const std::string &add, const std::string &name)
    {
        EXPECT_EQ(transType.load(), trans);
        EXPECT_EQ(std::string(adminPassword), pw);
        EXPECT_EQ(std::string(freqCalFile), freq);
        EXPECT_EQ(std::string(btAddFile), add);
        EXPECT_EQ(std::string(btNameFile), name);
    }

    void ExpectOnlyPopup(const char *title, const std::string &text)
    {
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].title, title);
        EXPECT_EQ(popups[0].text, text);
    }
};

// ------------------------------------------------------------- file variants

struct Variant {
    const char *name;
    std::string bytes;
};

std::ostream &operator<<(std::ostream &os, const Variant &v) { return os << v.name; }

const Variant kVariants[] = {
    {"AsWritten", kWritten},
    {"LineFeedsOnly",
     "[BASE]\nTrans Type = 7\nAdmin Password = \"p\\w\"d 1\"\nFreqCal File = "
     "\"C:\\cal\\freq.txt\"\nBtAdd File = \"add\\\"q\".txt\"\nBtName File = \"name.txt\"\n"},
    {"OtherOrderSectionsComments",
     "; settings\r\n[Station]\r\nTrans Type = 3\r\nBtName File = \"other\"\r\n[BASE]\r\n"
     "BtName File = name.txt\r\n; the password\r\nAdmin Password = \"p\\w\"d 1\"\r\n"
     "BtAdd File = \"add\\\"q\".txt\"\r\nTrans Type = \"7\"\r\n"
     "FreqCal File = \"C:\\cal\\freq.txt\"\r\nExtra = 1\r\n[More]\r\nA = 2\r\n"},
    {"LetterCaseAndBlanks",
     "  [ base ]\r\n\tTRANS TYPE=7\r\nadmin password =   \"p\\w\"d 1\"  \r\n"
     "FREQCAL FILE= \"C:\\cal\\freq.txt\"\r\n btadd file =\"add\\\"q\".txt\"\r\n"
     "btNAME file = \"name.txt\""},
};

class ConfigVariants : public ConfigTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(ConfigVariants, ReadsTheSameAndSaveWritesExactForm)
{
    WriteCfg(GetParam().bytes);
    ASSERT_EQ(LoadConfigFile(), 1);
    EXPECT_TRUE(popups.empty());
    ExpectValues(7, kPassword, kFreq, kAdd, kName);
    EXPECT_EQ(cfgIni, nullptr);
    EXPECT_EQ(std::string(cfgPath), CfgFile());

    ASSERT_EQ(WriteConfigFile(), 1);
    EXPECT_EQ(ReadCfg(), kWritten);
    EXPECT_EQ(cfgIni, nullptr);
    EXPECT_TRUE(popups.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, ConfigVariants, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant> &info) {
                             return std::string(info.param.name);
                         });

// ------------------------------------------------------------- stopped loads

struct Stop {
    const char *name;
    std::string bytes;
    std::string message;
    // Values after the stopped load (from the file, emptied or kept).
    int trans;
    const char *pw, *freq, *add, *btName;
};

std::ostream &operator<<(std::ostream &os, const Stop &s) { return os << s.name; }

const char kT[] = "Trans Type = 5\r\n";
const char kP[] = "Admin Password = \"pw\"\r\n";
const char kF[] = "FreqCal File = \"f\"\r\n";
const char kA[] = "BtAdd File = \"a\"\r\n";
const char kN[] = "BtName File = \"n\"\r\n";

const Stop kStops[] = {
    {"TransTypeMissing", "[BASE]\r\n"s + kP + kF + kA + kN, "<Trans Type> not find in Cfg.ini!", -1,
     "old pw", "old freq", "old add", "old name"},
    {"TransTypeNotDecimal", "[BASE]\r\nTrans Type = 12a\r\n"s + kP + kF + kA + kN,
     "<Trans Type> not find in Cfg.ini!", -1, "old pw", "old freq", "old add", "old name"},
    {"TransTypeBeyond32Bit", "[BASE]\r\nTrans Type = 2147483648\r\n"s + kP + kF + kA + kN,
     "<Trans Type> not find in Cfg.ini!", -1, "old pw", "old freq", "old add", "old name"},
    {"TransTypeBlank", "[BASE]\r\nTrans Type = \"\"\r\n"s + kP + kF + kA + kN,
     "<Trans Type> not find in Cfg.ini!", -1, "old pw", "old freq", "old add", "old name"},
    {"Utf8BomBeforeSection", "\xEF\xBB\xBF[BASE]\r\n"s + kT + kP + kF + kA + kN,
     "<Trans Type> not find in Cfg.ini!", -1, "old pw", "old freq", "old add", "old name"},
    {"PasswordNothingAfterEquals", "[BASE]\r\n"s + kT + "Admin Password =\r\n" + kF + kA + kN,
     "<Admin Password> not find in Cfg.ini!", 5, "", "old freq", "old add", "old name"},
    {"FreqCalMissing", "[BASE]\r\n"s + kT + kP + kA + kN, "<FreqCal File> not find in Cfg.ini!", 5,
     "pw", "", "old add", "old name"},
    {"BtAddMissing", "[BASE]\r\n"s + kT + kP + kF + kN, "<BtAdd File> not find in Cfg.ini!", 5,
     "pw", "f", "", "old name"},
    {"BtNameOnlyInOtherSection", "[BASE]\r\n"s + kT + kP + kF + kA + "[Other]\r\n" + kN,
     "<BtName File> not find in Cfg.ini!", 5, "pw", "f", "a", ""},
};

class ConfigStops : public ConfigTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(ConfigStops, ShowsOnlyTheKeysPopupAndKeepsWhatWasRead)
{
    const Stop &s = GetParam();
    WriteCfg(s.bytes);
    EXPECT_EQ(LoadConfigFile(), 0);
    ExpectOnlyPopup("Error", s.message);
    ExpectValues(s.trans, s.pw, s.freq, s.add, s.btName);
    EXPECT_NE(cfgIni, nullptr) << "the object stays until the next read or write";

    // The next load disposes it and starts afresh.
    WriteCfg(kWritten);
    EXPECT_EQ(LoadConfigFile(), 1);
    EXPECT_EQ(cfgIni, nullptr);
    ExpectValues(7, kPassword, kFreq, kAdd, kName);
}

INSTANTIATE_TEST_SUITE_P(Keys, ConfigStops, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<Stop> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(ConfigTest, EmptyQuotedValueIsEmptyText)
{
    WriteCfg("[BASE]\r\n"s + kT + "Admin Password = \"\"\r\n" + kF + kA + kN);
    EXPECT_EQ(LoadConfigFile(), 1);
    EXPECT_TRUE(popups.empty());
    ExpectValues(5, "", "f", "a", "n");
}

TEST_F(ConfigTest, MissingFileFailsSilentlyAndKeepsValues)
{
    EXPECT_EQ(LoadConfigFile(), 0);
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(cfgIni, nullptr);
    ExpectValues(-1, "old pw", "old freq", "old add", "old name");
}

// ------------------------------------------------------------- limits

TEST_F(ConfigTest, LongPasswordsAreWrittenInPiecesAndReadBackWhole)
{
    struct {
        std::size_t length;
        std::vector<std::string> lines;
    } const cases[] = {
        {100,
         {"Admin Password Line0001 = \"" + std::string(80, 'p') + "\"",
          "Admin Password Line0002 = \"" + std::string(20, 'p') + "\""}},
        {80, {"Admin Password = \"" + std::string(80, 'p') + "\""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        const std::string pw(c.length, 'p');
        SetValues(2, pw.c_str(), "f", "a", "n");
        ASSERT_EQ(WriteConfigFile(), 1);
        std::string expected = "[BASE]\r\nTrans Type = 2\r\n";
        for (const std::string &line : c.lines)
            expected += line + "\r\n";
        expected += "FreqCal File = \"f\"\r\nBtAdd File = \"a\"\r\nBtName File = \"n\"\r\n\r\n";
        EXPECT_EQ(ReadCfg(), expected);

        SetValues(0, "", "", "", "");
        ASSERT_EQ(LoadConfigFile(), 1);
        ExpectValues(2, pw, "f", "a", "n");
    }
}

TEST_F(ConfigTest, LongFileNameIsCutTo63AndSavedCut)
{
    WriteCfg("[BASE]\r\n"s + kT + kP + "FreqCal File = \"" + std::string(70, 'f') + "\"\r\n" +
             "BtAdd File = \"" + std::string(62, 'a') + "\xD6\xD0\"\r\n" + kN);
    ASSERT_EQ(LoadConfigFile(), 1);
    EXPECT_EQ(std::string(freqCalFile), std::string(63, 'f'));
    // A double-byte character at bytes 62 and 63 does not fit 63 bytes.
    EXPECT_EQ(std::string(btAddFile), std::string(62, 'a'));

    ASSERT_EQ(WriteConfigFile(), 1);
    EXPECT_EQ(ReadCfg(), "[BASE]\r\nTrans Type = 5\r\nAdmin Password = \"pw\"\r\n"
                         "FreqCal File = \"" +
                             std::string(63, 'f') + "\"\r\nBtAdd File = \"" + std::string(62, 'a') +
                             "\"\r\nBtName File = \"n\"\r\n\r\n");
}

TEST_F(ConfigTest, LongestProjectFolderStillGivesWholePath)
{
    const std::string saved = projectDir;
    const std::string folder(PROJECT_DIR_LEN - 1, 'd');
    std::memcpy(projectDir, folder.c_str(), folder.size() + 1);
    EXPECT_EQ(LoadConfigFile(), 0);
    EXPECT_EQ(std::string(cfgPath), folder + "/Config/Cfg.ini");
    std::memcpy(projectDir, saved.c_str(), saved.size() + 1);
}

// ------------------------------------------------------------- saving

TEST_F(ConfigTest, PanelValuesSurviveSaveAndNewLoad)
{
    SetCtrlVal(configPanel, CFG_TRANS_TYPE, 7);
    SetCtrlVal(configPanel, CFG_ADMIN_PASSWORD, kPassword);
    SetCtrlVal(configPanel, CFG_FREQ_CAL_FILE, kFreq);
    SetCtrlVal(configPanel, CFG_BT_ADD_FILE, kAdd);
    SetCtrlVal(configPanel, CFG_BT_NAME_FILE, kName);
    GetConfigFromPanel();
    ExpectValues(7, kPassword, kFreq, kAdd, kName);
    ASSERT_EQ(WriteConfigFile(), 1);
    EXPECT_EQ(ReadCfg(), kWritten);

    SetValues(0, "", "", "", "");
    ASSERT_EQ(LoadConfigFile(), 1);
    ExpectValues(7, kPassword, kFreq, kAdd, kName);
    EXPECT_TRUE(popups.empty());
}

TEST_F(ConfigTest, ReadOnlyFileKeepsContentAndWriteFails)
{
    const std::string old = "[BASE]\r\n"s + kT + kP + kF + kA + kN;
    WriteCfg(old);
    ASSERT_EQ(chmod(CfgFile().c_str(), 0444), 0);
    SetValues(7, kPassword, kFreq, kAdd, kName);
    EXPECT_EQ(WriteConfigFile(), 0);
    EXPECT_EQ(ReadCfg(), old);
    EXPECT_EQ(cfgIni, nullptr);
    EXPECT_TRUE(popups.empty()) << "the caller reports";
    chmod(CfgFile().c_str(), 0644);
}

TEST_F(ConfigTest, ValueTheWriterRefusesFailsTheWriteAndKeepsTheFile)
{
    // A text with a line end cannot stand in Cfg.ini; written without it, the
    // file would be refused at the next start.
    const std::string old = "[BASE]\r\n"s + kT + kP + kF + kA + kN;
    const struct {
        const char *key;
        char *value;
    } items[] = {{"Admin Password", adminPassword},
                 {"FreqCal File", freqCalFile},
                 {"BtAdd File", btAddFile},
                 {"BtName File", btNameFile}};
    for (const auto &item : items) {
        for (const char *lineEnd : {"\r", "\n"}) {
            SCOPED_TRACE(std::string(item.key) + (lineEnd[0] == '\r' ? " with CR" : " with LF"));
            WriteCfg(old);
            SetValues(7, kPassword, kFreq, kAdd, kName);
            std::snprintf(item.value, CONFIG_FILE_NAME_SIZE, "a%sb", lineEnd);
            EXPECT_EQ(WriteConfigFile(), 0);
            EXPECT_EQ(ReadCfg(), old);
            EXPECT_EQ(cfgIni, nullptr);
            EXPECT_TRUE(popups.empty()) << "the caller reports";
        }
    }
}

TEST_F(ConfigTest, MissingConfigFolderMakesWriteFail)
{
    const std::string folder = std::string(projectDir) + "/Config";
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    EXPECT_EQ(WriteConfigFile(), 0);
    struct stat st;
    EXPECT_NE(stat(folder.c_str(), &st), 0);
    mkdir(folder.c_str(), 0755);
}

TEST_F(ConfigTest, NoObjectShowsPopupAndErrorLine)
{
    const std::string old = "[BASE]\r\n"s + kT + kP + kF + kA + kN;
    WriteCfg(old);
    int (*const operations[])() = {LoadConfigFile, WriteConfigFile};
    for (auto operation : operations) {
        popups.clear();
        ResetTextBox(mainPanel, MAIN_ERROR_BOX, "");
        testhooks::FailNextIniNew(1);
        EXPECT_EQ(operation(), 0);
        ExpectOnlyPopup("Error", "ini对象创建失败!");
        const std::string box = Text(mainPanel, MAIN_ERROR_BOX);
        // The two dashes are U+2014 twice: code page 936 bytes A1 AA A1 AA.
        EXPECT_NE(box.find("---Cfg.ini\xA1\xAA\xA1\xAAini对象创建失败!\n"), std::string::npos)
            << box;
        EXPECT_EQ(cfgIni, nullptr);
        EXPECT_EQ(ReadCfg(), old);
        ExpectValues(-1, "old pw", "old freq", "old add", "old name");
    }
}

// ------------------------------------------------------------- panels

TEST_F(ConfigTest, ShowOnConfigPanelFillsAllFiveControls)
{
    SetValues(7, kPassword, kFreq, kAdd, kName);
    ShowConfigOnConfigPanel();
    EXPECT_EQ(Int(configPanel, CFG_TRANS_TYPE), 7);
    EXPECT_EQ(Text(configPanel, CFG_ADMIN_PASSWORD), kPassword);
    EXPECT_EQ(Text(configPanel, CFG_FREQ_CAL_FILE), kFreq);
    EXPECT_EQ(Text(configPanel, CFG_BT_ADD_FILE), kAdd);
    EXPECT_EQ(Text(configPanel, CFG_BT_NAME_FILE), kName);
}

TEST_F(ConfigTest, ShowOnMainPanelSetsFileNamesAndLeavesSelectorAlone)
{
    const int selector = Int(mainPanel, MAIN_TRANS_TYPE);
    SetValues(selector + 1, kPassword, kFreq, kAdd, kName);
    ShowConfigOnMainPanel();
    EXPECT_EQ(Int(mainPanel, MAIN_TRANS_TYPE), selector);
    EXPECT_EQ(Text(mainPanel, MAIN_FREQ_CAL_FILE), kFreq);
    EXPECT_EQ(Text(mainPanel, MAIN_BT_ADD_FILE), kAdd);
    EXPECT_EQ(Text(mainPanel, MAIN_BT_NAME_FILE), kName);
}

} // namespace
