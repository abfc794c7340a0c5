// The hexadecimal conversions, the address field checks on the real main
// panel, and the entries of the device test-engine layer.
#include "support/panel_fixture.h"

#include "app/vantrel.h"
#include "platform/cp936.h"
#include "platform/ui.h"
#include "provisioning/address_checks.h"
#include "provisioning/test_engine.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const uint64_t kAllOnes = ~uint64_t{0};
const uint64_t kTop = uint64_t{1} << 63;

// ---------------------------------------------------------------- test engine

TEST(TestEngineEntries, NegateWord16)
{
    const struct {
        uint16_t in, out;
    } cases[] = {{0, 0}, {1, 65535}, {2, 65534}, {32768, 32768}, {65535, 1}, {0x1234, 0xEDCC}};
    for (const auto &c : cases)
        EXPECT_EQ(NegateWord16(c.in), c.out) << c.in;
}

TEST(TestEngineEntries, EveryEntryReportsSuccessWhateverItsArguments)
{
    const char *texts[] = {"", "0011AA", "中文名", "\"quoted\""};
    const int numbers[] = {0, 1, -1, INT32_MIN, INT32_MAX};
    EXPECT_EQ(TestEngineOpen(), 1);
    for (const char *t : texts) {
        EXPECT_EQ(TestEngineWriteBtAdd(t, t, t), 1);
        EXPECT_EQ(TestEngineWriteBtName(t), 1);
        for (int n : numbers)
            EXPECT_EQ(TestEngineWriteAll(t, t, t, t, n, n, t), 1);
    }
    for (int n : numbers) {
        EXPECT_EQ(TestEngineWriteXtalLoadCap(n), 1) << n;
        EXPECT_EQ(TestEngineWriteXtalTrim(n), 1) << n;
    }
    EXPECT_EQ(TestEngineSpare1(), 1);
    EXPECT_EQ(TestEngineSpare2(), 1);
    EXPECT_EQ(TestEngineSpare3(), 1);
    EXPECT_EQ(TestEngineSpare4(), 1);
    // Closing without an open, and twice in a row, is harmless; a write
    // without an open still works.
    TestEngineClose();
    TestEngineClose();
    EXPECT_EQ(TestEngineWriteBtName("name"), 1);
}

TEST(TestEngineEntries, ReadsLeaveTheCallersBuffersAsTheyWere)
{
    char version[TE_VERSION_SIZE];
    char texts[4][TE_TEXT_SIZE];
    char data[TE_DEVICE_DATA_SIZE];
    for (unsigned char fill : {0x00, 0xA5}) {
        std::memset(version, fill, sizeof version);
        std::memset(texts, fill, sizeof texts);
        std::memset(data, fill, sizeof data);
        EXPECT_EQ(TestEngineReadVersion(version), 1);
        EXPECT_EQ(TestEngineReadAll(texts[0], texts[1], texts[2], texts[3], data), 1);
        for (char c : version)
            ASSERT_EQ(static_cast<unsigned char>(c), fill);
        for (const auto &t : texts)
            for (char c : t)
                ASSERT_EQ(static_cast<unsigned char>(c), fill);
        for (char c : data)
            ASSERT_EQ(static_cast<unsigned char>(c), fill);
    }
}

int FailingOpen() { return 0; }

TEST(TestEngineEntries, JobsCallTheLayersOwnEntriesUnlessATestInstalledOthers)
{
    EXPECT_EQ(TestEngine().open, &TestEngineOpen);
    EXPECT_EQ(TestEngine().writeAll, &TestEngineWriteAll);
    TestEngineEntries other = TestEngine();
    other.open = FailingOpen;
    testhooks::SetTestEngineEntries(&other);
    EXPECT_EQ(TestEngine().open(), 0);
    testhooks::SetTestEngineEntries(nullptr);
    EXPECT_EQ(TestEngine().open, &TestEngineOpen);
}

// ---------------------------------------------------------------- conversions

