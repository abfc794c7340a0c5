// The INI-file library on its own: reading, looking up, writing and the
// atomic replace of the target file.
#include "platform/inifile.h"

#include "support/special_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;

struct IniDeleter {
    void operator()(IniTextStruct *ini) const { Ini_Dispose(ini); }
};
using IniPtr = std::unique_ptr<IniTextStruct, IniDeleter>;

IniPtr FromBytes(const std::string &bytes)
{
    IniPtr ini(Ini_New(0));
    EXPECT_NE(ini, nullptr);
    EXPECT_EQ(Ini_ReadFromMemory(ini.get(), bytes.data(), bytes.size()), 0);
    return ini;
}

// Text lookup with a buffer of `size` bytes; the buffer is pre-filled so an
// untouched buffer shows.
std::pair<int, std::string> GetText(IniText ini, const char *section, const char *key,
                                    std::size_t size = 1024)
{
    std::vector<char> buffer(size + 1, 'X');
    const int rc = Ini_GetRawStringIntoBuffer(ini, section, key, buffer.data(), size);
    return {rc, std::string(buffer.data())};
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> FolderEntries(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

class TempFolder {
public:
    TempFolder()
    {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/initest.XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr)
            path_ = buffer.data();
    }
    ~TempFolder()
    {
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// ---------------------------------------------------------------- reading

struct Lookup {
    const char *section;
    const char *key;
    int rc;
    std::string text;
};

struct ReadCase {
    const char *name;
    std::string bytes;
    std::vector<Lookup> lookups;
};

std::ostream &operator<<(std::ostream &os, const ReadCase &c) { return os << c.name; }

const std::string k300(300, 'v');

const ReadCase kReadCases[] = {
    {"CrLf", "[BASE]\r\nA = \"x\"\r\nB = y\r\n", {{"BASE", "A", 1, "x"}, {"BASE", "B", 1, "y"}}},
    {"LfOnly", "[BASE]\nA = \"x\"\nB = y\n", {{"BASE", "A", 1, "x"}, {"BASE", "B", 1, "y"}}},
    {"CrOnly", "[BASE]\rA = \"x\"\rB = y\r", {{"BASE", "A", 1, "x"}, {"BASE", "B", 1, "y"}}},
    {"LfCr", "[BASE]\n\rA = \"x\"\n\rB = y\n\r", {{"BASE", "A", 1, "x"}, {"BASE", "B", 1, "y"}}},
    {"ZeroByte", "[BASE]\0A = \"x\"\0B = y"s, {{"BASE", "A", 1, "x"}, {"BASE", "B", 1, "y"}}},
    {"NoFinalLineEnd", "[BASE]\nA = 1", {{"BASE", "A", 1, "1"}}},
    // Only the first 255 bytes of a line count; the rest of it ("B = 9",
    // from byte 256 on) is not a line of its own.
    {"LongLineCut",
     "[BASE]\nA = " + std::string(251, 'v') + "B = 9\nC = 2\n",
     {{"BASE", "A", 1, std::string(251, 'v')}, {"BASE", "B", 0, ""}, {"BASE", "C", 1, "2"}}},
    {"LongSectionLineIgnored", "[BASE]\n[" + k300 + "]\nA = 1\n", {{"BASE", "A", 1, "1"}}},
    {"LeadingBlanks", " \t[BASE]\n\t  A = 1\n", {{"BASE", "A", 1, "1"}}},
    {"Comments",
     "; head\n[BASE]\n;A = 1\n  ; B = 1\nA = x ; not a comment\n",
     {{"BASE", "A", 1, "x ; not a comment"}, {"BASE", "B", 0, ""}}},
    {"OtherSectionFirst",
     "[Other]\nA = 1\n[BASE]\nA = 2\n",
     {{"BASE", "A", 1, "2"}, {"Other", "A", 1, "1"}}},
    {"CaseAndBlanks",
     "[  bAsE\t]\n  tRANS tYPE  =  5  \n",
     {{"BASE", "Trans Type", 1, "5"}, {" base ", " TRANS TYPE ", 1, "5"}}},
    // Only ASCII letters fold: the second byte of a double-byte character
    // is compared exactly.
    {"DoubleByteNotFolded",
     "[BASE]\n\xD6"
     "a = 1\n",
     {{"BASE",
       "\xD6"
       "a",
       1, "1"},
      {"BASE",
       "\xD6"
       "A",
       0, ""}}},
    {"EmptyQuotesVersusNothing",
     "[BASE]\nA = \"\"\nB =\nC = \t\n= 5\n",
     {{"BASE", "A", 1, ""}, {"BASE", "B", 0, ""}, {"BASE", "C", 0, ""}}},
    {"ItemsBeforeFirstSection",
     "A = 1\n[BASE]\nB = 2\n",
     {{"BASE", "A", 0, ""}, {"BASE", "B", 1, "2"}}},
    {"BadSectionLinesKeepSection",
     "[BASE]\n[Broken\nA = 1\n[X] y\nB = 2\n[  ]\nC = 3\n",
     {{"BASE", "A", 1, "1"}, {"BASE", "B", 1, "2"}, {"BASE", "C", 1, "3"}, {"X", "B", 0, ""}}},
    {"SectionNameToLastBracket", "[a]b] \nK = 1\n", {{"a]b", "K", 1, "1"}}},
    // A ']' byte that is the second byte of a double-byte character closes
    // nothing, so the line is no section line and B stays in BASE.
    {"BracketInsideDoubleByte",
     "[BASE]\nA = 1\n[X\x81]\nB = 2\n",
     {{"BASE", "B", 1, "2"}, {"X\x81", "B", 0, ""}}},
    {"FirstItemCounts", "[BASE]\nA = 1\na = 2\n", {{"BASE", "A", 1, "1"}}},
    {"LaterBaseIgnored",
     "[BASE]\nA = 1\n[base]\nA = 2\nB = 3\n",
     {{"BASE", "A", 1, "1"}, {"BASE", "B", 0, ""}}},
    {"Quotes",
     "[BASE]\nA = \"x\"y\"\nB = \"\nC = \"abc\nD = \"C:\\dir\\f.txt\"\n"
     "E = \"\"\"\"\nF = \" pad \"\n",
     {{"BASE", "A", 1, "x\"y"},
      {"BASE", "B", 1, "\""},
      {"BASE", "C", 1, "\"abc"},
      {"BASE", "D", 1, "C:\\dir\\f.txt"},
      {"BASE", "E", 1, "\"\""},
      {"BASE", "F", 1, " pad "}}},
    {"Utf8BomBeforeSection", "\xEF\xBB\xBF[BASE]\r\nA = 1\r\n", {{"BASE", "A", 0, ""}}},
    {"PiecesJoined",
     "[BASE]\nP Line0001 = \"ab\"\nP Line0002 = \"c\\\"\"\nP Line0003 = \"d\"\nQ = 1\n",
     {{"BASE", "P", 1, "abc\\\"d"}, {"BASE", "Q", 1, "1"}, {"BASE", "P Line0002", 0, ""}}},
    {"PiecesShortNumbersAnyCase", "[BASE]\nP line1 = a\nP LINE2 = b\n", {{"BASE", "P", 1, "ab"}}},
    {"PieceRunBrokenByOtherKey",
     "[BASE]\nP Line0001 = \"ab\"\nX = 1\nP Line0002 = \"cd\"\n",
     {{"BASE", "P", 1, "ab"}, {"BASE", "X", 1, "1"}, {"BASE", "P Line0002", 1, "cd"}}},
    {"SecondRunStartsAtLine1",
     "[BASE]\nP Line0001 = a\nP Line0002 = b\nQ Line0001 = c\nQ Line0002 = d\n",
     {{"BASE", "P", 1, "ab"}, {"BASE", "Q", 1, "cd"}}},
    {"PlainItemBeforeRunCounts", "[BASE]\nP = z\nP Line0001 = a\n", {{"BASE", "P", 1, "z"}}},
    {"ContinuationWithoutStart",
     "[BASE]\nP Line0002 = a\n",
     {{"BASE", "P", 0, ""}, {"BASE", "P Line0002", 1, "a"}}},
    {"Empty", "", {{"BASE", "A", 0, ""}}},
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, LooksUpAsExpected)
{
    const ReadCase &c = GetParam();
    IniPtr ini = FromBytes(c.bytes);
    for (const Lookup &l : c.lookups) {
        const auto got = GetText(ini.get(), l.section, l.key);
        EXPECT_EQ(got.first, l.rc) << "[" << l.section << "] " << l.key;
        EXPECT_EQ(got.second, l.text) << "[" << l.section << "] " << l.key;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, IniRead, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(IniRead, FileAndMemoryReadTheSameAcrossChunks)
{
    // A line end pair and a long line straddling the 4096-byte chunks of the
    // file reader.
    std::string bytes = "[BASE]\r\n" + std::string(4085, ';') +
                        "\r\nA = 1\r\nB = " + std::string(5000, 'b') + "\r\nC = 3";
    TempFolder folder;
    const std::string path = folder.path() + "/Cfg.ini";
    WriteFile(path, bytes);
    IniPtr ini(Ini_New(0));
    ASSERT_EQ(Ini_ReadFromFile(ini.get(), path.c_str()), 0);
    EXPECT_EQ(GetText(ini.get(), "BASE", "A"), std::make_pair(1, "1"s));
    EXPECT_EQ(GetText(ini.get(), "BASE", "B"), std::make_pair(1, std::string(251, 'b')));
    EXPECT_EQ(GetText(ini.get(), "BASE", "C"), std::make_pair(1, "3"s));
}

TEST(IniRead, MissingFileFailsAndLeavesObjectAlone)
{
    TempFolder folder;
    IniPtr ini = FromBytes("[BASE]\nA = 1\n");
    EXPECT_LT(Ini_ReadFromFile(ini.get(), (folder.path() + "/none.ini").c_str()), 0);
    EXPECT_LT(Ini_ReadFromFile(ini.get(), folder.path().c_str()), 0); // a folder
    EXPECT_EQ(GetText(ini.get(), "BASE", "A"), std::make_pair(1, "1"s));
}

// A name that leads to a FIFO, a device or a socket: the read fails at once
// as a file that cannot be opened (a FIFO would hold it until something
// writes, /dev/zero would never end), and a save refuses it and leaves it.
class IniSpecialFile : public ::testing::TestWithParam<SpecialFileCase> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder_.path().empty());
        path_ = folder_.path() + "/Cfg.ini";
        MakeSpecialFile(GetParam().kind, path_);
    }
    TempFolder folder_;
    std::string path_;
};

TEST_P(IniSpecialFile, ReadFailsAtOnceAndLeavesObjectAlone)
{
    IniPtr ini = FromBytes("[BASE]\nA = 1\n");
    {
        HangGuard guard("Ini_ReadFromFile of a " + std::string(GetParam().name));
        EXPECT_EQ(Ini_ReadFromFile(ini.get(), path_.c_str()), INI_ERR_CANNOT_OPEN);
    }
    EXPECT_EQ(GetText(ini.get(), "BASE", "A"), std::make_pair(1, "1"s));
}

TEST_P(IniSpecialFile, SaveIsRefusedAndLeavesItInPlace)
{
    IniPtr ini = FromBytes("[BASE]\nA = 1\n");
    struct stat before;
    ASSERT_EQ(lstat(path_.c_str(), &before), 0);
    {
        HangGuard guard("Ini_WriteToFile over a " + std::string(GetParam().name));
        EXPECT_LT(Ini_WriteToFile(ini.get(), path_.c_str()), 0);
    }
    struct stat after;
    ASSERT_EQ(lstat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(FolderEntries(folder_.path()), std::vector<std::string>{"Cfg.ini"});
}

INSTANTIATE_TEST_SUITE_P(AtTheName, IniSpecialFile, ::testing::ValuesIn(kSpecialFiles),
                         [](const ::testing::TestParamInfo<SpecialFileCase> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- integers

struct IntCase {
    const char *name;
    std::string line; // the whole "Trans Type" line, or "" for none
    int rc;           // 1, 0 or negative (any negative)
    int value;        // expected value when rc is 1
};

std::ostream &operator<<(std::ostream &os, const IntCase &c) { return os << c.name; }

const IntCase kIntCases[] = {
    {"Plain", "Trans Type = 5", 1, 5},
    {"Quoted", "Trans Type = \"42\"", 1, 42},
    {"BlanksInsideQuotes", "Trans Type = \" 5 \"", 1, 5},
    {"PlusSign", "Trans Type = +7", 1, 7},
    {"LeadingZeros", "Trans Type = 007", 1, 7},
    {"Minimum", "Trans Type = -2147483648", 1, -2147483647 - 1},
    {"Maximum", "Trans Type = 2147483647", 1, 2147483647},
    {"Missing", "", 0, 0},
    {"NothingAfterEquals", "Trans Type =", 0, 0},
    {"EmptyQuotes", "Trans Type = \"\"", 0, 0},
    {"BlankQuotes", "Trans Type = \"  \"", 0, 0},
    {"TrailingLetter", "Trans Type = 12a", -1, 0},
    {"AboveRange", "Trans Type = 2147483648", -1, 0},
    {"BelowRange", "Trans Type = -2147483649", -1, 0},
    {"FarAboveRange", "Trans Type = 99999999999999999999999", -1, 0},
    {"Hexadecimal", "Trans Type = 0x10", -1, 0},
    {"SignOnly", "Trans Type = -", -1, 0},
    {"BlankAfterSign", "Trans Type = - 5", -1, 0},
    {"TwoNumbers", "Trans Type = 5 5", -1, 0},
    {"Fraction", "Trans Type = 5.0", -1, 0},
};

class IniGetInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(IniGetInt, ParsesStrictDecimal)
{
    const IntCase &c = GetParam();
    IniPtr ini = FromBytes("[BASE]\r\n" + c.line + "\r\n");
    int value = 12345;
    const int rc = Ini_GetInt(ini.get(), "BASE", "Trans Type", &value);
    if (c.rc < 0) {
        EXPECT_LT(rc, 0);
    } else {
        EXPECT_EQ(rc, c.rc);
    }
    EXPECT_EQ(value, c.rc == 1 ? c.value : 12345) << "changed only on success";
}

INSTANTIATE_TEST_SUITE_P(Values, IniGetInt, ::testing::ValuesIn(kIntCases),
                         [](const ::testing::TestParamInfo<IntCase> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- text cuts

struct CutCase {
    const char *name;
    std::string value;
    std::size_t bufferSize;
    std::string expected;
};

std::ostream &operator<<(std::ostream &os, const CutCase &c) { return os << c.name; }

const CutCase kCutCases[] = {
    {"FitsExactly", std::string(63, 'a'), 64, std::string(63, 'a')},
    {"CutToBuffer", std::string(70, 'a'), 64, std::string(63, 'a')},
    // The double-byte character at 62..63 would end beyond the 63 bytes.
    {"LeadByteAt62",
     std::string(62, 'a') + "\xD6\xD0"
                            "b",
     64, std::string(62, 'a')},
    {"DoubleByteEndsAt63",
     std::string(61, 'a') + "\xD6\xD0"
                            "b",
     64, std::string(61, 'a') + "\xD6\xD0"},
    // A value that fits is kept whole, a lone lead byte at its end too; only
    // a cut drops one.
    {"DanglingLeadByteKeptWhenItFits", "ab\xD6", 64, "ab\xD6"},
    {"DanglingLeadByteAtTheCut", std::string(63, 'a') + "\xD6", 64, std::string(63, 'a')},
    {"DanglingLeadByteBeforeTheCut",
     std::string(62, 'a') + "\xD6"
                            "b",
     63, std::string(62, 'a')},
    {"SizeOneGivesEmpty", "abc", 1, ""},
};

class IniCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(IniCut, CutsAtCharacterBoundary)
{
    const CutCase &c = GetParam();
    IniPtr ini = FromBytes("[BASE]\nK = \"" + c.value + "\"\n");
    std::vector<char> buffer(c.bufferSize + 8, 'X');
    EXPECT_EQ(Ini_GetRawStringIntoBuffer(ini.get(), "BASE", "K", buffer.data(), c.bufferSize), 1);
    EXPECT_EQ(std::string(buffer.data()), c.expected);
    EXPECT_EQ(buffer[c.bufferSize], 'X') << "wrote beyond the buffer";
}

INSTANTIATE_TEST_SUITE_P(Buffers, IniCut, ::testing::ValuesIn(kCutCases),
                         [](const ::testing::TestParamInfo<CutCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(IniGetRawString, MissingItemEmptiesBufferAndSizeZeroWritesNothing)
{
    IniPtr ini = FromBytes("[BASE]\nK = v\n");
    char buffer[8] = "old";
    EXPECT_EQ(Ini_GetRawStringIntoBuffer(ini.get(), "BASE", "None", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    std::strcpy(buffer, "old");
    EXPECT_EQ(Ini_GetRawStringIntoBuffer(ini.get(), "BASE", "K", buffer, 0), 1);
    EXPECT_STREQ(buffer, "old");
    EXPECT_LT(Ini_GetRawStringIntoBuffer(nullptr, "BASE", "K", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

// ---------------------------------------------------------------- writing

// The file the configuration is saved as.
std::string SystemForm(int trans, const std::string &pw, const std::string &freq,
                       const std::string &add, const std::string &name)
{
    IniPtr ini(Ini_New(0));
    EXPECT_EQ(Ini_PutInt(ini.get(), "BASE", "Trans Type", trans), 0);
    EXPECT_EQ(Ini_PutRawString(ini.get(), "BASE", "Admin Password", pw.c_str()), 0);
    EXPECT_EQ(Ini_PutRawString(ini.get(), "BASE", "FreqCal File", freq.c_str()), 0);
    EXPECT_EQ(Ini_PutRawString(ini.get(), "BASE", "BtAdd File", add.c_str()), 0);
    EXPECT_EQ(Ini_PutRawString(ini.get(), "BASE", "BtName File", name.c_str()), 0);
    TempFolder folder;
    const std::string path = folder.path() + "/Cfg.ini";
    EXPECT_EQ(Ini_WriteToFile(ini.get(), path.c_str()), 0);
    return ReadFile(path);
}

TEST(IniWrite, WritesExactSystemForm)
{
    EXPECT_EQ(SystemForm(-3, "p\\w\"d", "C:\\cal\\f.txt", " a ", ""),
              "[BASE]\r\n"
              "Trans Type = -3\r\n"
              "Admin Password = \"p\\w\"d\"\r\n"
              "FreqCal File = \"C:\\cal\\f.txt\"\r\n"
              "BtAdd File = \" a \"\r\n"
              "BtName File = \"\"\r\n"
              "\r\n");
}

struct PieceCase {
    const char *name;
    std::string value;
    std::vector<std::string> lines; // the "Admin Password" lines as written
};

std::ostream &operator<<(std::ostream &os, const PieceCase &c) { return os << c.name; }

const std::string kA80(80, 'a');
const std::string kB79(79, 'b');
const std::string kDb = "\xD6\xD0"; // one double-byte character

const PieceCase kPieceCases[] = {
    {"Exactly80OneLine", kA80, {"Admin Password = \"" + kA80 + "\""}},
    {"Of81",
     kA80 + "z",
     {"Admin Password Line0001 = \"" + kA80 + "\"", "Admin Password Line0002 = \"z\""}},
    {"Of100",
     std::string(100, 'c'),
     {"Admin Password Line0001 = \"" + std::string(80, 'c') + "\"",
      "Admin Password Line0002 = \"" + std::string(20, 'c') + "\""}},
    {"Of254",
     std::string(254, 'd'),
     {"Admin Password Line0001 = \"" + std::string(80, 'd') + "\"",
      "Admin Password Line0002 = \"" + std::string(80, 'd') + "\"",
      "Admin Password Line0003 = \"" + std::string(80, 'd') + "\"",
      "Admin Password Line0004 = \"" + std::string(14, 'd') + "\""}},
    // The 80th byte would begin a double-byte character: the piece holds 79.
    {"DoubleByteAt80",
     kB79 + kDb + "e",
     {"Admin Password Line0001 = \"" + kB79 + "\"", "Admin Password Line0002 = \"" + kDb + "e\""}},
    {"DoubleByteEndsAt80",
     std::string(78, 'b') + kDb + "e",
     {"Admin Password Line0001 = \"" + std::string(78, 'b') + kDb + "\"",
      "Admin Password Line0002 = \"e\""}},
};

class IniPieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(IniPieces, WritesPiecesAndReadsThemBackWhole)
{
    const PieceCase &c = GetParam();
    std::string expected = "[BASE]\r\nTrans Type = 1\r\n";
    for (const std::string &line : c.lines)
        expected += line + "\r\n";
    expected += "FreqCal File = \"f\"\r\nBtAdd File = \"a\"\r\nBtName File = \"n\"\r\n\r\n";
    const std::string written = SystemForm(1, c.value, "f", "a", "n");
    EXPECT_EQ(written, expected);

    IniPtr ini = FromBytes(written);
    EXPECT_EQ(GetText(ini.get(), "BASE", "Admin Password", 255), std::make_pair(1, c.value));
    EXPECT_EQ(GetText(ini.get(), "BASE", "FreqCal File"), std::make_pair(1, "f"s));
}

INSTANTIATE_TEST_SUITE_P(Lengths, IniPieces, ::testing::ValuesIn(kPieceCases),
                         [](const ::testing::TestParamInfo<PieceCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(IniPut, ReplacesExistingKeyAndAddsSectionsInOrder)
{
    IniPtr ini(Ini_New(0));
    ASSERT_EQ(Ini_PutInt(ini.get(), "BASE", "A", 1), 0);
    ASSERT_EQ(Ini_PutRawString(ini.get(), "Other", "B", "x"), 0);
    ASSERT_EQ(Ini_PutRawString(ini.get(), "base", " a ", "two"), 0);
    ASSERT_EQ(Ini_PutInt(ini.get(), "BASE", "C", 3), 0);
    TempFolder folder;
    const std::string path = folder.path() + "/x.ini";
    ASSERT_EQ(Ini_WriteToFile(ini.get(), path.c_str()), 0);
    EXPECT_EQ(ReadFile(path), "[BASE]\r\nA = \"two\"\r\nC = 3\r\n\r\n[Other]\r\nB = \"x\"\r\n\r\n");
}

struct BadPut {
    const char *name;
    const char *section;
    std::string key;
    std::string value;
};

std::ostream &operator<<(std::ostream &os, const BadPut &c) { return os << c.name; }

const BadPut kBadPuts[] = {
    {"ValueWithLineFeed", "BASE", "K", "a\nb"},
    {"ValueWithCarriageReturn", "BASE", "K", "a\rb"},
    {"KeyWithEquals", "BASE", "K=1", "v"},
    {"KeyLikeComment", "BASE", ";K", "v"},
    {"KeyLikeSection", "BASE", "[K]", "v"},
    {"BlankKey", "BASE", "  ", "v"},
    {"EmptySection", "", "K", "v"},
    {"SectionWithLineEnd", "BA\nSE", "K", "v"},
    {"LineBeyond255", "BASE", std::string(170, 'k'), std::string(81, 'v')},
};

class IniBadPut : public ::testing::TestWithParam<BadPut> {};

TEST_P(IniBadPut, IsRefusedAndChangesNothing)
{
    const BadPut &c = GetParam();
    IniPtr ini = FromBytes("[BASE]\nK = old\n");
    EXPECT_LT(Ini_PutRawString(ini.get(), c.section, c.key.c_str(), c.value.c_str()), 0);
    EXPECT_EQ(GetText(ini.get(), "BASE", "K"), std::make_pair(1, "old"s));
    TempFolder folder;
    const std::string path = folder.path() + "/x.ini";
    ASSERT_EQ(Ini_WriteToFile(ini.get(), path.c_str()), 0);
    EXPECT_EQ(ReadFile(path), "[BASE]\r\nK = old\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(Inputs, IniBadPut, ::testing::ValuesIn(kBadPuts),
                         [](const ::testing::TestParamInfo<BadPut> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- replace

class IniReplace : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder_.path().empty());
        path_ = folder_.path() + "/Cfg.ini";
        ini_.reset(Ini_New(0));
        ASSERT_EQ(Ini_PutInt(ini_.get(), "BASE", "Trans Type", 9), 0);
    }
    const char *path() const { return path_.c_str(); }

    static constexpr const char *kOld = "[BASE]\r\nTrans Type = 1\r\n; keep me\r\n";
    static constexpr const char *kNew = "[BASE]\r\nTrans Type = 9\r\n\r\n";
    TempFolder folder_;
    std::string path_;
    IniPtr ini_;
};

TEST_F(IniReplace, CreatesMissingFileInExistingFolder)
{
    const mode_t mask = umask(027);
    const int rc = Ini_WriteToFile(ini_.get(), path());
    umask(mask);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(ReadFile(path_), kNew);
    struct stat st;
    ASSERT_EQ(stat(path(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the bits of open() with 0666 under the mask";
    EXPECT_EQ(FolderEntries(folder_.path()), std::vector<std::string>{"Cfg.ini"});
}

TEST_F(IniReplace, ReplacedFileKeepsPermissionBits)
{
    WriteFile(path_, kOld);
    ASSERT_EQ(chmod(path(), 0640), 0);
    ASSERT_EQ(Ini_WriteToFile(ini_.get(), path()), 0);
    EXPECT_EQ(ReadFile(path_), kNew);
    struct stat st;
    ASSERT_EQ(stat(path(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderEntries(folder_.path()), std::vector<std::string>{"Cfg.ini"});
}

// A shared settings file keeps its owner and group, so that the other
// stations of its group can still write it. Only a process that may give a
// file away (root) can show the owner part.
TEST_F(IniReplace, ReplacedFileKeepsOwnerAndGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file another owner needs root";
    WriteFile(path_, kOld);
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;
    ASSERT_EQ(chown(path(), nobody, nogroup), 0);
    ASSERT_EQ(chmod(path(), 0664), 0);
    ASSERT_EQ(Ini_WriteToFile(ini_.get(), path()), 0);
    EXPECT_EQ(ReadFile(path_), kNew);
    struct stat st;
    ASSERT_EQ(stat(path(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody);
    EXPECT_EQ(st.st_gid, nogroup);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// A file without the owner-write bit is read-only even for a process that
// ignores permission bits (the tests may run as root).
TEST_F(IniReplace, ReadOnlyFileKeepsContent)
{
    WriteFile(path_, kOld);
    ASSERT_EQ(chmod(path(), 0444), 0);
    EXPECT_LT(Ini_WriteToFile(ini_.get(), path()), 0);
    EXPECT_EQ(ReadFile(path_), kOld);
    EXPECT_EQ(FolderEntries(folder_.path()), std::vector<std::string>{"Cfg.ini"});
}

TEST_F(IniReplace, MissingFolderFails)
{
    const std::string target = folder_.path() + "/Config/Cfg.ini";
    EXPECT_LT(Ini_WriteToFile(ini_.get(), target.c_str()), 0);
    EXPECT_TRUE(FolderEntries(folder_.path()).empty());
}

TEST_F(IniReplace, FolderAsTargetFails)
{
    ASSERT_EQ(mkdir(path(), 0755), 0);
    EXPECT_LT(Ini_WriteToFile(ini_.get(), path()), 0);
    struct stat st;
    ASSERT_EQ(stat(path(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(FolderEntries(folder_.path()), std::vector<std::string>{"Cfg.ini"});
}

// A write that fails after the temporary file exists (the file-size limit
// stops it) removes the temporary file and leaves the target alone.
TEST_F(IniReplace, FailedWriteRemovesTemporaryFile)
{
    WriteFile(path_, kOld);
    // Well beyond the 64-byte limit set below.
    ASSERT_EQ(Ini_PutRawString(ini_.get(), "BASE", "K", std::string(200, 'x').c_str()), 0);

    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int rc = Ini_WriteToFile(ini_.get(), path());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_LT(rc, 0);
    EXPECT_EQ(ReadFile(path_), kOld);
    EXPECT_EQ(FolderEntries(folder_.path()), std::vector<std::string>{"Cfg.ini"});
}

// ---------------------------------------------------------------- links

std::string LinkContent(const std::string &path)
{
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

bool IsLink(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// What a folder holds for the link cases: files (with their mode), folders
// and links, by path within the test folder.
struct Entry {
    enum Kind { File, Folder, Link } kind;
    const char *path;
    const char *content; // a file's text or a link's content
    mode_t mode;
};

struct LinkCase {
    const char *name;
    std::vector<Entry> entries;
    bool saved;           // whether the save succeeds
    const char *file;     // the file the save writes, or null
    std::string expected; // that file's text afterwards
};

std::ostream &operator<<(std::ostream &os, const LinkCase &c) { return os << c.name; }

const char kLinkOld[] = "[BASE]\r\nTrans Type = 1\r\n";
const char kLinkNew[] = "[BASE]\r\nTrans Type = 9\r\n\r\n";

// Config/Cfg.ini is the link saved through; "@" in a link's content stands
// for the test folder.
const LinkCase kLinkCases[] = {
    {"AbsoluteLinkToFileElsewhere",
     {{Entry::File, "shared/Cfg.ini", kLinkOld, 0640},
      {Entry::Link, "Config/Cfg.ini", "@/shared/Cfg.ini", 0}},
     true,
     "shared/Cfg.ini",
     kLinkNew},
    {"ChainOfRelativeLinks",
     {{Entry::File, "shared/real.ini", kLinkOld, 0644},
      {Entry::Link, "shared/current.ini", "real.ini", 0},
      {Entry::Link, "Config/Cfg.ini", "../shared/current.ini", 0}},
     true,
     "shared/real.ini",
     kLinkNew},
    {"LinkToMissingFileCreatesIt",
     {{Entry::Folder, "shared", nullptr, 0755},
      {Entry::Link, "Config/Cfg.ini", "../shared/new.ini", 0}},
     true,
     "shared/new.ini",
     kLinkNew},
    {"LinkToReadOnlyFile",
     {{Entry::File, "shared/Cfg.ini", kLinkOld, 0444},
      {Entry::Link, "Config/Cfg.ini", "../shared/Cfg.ini", 0}},
     false,
     "shared/Cfg.ini",
     kLinkOld},
    {"LinkToFolder",
     {{Entry::Folder, "shared", nullptr, 0755}, {Entry::Link, "Config/Cfg.ini", "../shared", 0}},
     false,
     nullptr,
     ""},
    {"LinkToItself", {{Entry::Link, "Config/Cfg.ini", "Cfg.ini", 0}}, false, nullptr, ""},
    {"LinkToMissingFolder",
     {{Entry::Link, "Config/Cfg.ini", "../gone/Cfg.ini", 0}},
     false,
     nullptr,
     ""},
};

std::string LinkText(const Entry &e, const std::string &root)
{
    return e.content[0] == '@' ? root + (e.content + 1) : std::string(e.content);
}

class IniLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(IniLinks, SaveReplacesTheFileAtTheEndAndKeepsTheLinks)
{
    const LinkCase &c = GetParam();
    TempFolder folder;
    const std::string root = folder.path();
    ASSERT_EQ(mkdir((root + "/Config").c_str(), 0755), 0);
    for (const Entry &e : c.entries) {
        const std::string path = root + "/" + e.path;
        const std::string parent = path.substr(0, path.rfind('/'));
        mkdir(parent.c_str(), 0755);
        if (e.kind == Entry::File) {
            WriteFile(path, e.content);
            ASSERT_EQ(chmod(path.c_str(), e.mode), 0);
        } else if (e.kind == Entry::Folder) {
            ASSERT_EQ(mkdir(path.c_str(), e.mode), 0);
        } else {
            ASSERT_EQ(symlink(LinkText(e, root).c_str(), path.c_str()), 0);
        }
    }
    IniPtr ini(Ini_New(0));
    ASSERT_EQ(Ini_PutInt(ini.get(), "BASE", "Trans Type", 9), 0);

    const std::string link = root + "/Config/Cfg.ini";
    const int rc = Ini_WriteToFile(ini.get(), link.c_str());
    if (c.saved)
        EXPECT_EQ(rc, 0);
    else
        EXPECT_LT(rc, 0);

    for (const Entry &e : c.entries) {
        const std::string path = root + "/" + e.path;
        if (e.kind == Entry::Link) {
            EXPECT_TRUE(IsLink(path)) << e.path << " is still a link";
            EXPECT_EQ(LinkContent(path), LinkText(e, root)) << e.path;
        } else if (e.kind == Entry::File) {
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, e.mode) << e.path << " keeps its permission bits";
        }
    }
    if (c.file != nullptr) {
        EXPECT_EQ(ReadFile(root + "/" + c.file), c.expected);
    }
    for (const char *sub : {"Config", "shared"}) {
        for (const std::string &name : FolderEntries(root + "/" + sub))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << sub << "/" << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, IniLinks, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- leftovers

// A process that has ended and been waited for; its id names no process.
pid_t EndedProcess()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// A process that holds exclusive flock() locks on files until it is killed,
// as a save in progress elsewhere holds its temporary file. It runs only
// system calls after the fork.
class LockHolder {
public:
    LockHolder()
    {
        if (pipe(request_) != 0 || pipe(reply_) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0)
            Serve();
        close(request_[0]);
        close(reply_[1]);
    }
    ~LockHolder()
    {
        Release();
        close(request_[1]);
        close(reply_[0]);
    }
    pid_t pid() const { return pid_; }
    // Whether the holder opened path and took the lock on it.
    bool Lock(const std::string &path)
    {
        const std::string line = path + "\n";
        char answer = 0;
        return pid_ > 0 &&
               write(request_[1], line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
               read(reply_[0], &answer, 1) == 1 && answer == '1';
    }
    // Kills the holder; the kernel drops its locks as its files close.
    void Release()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    [[noreturn]] void Serve()
    {
        close(request_[1]);
        close(reply_[0]);
        static char path[4096];
        std::size_t length = 0;
        char c;
        while (read(request_[0], &c, 1) == 1) {
            if (c != '\n') {
                if (length + 1 < sizeof path)
                    path[length++] = c;
                continue;
            }
            path[length] = '\0';
            length = 0;
            const int fd = open(path, O_RDWR | O_CLOEXEC);
            const char answer = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
            if (write(reply_[1], &answer, 1) != 1)
                _exit(1);
        }
        for (;;)
            pause();
    }

    int request_[2] = {-1, -1};
    int reply_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// The next save removes exactly the temporary files that ended saves of the
// same file left: regular files of the name form that no save holds locked,
// whatever the pid in the name. A file locked by a live process stays (a
// save on another station sharing the folder: its pid means nothing here),
// so does one that this process holds locked on another descriptor (a save
// in another thread); once the lock is gone, the next save removes them.
TEST(IniLeftovers, NextSaveRemovesOnlyLeftoversOfTheSameFile)
{
    TempFolder folder;
    const std::string dir = folder.path();
    const std::string path = dir + "/Cfg.ini";
    WriteFile(path, kLinkOld);
    WriteFile(dir + "/victim", "keep");
    LockHolder holder;
    ASSERT_GT(holder.pid(), 0);
    const std::string ended = std::to_string(EndedProcess());
    const std::string live = std::to_string(holder.pid());
    const std::string self = std::to_string(getpid());

    enum class Lock { None, OtherProcess, ThisProcess };
    struct Case {
        std::string name;
        Entry::Kind kind;
        Lock lock;    // who holds the file locked during the first save
        bool removed; // by the first save
    };
    const Case cases[] = {
        {"Cfg.ini.tmp" + ended + ".0", Entry::File, Lock::None, true},
        {"Cfg.ini.tmp" + ended + ".4294967295", Entry::File, Lock::None, true},
        {"Cfg.ini.tmp" + self + ".4000000000", Entry::File, Lock::None, true},
        // A running process's pid alone no longer keeps a file: its saves
        // hold their files locked, so an unlocked one is a leftover (of a
        // killed process whose pid came round again, say).
        {"Cfg.ini.tmp" + live + ".3", Entry::File, Lock::None, true},
        {"Cfg.ini.tmp" + ended + ".5", Entry::File, Lock::OtherProcess, false},
        {"Cfg.ini.tmp" + live + ".6", Entry::File, Lock::OtherProcess, false},
        {"Cfg.ini.tmp" + self + ".7", Entry::File, Lock::ThisProcess, false},
        {"Cfg.ini.tmp" + ended + ".1", Entry::Link, Lock::None, false},
        {"Cfg.ini.tmp" + ended + ".2", Entry::Folder, Lock::None, false},
        {"Other.ini.tmp" + ended + ".1", Entry::File, Lock::None, false},
        {"cfg.ini.tmp" + ended + ".1", Entry::File, Lock::None, false},
        {"Cfg.ini.tmp" + ended, Entry::File, Lock::None, false},
        {"Cfg.ini.tmp" + ended + ".", Entry::File, Lock::None, false},
        {"Cfg.ini.tmp0" + ended + ".1", Entry::File, Lock::None, false},
        {"Cfg.ini.tmp" + ended + ".01", Entry::File, Lock::None, false},
        {"Cfg.ini.tmp" + ended + ".1.bak", Entry::File, Lock::None, false},
        {"Cfg.ini.tmp" + ended + ".4294967296", Entry::File, Lock::None, false},
        {"Cfg.ini.tmp0.1", Entry::File, Lock::None, false},
        {"Cfg.ini.tmp.1", Entry::File, Lock::None, false},
        {"Cfg.ini.bak", Entry::File, Lock::None, false},
        {"x.Cfg.ini.tmp" + ended + ".1", Entry::File, Lock::None, false},
    };
    std::vector<int> ownLocks;
    for (const Case &c : cases) {
        const std::string p = dir + "/" + c.name;
        if (c.kind == Entry::File)
            WriteFile(p, "left");
        else if (c.kind == Entry::Folder)
            ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
        else
            ASSERT_EQ(symlink("victim", p.c_str()), 0);
        if (c.lock == Lock::OtherProcess) {
            ASSERT_TRUE(holder.Lock(p)) << c.name;
        } else if (c.lock == Lock::ThisProcess) {
            const int fd = open(p.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ownLocks.push_back(fd);
            ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        }
    }

    IniPtr ini(Ini_New(0));
    ASSERT_EQ(Ini_PutInt(ini.get(), "BASE", "Trans Type", 9), 0);
    for (const bool locked : {true, false}) {
        ASSERT_EQ(Ini_WriteToFile(ini.get(), path.c_str()), 0) << (locked ? "locked" : "released");
        const std::vector<std::string> names = FolderEntries(dir);
        std::size_t kept = 0;
        for (const Case &c : cases) {
            const bool gone = c.removed || (!locked && c.lock != Lock::None);
            const bool present = std::find(names.begin(), names.end(), c.name) != names.end();
            EXPECT_EQ(present, !gone) << c.name << (locked ? " while locked" : " once released");
            kept += !gone;
        }
        EXPECT_EQ(ReadFile(dir + "/victim"), "keep");
        EXPECT_EQ(names.size(), 2 + kept) << "Cfg.ini, victim and the kept names";
        holder.Release();
        for (const int fd : ownLocks)
            close(fd);
        ownLocks.clear();
    }
}

// A save elsewhere may take a new temporary file for a leftover in the
// instant between its creation and its lock. The save that made it leaves
// that file alone and carries on under the next number. The hook acts in
// that very instant: another save of the same file (from another object)
// runs and removes the file, or a cleaner takes the file's lock and keeps
// it (it would remove the file next).
enum class Intruder { OtherSave, LockingCleaner };
struct IntruderCase {
    const char *name;
    Intruder intruder;
};
std::ostream &operator<<(std::ostream &os, const IntruderCase &c) { return os << c.name; }

struct CreatedHookState {
    Intruder intruder = Intruder::OtherSave;
    const char *path = nullptr;
    IniText other = nullptr;
    int otherResult = 1;
    int cleanerFd = -1;
    std::vector<std::string> created;
};
CreatedHookState createdHook;

void IntrudeOnFirstCreate(const char *tempPath)
{
    createdHook.created.push_back(tempPath);
    if (createdHook.created.size() != 1)
        return;
    if (createdHook.intruder == Intruder::OtherSave) {
        createdHook.otherResult = Ini_WriteToFile(createdHook.other, createdHook.path);
    } else {
        createdHook.cleanerFd = open(tempPath, O_RDWR | O_CLOEXEC);
        createdHook.otherResult = flock(createdHook.cleanerFd, LOCK_EX | LOCK_NB);
    }
}

class IniTempIntruder : public ::testing::TestWithParam<IntruderCase> {};

TEST_P(IniTempIntruder, SaveLeavesItsTakenFileAndUsesANewOne)
{
    TempFolder folder;
    const std::string path = folder.path() + "/Cfg.ini";
    WriteFile(path, kLinkOld);
    IniPtr mine(Ini_New(0));
    IniPtr other(Ini_New(0));
    ASSERT_EQ(Ini_PutInt(mine.get(), "BASE", "Trans Type", 9), 0);
    ASSERT_EQ(Ini_PutInt(other.get(), "BASE", "Trans Type", 5), 0);
    createdHook = CreatedHookState{GetParam().intruder, path.c_str(), other.get(), 1, -1, {}};
    testhooks::SetIniTempCreatedHook(IntrudeOnFirstCreate);
    const int rc = Ini_WriteToFile(mine.get(), path.c_str());
    testhooks::SetIniTempCreatedHook(nullptr);

    EXPECT_EQ(createdHook.otherResult, 0);
    EXPECT_EQ(rc, 0) << "the save lost its temporary file";
    EXPECT_EQ(ReadFile(path), kLinkNew);
    // Mine, the other save's if any, then mine again under a new number.
    const std::vector<std::string> &created = createdHook.created;
    ASSERT_EQ(created.size(), GetParam().intruder == Intruder::OtherSave ? 3u : 2u);
    EXPECT_EQ(created.front().substr(0, created.front().rfind('.')),
              created.back().substr(0, created.back().rfind('.')));
    EXPECT_NE(created.front(), created.back());
    std::vector<std::string> expected{"Cfg.ini"};
    if (createdHook.cleanerFd >= 0)
        expected.push_back(created.front().substr(created.front().rfind('/') + 1));
    std::vector<std::string> names = FolderEntries(folder.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
    if (createdHook.cleanerFd >= 0) {
        // The cleaner's file, untouched, is the cleaner's to remove.
        EXPECT_EQ(ReadFile(created.front()), "");
        unlink(created.front().c_str());
        close(createdHook.cleanerFd);
    }
}

const IntruderCase kIntruderCases[] = {
    {"AnotherSaveRemovesIt", Intruder::OtherSave},
    {"ACleanerHoldsItsLock", Intruder::LockingCleaner},
};

INSTANTIATE_TEST_SUITE_P(BeforeTheLock, IniTempIntruder, ::testing::ValuesIn(kIntruderCases),
                         [](const ::testing::TestParamInfo<IntruderCase> &info) {
                             return std::string(info.param.name);
                         });

// Saves of one file at the same time, from two threads and another process,
// never take each other's temporary file away: every save succeeds.
TEST(IniLeftovers, SimultaneousSavesOfOneFileAllSucceed)
{
    TempFolder folder;
    const std::string path = folder.path() + "/Cfg.ini";
    // One object for each saver: an object is not for two threads at once.
    IniPtr objects[2];
    for (IniPtr &ini : objects) {
        ini.reset(Ini_New(0));
        ASSERT_EQ(
            Ini_PutRawString(ini.get(), "BASE", "Admin Password", std::string(200, 'p').c_str()),
            0);
    }
    ASSERT_EQ(Ini_WriteToFile(objects[0].get(), path.c_str()), 0);
    const std::string text = ReadFile(path);
    constexpr int kSaves = 150;
    auto saves = [&](IniText ini) {
        int failures = 0;
        for (int i = 0; i < kSaves; ++i)
            failures += Ini_WriteToFile(ini, path.c_str()) != 0;
        return failures;
    };

    // Only the INI library runs in the child, which ends with _exit.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(saves(objects[0].get()) == 0 ? 0 : 1);
    int threadFailures = 0;
    std::thread thread([&] { threadFailures = saves(objects[1].get()); });
    const int failures = saves(objects[0].get());
    thread.join();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "a save in the other process failed";
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(threadFailures, 0);
    EXPECT_EQ(ReadFile(path), text);
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"Cfg.ini"});
}

// ---------------------------------------------------------------- killed saves

// A child process saves two texts by turns until it is killed at a random
// moment, a few hundred times. Each time Cfg.ini holds one of the two texts
// byte for byte with its permission bits unchanged; a temporary file left
// behind is readable by its owner alone, unless it holds a whole text
// already (killed in the instant between its taking the target's bits and
// the rename, which few kills can hit); and the next save removes it.
TEST(IniKilledSave, TargetIsOldOrNewAndLeftoversArePrivateAndGoAway)
{
    TempFolder folder;
    const std::string dir = folder.path();
    const std::string path = dir + "/Cfg.ini";
    // Cfg.ini's keys and enough further lines that writing takes a moment.
    IniPtr texts[2];
    std::string bytes[2];
    for (int t = 0; t < 2; ++t) {
        texts[t].reset(Ini_New(0));
        ASSERT_EQ(Ini_PutInt(texts[t].get(), "BASE", "Trans Type", t), 0);
        ASSERT_EQ(
            Ini_PutRawString(texts[t].get(), "BASE", "Admin Password", t ? "new pw" : "old pw"), 0);
        for (int i = 0; i < 2000; ++i) {
            const std::string key = "K" + std::to_string(i);
            ASSERT_EQ(Ini_PutRawString(texts[t].get(), "Pad", key.c_str(),
                                       std::string(100, "on"[t]).c_str()),
                      0);
        }
        ASSERT_EQ(Ini_WriteToFile(texts[t].get(), path.c_str()), 0);
        bytes[t] = ReadFile(path);
    }
    // One save's duration sets the range of the kill moments.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(Ini_WriteToFile(texts[0].get(), path.c_str()), 0);
    const auto saveUs = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - before)
                            .count();
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);

    std::mt19937 rng(20250815);
    std::uniform_int_distribution<long> delayUs(0, 3 * saveUs + 100);
    const auto start = std::chrono::steady_clock::now();
    int kills = 0;
    int leftovers = 0;
    int readableLeftovers = 0;
    while (kills < 300 && std::chrono::steady_clock::now() - start < std::chrono::seconds(6)) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only the INI library runs here (and one write to tell that the
            // saves begin); the loop ends by the kill.
            close(ready[0]);
            if (write(ready[1], "", 1) != 1)
                _exit(1);
            for (int t = 1;; t ^= 1)
                Ini_WriteToFile(texts[t].get(), path.c_str());
        }
        close(ready[1]);
        char byte;
        const ssize_t got = read(ready[0], &byte, 1);
        close(ready[0]);
        // The kill's moment is real time: it must fall anywhere in a save.
        if (got == 1)
            usleep(static_cast<useconds_t>(delayUs(rng)));
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, nullptr, 0), child);
        ASSERT_EQ(got, 1);
        ++kills;

        const std::string now = ReadFile(path);
        ASSERT_TRUE(now == bytes[0] || now == bytes[1]) << "after kill " << kills;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        ASSERT_EQ(st.st_mode & 07777, 0644u) << "after kill " << kills;
        for (const std::string &name : FolderEntries(dir)) {
            if (name == "Cfg.ini")
                continue;
            ASSERT_EQ(name.rfind("Cfg.ini.tmp" + std::to_string(child) + ".", 0), 0u) << name;
            ++leftovers;
            ASSERT_EQ(lstat((dir + "/" + name).c_str(), &st), 0);
            if ((st.st_mode & 077) != 0) {
                ++readableLeftovers;
                const std::string held = ReadFile(dir + "/" + name);
                ASSERT_TRUE(held == bytes[0] || held == bytes[1])
                    << name << " is readable by others while it is being written";
            }
        }
        ASSERT_EQ(Ini_WriteToFile(texts[0].get(), path.c_str()), 0);
        ASSERT_EQ(FolderEntries(dir), std::vector<std::string>{"Cfg.ini"})
            << "after kill " << kills;
    }
    RecordProperty("save_us", static_cast<int>(saveUs));
    RecordProperty("kills", kills);
    RecordProperty("leftovers", leftovers);
    RecordProperty("readable_leftovers", readableLeftovers);
    // Sanitizer builds, and a machine busy with the rest of the suite, fork
    // and save more slowly and kill fewer times within the time allowed.
    EXPECT_GE(kills, 20);
    EXPECT_GT(leftovers, 0) << "no kill hit a save while its temporary file existed";
    EXPECT_LE(readableLeftovers, std::max(1, kills / 10))
        << "temporary files were readable by others for more than an instant";
}

// ---------------------------------------------------------------- round trip

// A random code page 936 text of at most maxBytes bytes: single-byte
// characters (no line end, no zero byte; backslashes and quotes likely) and
// double-byte characters.
std::string RandomText(std::mt19937 &rng, std::size_t maxBytes)
{
    std::uniform_int_distribution<std::size_t> lengthDist(0, maxBytes);
    const std::size_t target = lengthDist(rng);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> lead(0x81, 0xFE);
    std::uniform_int_distribution<int> trail(0x40, 0xFD);
    std::uniform_int_distribution<int> single(0x01, 0x80);
    std::string text;
    while (text.size() < target) {
        const int k = kind(rng);
        if (k <= 2 && text.size() + 2 <= target) {
            int t = trail(rng);
            if (t >= 0x7F)
                ++t; // 0x7F is no second byte
            text += static_cast<char>(lead(rng));
            text += static_cast<char>(t);
        } else if (k == 3) {
            text += '\\';
        } else if (k == 4) {
            text += '"';
        } else if (k == 5) {
            text += (rng() & 1) ? ' ' : '\t';
        } else {
            int c;
            do {
                c = single(rng);
            } while (c == '\r' || c == '\n');
            text += static_cast<char>(c == 0x80 && (rng() & 1) ? 0xFF : c);
        }
    }
    return text;
}

TEST(IniRoundTrip, RandomValuesWithinLimitsReadBackUnchanged)
{
    std::mt19937 rng(20250814);
    TempFolder folder;
    const std::string path = folder.path() + "/Cfg.ini";
    struct Key {
        const char *name;
        std::size_t maxBytes;
    };
    const Key keys[] = {
        {"Admin Password", 254}, {"FreqCal File", 63}, {"BtAdd File", 63}, {"BtName File", 63}};
    for (int round = 0; round < 300; ++round) {
        const int trans = static_cast<int>(rng());
        std::vector<std::string> values;
        IniPtr out(Ini_New(0));
        ASSERT_EQ(Ini_PutInt(out.get(), "BASE", "Trans Type", trans), 0);
        for (const Key &key : keys) {
            values.push_back(RandomText(rng, key.maxBytes));
            ASSERT_EQ(Ini_PutRawString(out.get(), "BASE", key.name, values.back().c_str()), 0);
        }
        ASSERT_EQ(Ini_WriteToFile(out.get(), path.c_str()), 0);

        IniPtr in(Ini_New(0));
        ASSERT_EQ(Ini_ReadFromFile(in.get(), path.c_str()), 0);
        int readTrans = 0;
        ASSERT_EQ(Ini_GetInt(in.get(), "BASE", "Trans Type", &readTrans), 1) << "round " << round;
        EXPECT_EQ(readTrans, trans);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto got = GetText(in.get(), "BASE", keys[i].name, keys[i].maxBytes + 1);
            ASSERT_EQ(got, std::make_pair(1, values[i]))
                << "round " << round << " " << keys[i].name;
        }
    }
}

// Whatever the reader took from a file, a save writes so that it reads back
// as the same sections, keys and values. The texts are those the round-trip
// fuzzer starts from or found.
struct ReadBackCase {
    const char *name;
    std::string bytes;
};

std::ostream &operator<<(std::ostream &os, const ReadBackCase &c) { return os << c.name; }

const ReadBackCase kReadBackCases[] = {
    {"SavedFormWithPieces",
     "[BASE]\r\nTrans Type = 3\r\nAdmin Password Line0001 = \"" + std::string(80, 'p') +
         "\"\r\nAdmin Password Line0002 = \"qq\"\r\nBtName File = \"n \\\"x\\\" \"\r\n\r\n"},
    {"UnquotedValuesAndSections",
     "A = 1\n[ first ]\nKey=value\nQuote = \"\nHalf = \"open\n[second]\n K = \" b \" \n[first]\n"},
    {"LongUnquotedValueCutBeforeADoubleByteCharacter",
     "[BASE]\nName=" + std::string(79, 'a') + "\xD6\xD0" + std::string(60, 'b') + "\n"},
    // A key ending like a later piece, right after a value long enough for
    // pieces: on a line of its own it would be read as the next piece.
    {"PieceLikeKeyAfterALongValue",
     "[BASE]\nA = " + std::string(100, 'a') + "\nB Line0002 = y\nC Line7 = \"\"\n"},
    // A run whose first key, without its ending, still ends like a first
    // piece: on one line it would lose that ending too.
    {"JoinedKeyEndingLikeAFirstPiece", "[BASE]\nS Line0001 Line0001 = v\nT Line1 Line1 = \"\"\n"},
    // A section name ending in a lone first byte: written right before the
    // ']', that byte would take it as its second one.
    {"SectionNameEndingInALoneFirstByte", "[Oth\xF6r \xE4 ]\nK = v\n[\xE4\xE4\xE4 ]\nL = w\n"},
};

class IniReadBack : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(IniReadBack, SaveOfWhatWasReadReadsBackTheSame)
{
    TempFolder folder;
    const std::string path = folder.path() + "/Cfg.ini";
    IniPtr read = FromBytes(GetParam().bytes);
    ASSERT_EQ(Ini_WriteToFile(read.get(), path.c_str()), 0);
    IniPtr again(Ini_New(0));
    ASSERT_EQ(Ini_ReadFromFile(again.get(), path.c_str()), 0);
    const auto before = testhooks::IniContents(read.get());
    const auto after = testhooks::IniContents(again.get());
    ASSERT_EQ(after.size(), before.size()) << ReadFile(path);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].items, before[i].items) << "section " << before[i].name << ":\n"
                                                   << ReadFile(path);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, IniReadBack, ::testing::ValuesIn(kReadBackCases),
                         [](const ::testing::TestParamInfo<ReadBackCase> &info) {
                             return std::string(info.param.name);
                         });

// An item read from a line that a save cannot write within the reader's 255
// bytes (the blanks and quotes it adds, or a piece line's longer key) is
// refused, and the file stays as it was: the reader would cut the line.
TEST(IniReadBack, ItemThatCannotBeWrittenWithinTheLineLimitIsRefused)
{
    const std::string lines[] = {
        std::string(170, 'k') + "=" + std::string(84, 'v'),
        std::string(252, 'k') + "=vv",
    };
    for (const std::string &line : lines) {
        SCOPED_TRACE(line.substr(0, 20));
        ASSERT_LE(line.size(), std::size_t{INI_MAX_LINE_LENGTH});
        TempFolder folder;
        const std::string path = folder.path() + "/Cfg.ini";
        WriteFile(path, "old");
        IniPtr read = FromBytes("[BASE]\n" + line + "\n");
        ASSERT_EQ(testhooks::IniContents(read.get()).at(0).items.size(), 1u);
        EXPECT_EQ(Ini_WriteToFile(read.get(), path.c_str()), INI_ERR_LINE_TOO_LONG);
        EXPECT_EQ(ReadFile(path), "old");
        EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"Cfg.ini"});
    }
}

TEST(IniNew, HookMakesCreationFail)
{
    testhooks::FailNextIniNew(1);
    EXPECT_EQ(Ini_New(0), nullptr);
    IniPtr ini(Ini_New(0));
    EXPECT_NE(ini, nullptr);
}

} // namespace
