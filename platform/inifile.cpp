#include "platform/inifile.h"

#include "platform/cp936.h"
#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/file.h>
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
    if (first != nullptr)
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
    auto line = [&](const std::string &key, const char *value, std::size_t length, bool quoted) {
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
    // A key that itself ends like a piece key would, on one line, be read
    // back as the start of a run (losing its ending) or as the next piece of
    // the run written before it. As the first piece of a run of its own it
    // comes back whole.
    if (v.size() <= INI_PIECE_LENGTH && !ParsePieceKey(item.key, nullptr, nullptr)) {
        line(item.key, v.data(), v.size(), item.quoted);
        return longest;
    }
    std::size_t offset = 0;
    int number = 1;
    char suffix[32];
    do {
        std::size_t take = v.size() - offset;
        if (take > INI_PIECE_LENGTH)
            take = Cp936PrefixLength(v.data() + offset, take, INI_PIECE_LENGTH);
        std::snprintf(suffix, sizeof suffix, " Line%04d", number);
        line(item.key + suffix, v.data() + offset, take, true);
        offset += take;
        ++number;
    } while (offset < v.size());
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

// The folder part of a path ("." for a bare name) and the name in it.
std::string FolderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Flushes the folder entry of a replaced file to the disk. The replace has
// already happened, so a failure here changes nothing for the caller.
void SyncFolderOf(const std::string &path)
{
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

enum class Resolved { Exists, Missing, Failed, OutOfMemory };

// Follows a chain of symbolic links from pathname to the file at its end:
// *target is that file's path and *st its status when it exists. A link's
// relative content counts from the link's own folder. A chain of more than
// 40 links counts as a loop.
Resolved ResolveLinks(const char *pathname, std::string *target, struct stat *st)
{
    try {
        std::string path = pathname;
        for (int links = 0; links <= 40; ++links) {
            if (::lstat(path.c_str(), st) != 0) {
                if (errno != ENOENT)
                    return Resolved::Failed;
                *target = path;
                return Resolved::Missing;
            }
            if (!S_ISLNK(st->st_mode)) {
                *target = path;
                return Resolved::Exists;
            }
            char content[PATH_MAX];
            const ssize_t n = ::readlink(path.c_str(), content, sizeof content);
            if (n <= 0 || static_cast<std::size_t>(n) >= sizeof content)
                return Resolved::Failed;
            const std::string next(content, static_cast<std::size_t>(n));
            const std::size_t slash = path.rfind('/');
            if (next[0] == '/' || slash == std::string::npos)
                path = next;
            else
                path = path.substr(0, slash + 1) + next;
        }
        return Resolved::Failed;
    } catch (const std::bad_alloc &) {
        return Resolved::OutOfMemory;
    }
}

// Permission bits of a file that a save creates: what open() with 0666
// would give under the process's file mode mask. The mask is read, not set
// and restored, since setting it would affect files that other threads
// create meanwhile; when it cannot be read, the file is its owner's alone.
mode_t NewFileMode()
{
    unsigned mask = 077;
    if (std::FILE *status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = value;
                break;
            }
        }
        std::fclose(status);
    }
    return static_cast<mode_t>(0666 & ~mask & 0777);
}

// Temporary files are named "<target>.tmp<pid>.<number>", the number from
// one counter of the process. A save holds an exclusive flock() lock on its
// temporary file from just after creating it until after the rename; that
// lock, not the pid, tells a live save's file from a leftover. flock() locks
// belong to the open file description, so they conflict between threads of
// one process as well as between processes, and the kernel drops them when
// a killed process's descriptors close. On NFS, Linux carries them to the
// server as whole-file fcntl() locks, so stations sharing a folder there
// see each other's locks too.
std::atomic<unsigned> nextTempNumber{0};
std::atomic<void (*)(const char *)> tempCreatedHook{nullptr};

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the lock on a temporary file just created at path and checks that
// the file is still the one at that name: a save elsewhere may have taken
// it for a leftover before the lock was held. False when it did: the file
// is gone, or that save holds the lock while it removes the file (so the
// lock is never waited for). Where the file system has no locks, the save
// goes on without one.
bool HoldTempFile(int fd, const char *path)
{
    int locked;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno == EWOULDBLOCK)
        return false;
    struct stat mine;
    struct stat named;
    return ::fstat(fd, &mine) == 0 && mine.st_nlink > 0 && ::lstat(path, &named) == 0 &&
           SameFile(mine, named);
}