TEST(HexConversions, IsHexString)
{
    const struct {
        const char *text;
        int hex;
    } cases[] = {
        {"", 1},     {"0aF9", 1}, {"0123456789abcdefABCDEF", 1},
        {"0x12", 0}, {"G", 0},    {"\xB0", 0},
        {"12 4", 0}, {" 1", 0},   {"ab\xB0\xA1", 0},
        {"g", 0},    {"-1", 0},   {"1A\r", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsHexString(c.text), c.hex) << '"' << c.text << '"';
}

TEST(HexConversions, HexCharToValue)
{
    const struct {
        char c;
        int value;
    } cases[] = {
        {'0', 0},  {'9', 9},  {'a', 10}, {'F', 15}, {'f', 15},    {'g', 16}, {'G', 16},
        {'z', 35}, {'Z', 35}, {'-', -1}, {' ', -1}, {'\0', -1},   {'`', -1}, {'@', -1},
        {'[', -1}, {'{', -1}, {'/', -1}, {':', -1}, {'\xB0', -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HexCharToValue(c.c), c.value) << int(c.c);
    // No byte of 0x80 and above is a digit.
    for (int b = 0x80; b <= 0xFF; ++b)
        EXPECT_EQ(HexCharToValue(static_cast<signed char>(b)), -1) << b;
}

struct Int64Case {
    std::string text;
    uint64_t value;
};

TEST(HexConversions, HexStringToInt64)
{
    const Int64Case cases[] = {
        {"", 0},
        {"1A", 26},
        {"1a", 26},
        {"10", 16},
        {"G", 16},
        {"z", 35},
        {"0x1A", 8474}, // its x counts 33
        {"12345678", 305419896},
        {"1 ", 15},
        {" 1", kAllOnes - 14},
        {"-1", kAllOnes - 14},
        {"8000000000000000", kTop},
        {"FFFFFFFFFFFFFFFF", kAllOnes},
        {"7FFFFFFFFFFFFFFF", kTop - 1},
        {std::string(20, '0') + "1A", 26},
        // Fifteen characters always convert exactly: 35 * (16^15 - 1) / 15.
        {"zzzzzzzzzzzzzzz", 2690150177415976275ULL},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HexStringToInt64(c.text.c_str()), c.value) << '"' << c.text << '"';
    EXPECT_EQ(HexStringToInt64(nullptr), kAllOnes);
}

TEST(HexConversions, HexStringToInt64TermsBeyondTheRange)
{
    // A term of 2^64 or more adds nothing; one below -2^63 adds 2^63.
    const Int64Case cases[] = {
        {"g" + std::string(15, '0'), 0},         {"1" + std::string(16, '0'), 0},
        {"1" + std::string(16, '0') + "1A", 26}, {"-" + std::string(16, '0'), kTop},
        {"-" + std::string(126, '0'), kTop},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HexStringToInt64(c.text.c_str()), c.value) << c.text.size() << " bytes";
}

TEST(HexConversions, HexStringToInt64OfATextBeyondTheDigitTable)
{
    // Only the last 128 characters are converted; the ones before stand
    // where 16^position is 0 modulo 2^64.
    const Int64Case cases[] = {
        {std::string(200, '0') + "1A", 26},
        {std::string(1000, 'F'), kAllOnes},
        {std::string(72, '-') + std::string(128, '0'), 0},
        {"-" + std::string(127, '0'), kTop},
        {std::string(4000, 'z') + std::string(100, '0') + "0x1A", 8474},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HexStringToInt64(c.text.c_str()), c.value) << c.text.size() << " bytes";
}

// ---------------------------------------------------------------- on the main panel

class HexPanelTest : public PanelTest {};

struct SplitCase {
    std::string text;
    std::vector<uint16_t> values;
    std::vector<std::string> log;
};

TEST_F(HexPanelTest, SplitHexWordsConvertsAndLogsEachWord)
{
    const SplitCase cases[] = {
        {"1A FF", {26, 255}, {"1A", "FF", "change string to int:", "26", "255"}},
        {"12345", {9029}, {"12345", "change string to int:", "9029"}},
        {"A  B", {10, 0, 11}, {"A", "", "B", "change string to int:", "10", "0", "11"}},
        {"", {0}, {"", "change string to int:", "0"}},
        {"-1", {65521}, {"-1", "change string to int:", "65521"}},
        // Only the space separates: the tab is a character of value -1.
        {" 1\t2 ", {0, 242, 0}, {"", "1\t2", "", "change string to int:", "0", "242", "0"}},
        // A word that fits keeps a lone lead byte: a character of value -1.
        {"\xB0", {65535}, {"\xB0", "change string to int:", "65535"}},
        {"1\xB0 2", {15, 2}, {"1\xB0", "2", "change string to int:", "15", "2"}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        ResetTextBox(mainPanel, MAIN_LOG_BOX, "");
        uint16_t values[SPLIT_HEX_MAX_WORDS];
        std::memset(values, 0xEE, sizeof values);
        SplitHexWords(c.text.c_str(), values);
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(values[i], c.values[i]) << "word " << i;
        EXPECT_EQ(values[c.values.size()], 0xEEEE) << "nothing beyond the last word";
        EXPECT_EQ(BoxLines(Text(mainPanel, MAIN_LOG_BOX), kLogStamp), c.log);
    }
}

TEST_F(HexPanelTest, SplitHexWordsKeepsSixtyFourWordsOfSixtyThreeBytes)
{
    // The array sits between guards: nothing may be written beyond it.
    struct {
        uint16_t before[4];
        uint16_t values[SPLIT_HEX_MAX_WORDS];
        uint16_t after[4];
    } guarded;
    std::memset(&guarded, 0xEE, sizeof guarded);

    // 70 words "0" to "45" (hexadecimal of the index); words 64 to 69 are dropped.
    std::string text;
    for (int i = 0; i < 70; ++i) {
        char word[8];
        std::snprintf(word, sizeof word, "%X", i);
        text += (i ? " " : "") + std::string(word);
    }
    SplitHexWords(text.c_str(), guarded.values);
    for (int i = 0; i < SPLIT_HEX_MAX_WORDS; ++i)
        EXPECT_EQ(guarded.values[i], i) << "word " << i;
    for (uint16_t g : guarded.before)
        EXPECT_EQ(g, 0xEEEE);
    for (uint16_t g : guarded.after)
        EXPECT_EQ(g, 0xEEEE);
    const auto lines = BoxLines(Text(mainPanel, MAIN_LOG_BOX), kLogStamp);
    ASSERT_EQ(lines.size(), 64u + 1u + 64u);
    EXPECT_EQ(lines[63], "3F");
    EXPECT_EQ(lines[64], "change string to int:");
    EXPECT_EQ(lines.back(), "63");

    // A long word keeps its first 63 bytes, never half a character: 62
    // digits and a double-byte character are cut before the character.
    const struct {
        std::string word;
        std::string kept;
    } longWords[] = {
        {std::string(100, '0') + "1", std::string(63, '0')},
        {std::string(61, '0') + "1" + "中" + "F", std::string(61, '0') + "1"},
        {std::string(60, '0') + "1A" + " 2", std::string(60, '0') + "1A"},
    };
    for (const auto &c : longWords) {
        ResetTextBox(mainPanel, MAIN_LOG_BOX, "");
        SplitHexWords(c.word.c_str(), guarded.values);
        const auto log = BoxLines(Text(mainPanel, MAIN_LOG_BOX), kLogStamp);
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log[0], c.kept);
        EXPECT_EQ(guarded.values[0], static_cast<uint16_t>(HexStringToInt64(c.kept.c_str())));
    }
    EXPECT_EQ(guarded.values[0], 26);
    EXPECT_EQ(guarded.values[1], 2) << "the word after a long one keeps its own place";
}

// Typing into the address fields of the real main panel.
class AddressCheckTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        DisplayPanel(mainPanel);
    }
    QLineEdit *Field(int control)
    {
        auto *edit = qobject_cast<QLineEdit *>(testhooks::ControlWidget(mainPanel, control));
        EXPECT_NE(edit, nullptr) << "control " << control;
        return edit;
    }
    // Empties the field as the operator would and types text into it.
    void Type(int control, const QString &text)
    {
        QLineEdit *edit = Field(control);
        edit->setFocus();
        // The old text is selected and deleted, which is an edit of its own
        // (so an empty field is reached by editing, too).
        edit->setText(QStringLiteral("x"));
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        for (const QChar ch : text) {
            if (ch.unicode() < 0x80) {
                QTest::keyClick(edit, ch.toLatin1());
            } else {
                // Chinese text arrives through the input method, committed
                // one character at a time.
                QInputMethodEvent commit;
                commit.setCommitString(QString(ch));
                QApplication::sendEvent(edit, &commit);
            }
        }
    }
    std::string Message() { return Text(mainPanel, MAIN_ADDR_CHECK_MSG); }
};

