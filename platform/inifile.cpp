#include "platform/inifile.h"

#include "platform/cp936.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Item {
    std::string key;
    std::string value;
    bool quoted; // written between double quotes
};

struct Section {
    std::string name;
    std::vector<Item> items;
};

std::atomic<int> failNextNew{0};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsLead(char c) { return Cp936IsLeadByte(static_cast<unsigned char>(c)); }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// [begin, end) without blanks at either side. Blanks are never the second
// byte of a double-byte character, so cutting them keeps characters whole.
void Trim(const char *&begin, const char *&end)
{
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
}

std::string Trimmed(const char *text)
{
    const char *begin = text;
    const char *end = text + std::strlen(text);
    Trim(begin, end);
    return std::string(begin, end);
}

// Equality without regard to ASCII letter case. Double-byte characters are
// compared exactly: their second byte may look like an ASCII letter.
bool EqualNoCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    std::size_t i = 0;
    while (i < a.size()) {
        if (IsLead(a[i]) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
            i += 2;
        } else {
            if (FoldAscii(a[i]) != FoldAscii(b[i]))
                return false;
            ++i;
        }
    }
    return true;
}

// A piece key ends in a blank, "Line" (any letter case) and one or more
// digits. Sets *base to the key before that blank (trailing blanks removed)
// and *first to whether the digits give the number 1.
bool ParsePieceKey(const std::string &key, std::string *base, bool *first)
{
    std::size_t end = key.size();
    std::size_t digits = end;
    while (digits > 0 && key[digits - 1] >= '0' && key[digits - 1] <= '9')
        --digits;
    if (digits == end || digits < 5)
        return false;
    static const char word[] = "line";
    for (std::size_t k = 0; k < 4; ++k) {
        if (FoldAscii(key[digits - 4 + k]) != word[k])
            return false;
    }
    const std::size_t blank = digits - 5;
    if (!IsBlank(key[blank]))
        return false;
    std::size_t nonZero = digits;
    while (nonZero < end && key[nonZero] == '0')
        ++nonZero;
    *first = (end - nonZero == 1 && key[nonZero] == '1');
    if (base != nullptr) {
        const char *b = key.data();
        const char *e = key.data() + blank;
        Trim(b, e);
        base->assign(b, e);
    }
    return true;
}

// Turns bytes into sections, line by line. Bytes may come in any number of
// pieces; each line keeps at most INI_MAX_LINE_LENGTH bytes.
class Parser {
public:
    void Feed(const char *data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (c == '\r' || c == '\n' || c == '\0') {
                EndLine();
            } else if (length_ < INI_MAX_LINE_LENGTH) {
                line_[length_++] = c;
            }
        }
    }

    // Ends the last line and joins the piece items; the sections are then
    // ready to be taken.
    std::vector<Section> Finish()
    {
        EndLine();
        for (Section &section : sections_)
            JoinPieces(section);
        return std::move(sections_);
    }