// Reads a decimal number written without leading zeros and not above limit
// from *p, moving *p past it.
bool ReadNumber(const char **p, unsigned long long limit, unsigned long long *value)
{
    const char *s = *p;
    if (*s < '0' || *s > '9' || (s[0] == '0' && s[1] >= '0' && s[1] <= '9'))
        return false;
    unsigned long long n = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        n = n * 10 + static_cast<unsigned>(*s - '0');
        if (n > limit)
            return false;
    }
    *value = n;
    *p = s;
    return true;
}

// Whether name is "<prefix><pid>.<number>" exactly as a save names its
// temporary file.
bool IsTempName(const char *name, const std::string &prefix)
{
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
        return false;
    const char *p = name + prefix.size();
    unsigned long long id = 0;
    unsigned long long n = 0;
    return ReadNumber(&p, INT_MAX, &id) && id != 0 && *p++ == '.' && ReadNumber(&p, UINT_MAX, &n) &&
           *p == '\0';
}

// Removes the entry name of folder if it is a regular file that no save
// holds locked. It is opened without following a link and without waiting
// (for writing, since NFS grants an exclusive lock only then), must be the
// file that the name showed, and is unlinked only while the lock is held
// and the name still shows it.
void RemoveIfUnheld(int folder, const char *name)
{
    struct stat named;
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
        return;
    const int fd = ::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && SameFile(opened, named) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named))
        ::unlinkat(folder, name, 0);
    ::close(fd);
}

// Removes the temporary files that earlier saves of target left beside it
// when they were killed: regular files named as a save names them that no
// save holds locked. Links, folders and every other name are left alone.
// Failures are ignored: the leftovers are only in the way.
void RemoveLeftovers(const std::string &target)
{
    try {
        const std::string prefix = NameOf(target) + ".tmp";
        const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return;
        DIR *dir = ::fdopendir(folder);
        if (dir == nullptr) {
            ::close(folder);
            return;
        }
        while (const dirent *entry = ::readdir(dir)) {
            if (IsTempName(entry->d_name, prefix))
                RemoveIfUnheld(folder, entry->d_name);
        }
        ::closedir(dir);
    } catch (const std::bad_alloc &) {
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
    // Only a regular file is read: a FIFO at the name would hold the reading
    // thread until something writes to it, and a device such as /dev/zero
    // would never end.
    int opened;
    std::FILE *file = OpenRegularFileToRead(pathname, &opened);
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

namespace {

// The new file takes the old one's owner and group where this process may
// give them (a settings file shared by the stations of one group, say), else
// the group alone; where neither is allowed it stays the saver's. Changing
// the owner may clear set-id bits, which the permission bits set after it
// put back.
void KeepOwner(int fd, const struct stat &old)
{
    struct stat now;
    if (::fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid))
        return;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

// Whether the last byte of text is the first byte of a double-byte
// character with no second byte, pairing bytes from the start as the reader
// does when it looks for a section line's ']'.
bool EndsInLoneLead(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsLead(text[i]) && i + 1 < text.size())
            i += 2;
        else if (i + 1 == text.size())
            return IsLead(text[i]);
        else
            ++i;
    }
    return false;
}

// The whole text a save writes for the object: 0, or a negative result.
// An object with a line longer than the reader takes (items read from a file
// are not held to the limit that adding an item checks) is refused: the
// reader would cut the line and lose the rest of its value.
int RenderText(const IniTextStruct *ini, std::string *text)
{
    try {
        text->clear();
        for (const Section &section : ini->sections) {
            // A name that ends in a lone first byte of a double-byte
            // character would take the ']' as its second byte, and the line
            // would be no section line. A blank takes that place instead;
            // the reader drops it again with the blanks around the name.
            const bool pad = EndsInLoneLead(section.name);
            if (section.name.size() + 2 + (pad ? 1 : 0) > INI_MAX_LINE_LENGTH)
                return INI_ERR_LINE_TOO_LONG;
            *text += '[';
            *text += section.name;
            if (pad)
                *text += ' ';
            *text += "]\r\n";
            for (const Item &item : section.items) {
                if (RenderItem(item, *text) > INI_MAX_LINE_LENGTH)
                    return INI_ERR_LINE_TOO_LONG;
            }
            *text += "\r\n";
        }
        return 0;
    } catch (const std::bad_alloc &) {
        return INI_ERR_OUT_OF_MEMORY;
    }
}

} // namespace