struct TypedCase {
    int control;
    const char *typed;
    const char *message;
};

const TypedCase kTypedCases[] = {
    {MAIN_NAP, "00ff", ""},
    {MAIN_NAP, "00FF", ""},
    {MAIN_NAP, "0FF", "NAP输入长度有误，请核对"},
    {MAIN_NAP, "0FG1", "NAP输入格式有误，请核对"},
    {MAIN_NAP, "中文", "NAP输入格式有误，请核对"},  // four bytes
    {MAIN_NAP, "0FGH1", "NAP输入长度有误，请核对"}, // wrong in both ways
    {MAIN_UAP, "", "UAP输入长度有误，请核对"},
    {MAIN_UAP, "a1", ""},
    {MAIN_UAP, "中", "UAP输入格式有误，请核对"},
    {MAIN_UAP, "x", "UAP输入长度有误，请核对"},
    {MAIN_LAP, "12 456", "LAP输入格式有误，请核对"},
    {MAIN_LAP, " 123456", "LAP输入长度有误，请核对"},
    {MAIN_LAP, "ABCDEF", ""},
    {MAIN_LAP, "0x1234", "LAP输入格式有误，请核对"},
};

TEST_F(AddressCheckTest, EachFieldIsCheckedForLengthThenFormatAsItIsTyped)
{
    for (const TypedCase &c : kTypedCases) {
        SCOPED_TRACE(std::to_string(c.control) + " \"" + c.typed + "\"");
        SetCtrlVal(mainPanel, MAIN_ADDR_CHECK_MSG, "stale");
        Type(c.control, Cp936ToQString(c.typed, std::strlen(c.typed)));
        EXPECT_EQ(Message(), c.message);
    }
}