private:
    void EndLine()
    {
        ParseLine(line_, line_ + length_);
        length_ = 0;
    }

    void ParseLine(const char *begin, const char *end)
    {
        while (begin < end && IsBlank(*begin))
            ++begin;
        if (begin == end || *begin == ';')
            return;
        if (*begin == '[') {
            ParseSection(begin, end);
            return;
        }
        // '=' is never the second byte of a double-byte character.
        const char *eq = static_cast<const char *>(
            std::memchr(begin, '=', static_cast<std::size_t>(end - begin)));
        if (eq == nullptr || sections_.empty())
            return;
        const char *keyBegin = begin;
        const char *keyEnd = eq;
        const char *valueBegin = eq + 1;
        const char *valueEnd = end;
        Trim(keyBegin, keyEnd);
        Trim(valueBegin, valueEnd);
        if (keyBegin == keyEnd || valueBegin == valueEnd)
            return;
        bool quoted = false;
        if (valueEnd - valueBegin >= 2 && *valueBegin == '"' && valueEnd[-1] == '"') {
            ++valueBegin;
            --valueEnd;
            quoted = true;
        }
        sections_.back().items.push_back(
            Item{std::string(keyBegin, keyEnd), std::string(valueBegin, valueEnd), quoted});
    }

    void ParseSection(const char *begin, const char *end)
    {
        // The last ']' character; a ']' byte inside a double-byte character
        // does not count.
        const char *close = nullptr;
        const char *p = begin + 1;
        while (p < end) {
            if (IsLead(*p) && p + 1 < end) {
                p += 2;
                continue;
            }
            if (*p == ']')
                close = p;
            ++p;
        }
        if (close == nullptr)
            return;
        for (const char *q = close + 1; q < end; ++q) {
            if (!IsBlank(*q))
                return;
        }
        const char *nameBegin = begin + 1;
        const char *nameEnd = close;
        Trim(nameBegin, nameEnd);
        if (nameBegin == nameEnd)
            return;
        sections_.push_back(Section{std::string(nameBegin, nameEnd), {}});
    }

    static void JoinPieces(Section &section)
    {
        std::vector<Item> joined;
        std::vector<Item> &items = section.items;
        std::size_t i = 0;
        while (i < items.size()) {
            std::string base;
            bool first = false;
            if (!ParsePieceKey(items[i].key, &base, &first) || !first) {
                joined.push_back(std::move(items[i]));
                ++i;
                continue;
            }
            Item run{std::move(base), std::move(items[i].value), true};
            ++i;
            while (i < items.size() && ParsePieceKey(items[i].key, nullptr, &first) && !first) {
                run.value += items[i].value;
                ++i;
            }
            joined.push_back(std::move(run));
        }
        items.swap(joined);
    }

    char line_[INI_MAX_LINE_LENGTH];
    std::size_t length_ = 0;
    std::vector<Section> sections_;
};

// Appends the lines of one item to out and returns the length of its
// longest line (line end excluded).
std::size_t RenderItem(const Item &item, std::string &out)
{
    std::size_t longest = 0;
    auto line = [&](const std::string &key, const char *value, std::size_t length,
                    bool quoted) {
        const std::size_t start = out.size();
        out += key;
        out += " = ";
        if (quoted)
            out += '"';
        out.append(value, length);
        if (quoted)
            out += '"';
        if (out.size() - start > longest)
            longest = out.size() - start;
        out += "\r\n";
    };
    const std::string &v = item.value;
    if (v.size() <= INI_PIECE_LENGTH) {
        line(item.key, v.data(), v.size(), item.quoted);
        return longest;
    }
    std::size_t offset = 0;
    int number = 1;
    char suffix[32];
    while (offset < v.size()) {
        std::size_t take = v.size() - offset;
        if (take > INI_PIECE_LENGTH)
            take = Cp936PrefixLength(v.data() + offset, take, INI_PIECE_LENGTH);
        std::snprintf(suffix, sizeof suffix, " Line%04d", number);
        line(item.key + suffix, v.data() + offset, take, true);
        offset += take;
        ++number;
    }
    return longest;
}

bool ValidName(const std::string &name, bool isKey)
{
    if (name.empty() || name.find_first_of("\r\n") != std::string::npos)
        return false;
    if (isKey && (name.find('=') != std::string::npos || name[0] == ';' || name[0] == '['))
        return false;
    return true;
}

int ParseInt(const std::string &text, int *value)
{
    const char *p = text.c_str();
    while (IsBlank(*p))
        ++p;
    if (*p == '\0')
        return 0;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    if (*p < '0' || *p > '9')
        return INI_ERR_INVALID_INTEGER;
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    bool tooLarge = false;
    while (*p >= '0' && *p <= '9') {
        if (!tooLarge) {
            magnitude = magnitude * 10 + (*p - '0');
            if (magnitude > limit)
                tooLarge = true;
        }
        ++p;
    }
    while (IsBlank(*p))
        ++p;
    if (*p != '\0' || tooLarge)
        return INI_ERR_INVALID_INTEGER;
    *value = static_cast<int>(negative ? -magnitude : magnitude);
    return 1;
}