int Ini_WriteToFile(IniText ini, const char *pathname)
{
    if (ini == nullptr || pathname == nullptr || pathname[0] == '\0')
        return INI_ERR_BAD_ARGUMENT;
    std::string text;
    std::string target;
    const int rendered = RenderText(ini, &text);
    if (rendered != 0)
        return rendered;

    // Through a symbolic link the file it leads to is replaced, in its own
    // folder, and the link stays as it is.
    struct stat old;
    bool exists = false;
    switch (ResolveLinks(pathname, &target, &old)) {
    case Resolved::Exists: exists = true; break;
    case Resolved::Missing: break;
    case Resolved::Failed: return INI_ERR_CANNOT_CREATE;
    case Resolved::OutOfMemory: return INI_ERR_OUT_OF_MEMORY;
    }

    // The target must be updatable. The owner-write bit is tested as well as
    // the open, since a process that ignores permission bits would open a
    // read-only file all the same.
    if (exists) {
        if (!S_ISREG(old.st_mode) || (old.st_mode & S_IWUSR) == 0)
            return INI_ERR_READ_ONLY;
        const int probe = OpenRegularFile(target.c_str(), O_RDWR | O_NOFOLLOW);
        if (probe < 0)
            return INI_ERR_READ_ONLY;
        ::close(probe);
    }

    // Before a new temporary file takes room, those that killed saves left
    // beside the target go.
    RemoveLeftovers(target);

    // The temporary file sits beside the target, so the rename below stays
    // within one file system. It is readable by its owner alone until its
    // text is complete and on the disk: it may hold the administrator
    // password, and a killed save leaves it behind.
    int fd = -1;
    std::string tempPath;
    try {
        const std::string prefix = target + ".tmp" + std::to_string(::getpid()) + ".";
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            tempPath = prefix + std::to_string(nextTempNumber.fetch_add(1));
            fd = ::open(tempPath.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno != EEXIST)
                    break;
                continue;
            }
            if (auto hook = tempCreatedHook.load())
                hook(tempPath.c_str());
            // Removed before the lock was held: whatever has the name now is
            // not this save's, so it is left alone and a new number tried.
            if (!HoldTempFile(fd, tempPath.c_str())) {
                ::close(fd);
                fd = -1;
            }
        }
    } catch (const std::bad_alloc &) {
        return INI_ERR_OUT_OF_MEMORY;
    }
    if (fd < 0)
        return INI_ERR_CANNOT_CREATE;

    // The permission bits are set only after the sync, right before the
    // rename, so the moments in which the complete file is open to others
    // under its temporary name are as few as possible.
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    if (ok && exists)
        KeepOwner(fd, old);
    if (ok)
        ok = ::fchmod(fd, exists ? (old.st_mode & 07777) : NewFileMode()) == 0;
    if (ok)
        ok = ::rename(tempPath.c_str(), target.c_str()) == 0;
    // The lock goes with the close, after the rename: until then no other
    // save takes this file for a leftover.
    if (!ok)
        ::unlink(tempPath.c_str());
    // The text is on the disk already; closing cannot lose it.
    ::close(fd);
    if (!ok)
        return INI_ERR_WRITE;
    SyncFolderOf(target);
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

int Ini_GetRawStringIntoBuffer(IniText ini, const char *section, const char *itemName, char *buffer,
                               std::size_t bufferSize)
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

void testhooks::SetIniTempCreatedHook(void (*hook)(const char *tempPath))
{
    tempCreatedHook.store(hook);
}

int testhooks::IniWrittenText(IniText ini, std::string *text)
{
    if (ini == nullptr || text == nullptr)
        return INI_ERR_BAD_ARGUMENT;
    return RenderText(ini, text);
}

std::vector<testhooks::IniSectionContents> testhooks::IniContents(IniText ini)
{
    std::vector<IniSectionContents> contents;
    if (ini == nullptr)
        return contents;
    for (const Section &section : ini->sections) {
        IniSectionContents copy{section.name, {}};
        for (const Item &item : section.items)
            copy.items.emplace_back(item.key, item.value);
        contents.push_back(std::move(copy));
    }
    return contents;
}