TEST_F(AddressCheckTest, MessageChangesOnlyOnValueChangedEvents)
{
    Type(MAIN_NAP, "0FF");
    ASSERT_EQ(Message(), "NAP输入长度有误，请核对");
    // Finishing the edit sends a commit, which leaves the message.
    QTest::keyClick(Field(MAIN_NAP), Qt::Key_Return);
    EXPECT_EQ(Message(), "NAP输入长度有误，请核对");
    Type(MAIN_UAP, "1");
    ASSERT_EQ(Message(), "UAP输入长度有误，请核对");
    for (auto check : {BtAddVerify1, BtAddVerify2, BtAddVerify3})
        for (int event : {0, int{EVENT_COMMIT}, 3, 4, -1})
            EXPECT_EQ(check(mainPanel, MAIN_UAP, event, nullptr, 0, 0), 0);
    EXPECT_EQ(Message(), "UAP输入长度有误，请核对");

    // A correct UAP clears the NAP message, though the NAP is still wrong.
    Type(MAIN_NAP, "0FG");
    ASSERT_EQ(Message(), "NAP输入长度有误，请核对");
    Type(MAIN_UAP, "1B");
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(Text(mainPanel, MAIN_NAP), "0FG") << "the check leaves the field as typed";
}

TEST_F(AddressCheckTest, EachCheckReadsItsOwnFieldWhateverRaisedTheEvent)
{
    SetCtrlVal(mainPanel, MAIN_NAP, "12");
    SetCtrlVal(mainPanel, MAIN_UAP, "12");
    SetCtrlVal(mainPanel, MAIN_LAP, "12");
    const struct {
        CtrlCallbackPtr check;
        const char *message;
    } cases[] = {
        {BtAddVerify1, "NAP输入长度有误，请核对"},
        {BtAddVerify2, ""},
        {BtAddVerify3, "LAP输入长度有误，请核对"},
    };
    for (const auto &c : cases) {
        SetCtrlVal(mainPanel, MAIN_ADDR_CHECK_MSG, "stale");
        // Raised by another panel and control than its field.
        EXPECT_EQ(c.check(configPanel, 99, EVENT_VAL_CHANGED, nullptr, 7, 7), 0);
        EXPECT_EQ(Message(), c.message);
    }
}

} // namespace