// Writes all of text to fd; false on any error.
bool WriteAll(int fd, const std::string &text)
{
    const char *p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Flushes the folder entry of a replaced file to the disk. The replace has
// already happened, so a failure here changes nothing for the caller.
void SyncFolderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    std::string folder = ".";
    if (slash != std::string::npos)
        folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

struct IniTextStruct {
    std::vector<Section> sections;
};

namespace {

const Section *FindSection(const IniTextStruct *ini, const char *name)
{
    const std::string wanted = Trimmed(name);
    for (const Section &section : ini->sections) {
        if (EqualNoCase(section.name, wanted))
            return &section;
    }
    return nullptr;
}

const Item *FindItem(const IniTextStruct *ini, const char *section, const char *itemName)
{
    const Section *found = FindSection(ini, section);
    if (found == nullptr)
        return nullptr;
    const std::string wanted = Trimmed(itemName);
    for (const Item &item : found->items) {
        if (EqualNoCase(item.key, wanted))
            return &item;
    }
    return nullptr;
}

// Adds or replaces one item; the object is unchanged on any failure.
int PutItem(IniTextStruct *ini, const char *section, const char *itemName, std::string value,
            bool quoted)
{
    try {
        const std::string name = Trimmed(section);
        Item item{Trimmed(itemName), std::move(value), quoted};
        if (!ValidName(name, false) || !ValidName(item.key, true))
            return INI_ERR_BAD_NAME;
        if (item.value.find_first_of("\r\n") != std::string::npos)
            return INI_ERR_BAD_VALUE;
        std::string scratch;
        if (name.size() + 2 > INI_MAX_LINE_LENGTH ||
            RenderItem(item, scratch) > INI_MAX_LINE_LENGTH)
            return INI_ERR_LINE_TOO_LONG;

        Section *target = const_cast<Section *>(FindSection(ini, name.c_str()));
        if (target == nullptr) {
            ini->sections.push_back(Section{name, {}});
            target = &ini->sections.back();
            try {
                target->items.push_back(std::move(item));
            } catch (...) {
                ini->sections.pop_back();
                throw;
            }
            return 0;
        }
        for (Item &existing : target->items) {
            if (EqualNoCase(existing.key, item.key)) {
                existing.value.swap(item.value);
                existing.quoted = item.quoted;
                return 0;
            }
        }
        target->items.push_back(std::move(item));
        return 0;
    } catch (const std::bad_alloc &) {
        return INI_ERR_OUT_OF_MEMORY;
    }
}

} // namespace

IniText Ini_New(int /*automaticSorting*/)
{
    int pending = failNextNew.load();
    while (pending > 0) {
        if (failNextNew.compare_exchange_weak(pending, pending - 1))
            return nullptr;
    }
    return new (std::nothrow) IniTextStruct;
}

void Ini_Dispose(IniText ini) { delete ini; }

namespace {

int Adopt(IniText ini, Parser &parser)
{
    try {
        std::vector<Section> read = parser.Finish();
        ini->sections.reserve(ini->sections.size() + read.size());
        for (Section &section : read)
            ini->sections.push_back(std::move(section));
        return 0;
    } catch (const std::bad_alloc &) {
        return INI_ERR_OUT_OF_MEMORY;
    }
}

} // namespace

int Ini_ReadFromMemory(IniText ini, const char *data, std::size_t size)
{
    if (ini == nullptr || (data == nullptr && size > 0))
        return INI_ERR_BAD_ARGUMENT;
    try {
        Parser parser;
        parser.Feed(data, size);
        return Adopt(ini, parser);
    } catch (const std::bad_alloc &) {
        return INI_ERR_OUT_OF_MEMORY;
    }
}

int Ini_ReadFromFile(IniText ini, const char *pathname)
{
    if (ini == nullptr || pathname == nullptr)
        return INI_ERR_BAD_ARGUMENT;
    std::FILE *file = std::fopen(pathname, "rb");
    if (file == nullptr)
        return INI_ERR_CANNOT_OPEN;
    int result = 0;
    try {
        Parser parser;
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            parser.Feed(chunk, n);
        if (std::ferror(file))
            result = INI_ERR_READ;
        else
            result = Adopt(ini, parser);
    } catch (const std::bad_alloc &) {
        result = INI_ERR_OUT_OF_MEMORY;
    }
    std::fclose(file);
    return result;
}

int Ini_WriteToFile(IniText ini, const char *pathname)
{
    if (ini == nullptr || pathname == nullptr || pathname[0] == '\0')
        return INI_ERR_BAD_ARGUMENT;
    std::string text;
    std::string tempPath;
    try {
        for (const Section &section : ini->sections) {
            text += '[';
            text += section.name;
            text += "]\r\n";
            for (const Item &item : section.items)
                RenderItem(item, text);
            text += "\r\n";
        }
        tempPath = pathname;
    } catch (const std::bad_alloc &) {
        return INI_ERR_OUT_OF_MEMORY;
    }

    // The target must be updatable. The owner-write bit is tested as well as
    // the open, since a process that ignores permission bits would open a
    // read-only file all the same.
    struct stat old;
    bool exists = false;
    if (::stat(pathname, &old) == 0) {
        if (!S_ISREG(old.st_mode) || (old.st_mode & S_IWUSR) == 0)
            return INI_ERR_READ_ONLY;
        const int probe = ::open(pathname, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (probe < 0)
            return INI_ERR_READ_ONLY;
        ::close(probe);
        exists = true;
    } else if (errno != ENOENT) {
        return INI_ERR_CANNOT_CREATE;
    }

    // The temporary file sits beside the target, so the rename below stays
    // within one file system.
    int fd = -1;
    try {
        const std::string prefix = tempPath + ".tmp" + std::to_string(::getpid()) + ".";
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            tempPath = prefix + std::to_string(counter.fetch_add(1));
            fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
    } catch (const std::bad_alloc &) {
        return INI_ERR_OUT_OF_MEMORY;
    }
    if (fd < 0)
        return INI_ERR_CANNOT_CREATE;

    bool ok = true;
    if (exists && ::fchmod(fd, old.st_mode & 07777) != 0)
        ok = false;
    if (ok && !WriteAll(fd, text))
        ok = false;
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(tempPath.c_str(), pathname) != 0)
        ok = false;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return INI_ERR_WRITE;
    }
    SyncFolderOf(pathname);
    return 0;
}

int Ini_GetInt(IniText ini, const char *section, const char *itemName, int *value)
{
    if (ini == nullptr || section == nullptr || itemName == nullptr || value == nullptr)
        return INI_ERR_BAD_ARGUMENT;
    try {
        const Item *item = FindItem(ini, section, itemName);
        if (item == nullptr)
            return 0;
        return ParseInt(item->value, value);
    } catch (const std::bad_alloc &) {
        return INI_ERR_OUT_OF_MEMORY;
    }
}

int Ini_GetRawStringIntoBuffer(IniText ini, const char *section, const char *itemName,
                               char *buffer, std::size_t bufferSize)
{
    if (buffer == nullptr && bufferSize > 0)
        return INI_ERR_BAD_ARGUMENT;
    if (bufferSize > 0)
        buffer[0] = '\0';
    if (ini == nullptr || section == nullptr || itemName == nullptr)
        return INI_ERR_BAD_ARGUMENT;
    try {
        const Item *item = FindItem(ini, section, itemName);
        if (item == nullptr)
            return 0;
        if (bufferSize > 0) {
            const std::size_t n =
                Cp936PrefixLength(item->value.data(), item->value.size(), bufferSize - 1);
            std::memcpy(buffer, item->value.data(), n);
            buffer[n] = '\0';
        }
        return 1;
    } catch (const std::bad_alloc &) {
        return INI_ERR_OUT_OF_MEMORY;
    }
}

int Ini_PutInt(IniText ini, const char *section, const char *itemName, int value)
{
    if (ini == nullptr || section == nullptr || itemName == nullptr)
        return INI_ERR_BAD_ARGUMENT;
    char digits[24];
    std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(value));
    try {
        return PutItem(ini, section, itemName, std::string(digits), false);
    } catch (const std::bad_alloc &) {
        return INI_ERR_OUT_OF_MEMORY;
    }
}

int Ini_PutRawString(IniText ini, const char *section, const char *itemName, const char *value)
{
    if (ini == nullptr || section == nullptr || itemName == nullptr || value == nullptr)
        return INI_ERR_BAD_ARGUMENT;
    try {
        return PutItem(ini, section, itemName, std::string(value), true);
    } catch (const std::bad_alloc &) {
        return INI_ERR_OUT_OF_MEMORY;
    }
}

void testhooks::FailNextIniNew(int count) { failNextNew.store(count > 0 ? count : 0); }
