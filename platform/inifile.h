// INI-file texts: an in-memory object of sections and items, read from and
// written to files.
//
// Reading (Ini_ReadFromFile, Ini_ReadFromMemory):
// - A line ends at CR, LF or a zero byte (CRLF and LFCR pairs therefore just
//   add an empty line, which is ignored); a last line without an end counts.
//   Only the first 255 bytes of a line count; the rest of it is skipped.
// - Blanks (spaces, tabs) at the start of a line are skipped. Lines that are
//   empty, begin with ';', or fit no form below are ignored.
// - "[name]" starts a section: the name is the text between '[' and the last
//   ']' without surrounding blanks. No ']', anything but blanks after it, or
//   an empty name: the line is ignored and the section before it continues.
// - Any other line holding '=' is an item: key before the first '=', value
//   after it, both without surrounding blanks; an empty key or value drops
//   the line. A value of two or more bytes between double quotes loses just
//   those two quotes. Items before the first section are ignored.
// - After the whole text is read, piece items are joined: an item whose key
//   ends in a blank, "Line" (any letter case) and digits giving 1 starts a
//   run, and each directly following item of the same section whose key ends
//   that way with another number continues it. The run becomes one item named by the first key
//   without its " Line" ending, its value the pieces put together in order.
//
// Looking up: section names and keys are compared without regard to ASCII
// letter case and to surrounding blanks; only the first section of a name is
// searched, and in it the first item of a key counts.
//
// Writing (Ini_WriteToFile): every line ends in CR LF; each section is its
// "[name]" line, its items and one empty line. Integers are written as
// "key = value"; texts as key = "value", unescaped, and a text longer than
// 80 bytes as piece lines "key Line0001 = "..."" of 80 bytes each (79 when
// the 80th byte would begin a double-byte character), the last one holding
// the rest. So that whatever the reader took reads back the same:
// - an item whose key itself ends like a piece key (blank, "Line", digits)
//   is written as piece lines whatever its length, at least one;
// - a section name ending in a lone first byte of a double-byte character
//   is written "[name ]", so that the byte does not take the ']';
// - an object with a line longer than 255 bytes (possible for items read
//   from a file) is refused with INI_ERR_LINE_TOO_LONG.
//
// All texts are code page 936 bytes. The functions are not thread-safe for
// one object; different objects may be used from different threads.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

typedef struct IniTextStruct *IniText;

// Negative results.
enum {
    INI_ERR_BAD_ARGUMENT = -1, // null object, name or buffer
    INI_ERR_OUT_OF_MEMORY = -2,
    INI_ERR_CANNOT_OPEN = -3,     // the file to read cannot be opened
    INI_ERR_READ = -4,            // reading the file failed
    INI_ERR_READ_ONLY = -5,       // the target exists but cannot be updated
    INI_ERR_CANNOT_CREATE = -6,   // no temporary file in the target's folder
    INI_ERR_WRITE = -7,           // writing, syncing or replacing failed
    INI_ERR_INVALID_INTEGER = -8, // the item's value is not a 32-bit decimal
    INI_ERR_BAD_NAME = -9,        // section or key that cannot be written
    INI_ERR_BAD_VALUE = -10,      // text value holding a line end
    INI_ERR_LINE_TOO_LONG = -11,  // a written line would exceed 255 bytes
};

// Longest line that the reader takes into account, line end excluded.
enum { INI_MAX_LINE_LENGTH = 255 };
// Longest text written on one line; longer texts become piece lines.
enum { INI_PIECE_LENGTH = 80 };

// A new empty object, or null when memory is short. Sections and items keep
// the order in which they are read or added whatever automaticSorting holds.
IniText Ini_New(int automaticSorting);
// Frees the object and everything in it; null is allowed.
void Ini_Dispose(IniText ini);

// Reads the file into the object (its sections are added after those the
// object already holds). 0 on success; a negative code when the file cannot
// be opened or read or memory is short, and then the object is unchanged.
// Only a regular file (or a link to one) is read, and the open never waits:
// a folder, FIFO, device or socket at the name gives INI_ERR_CANNOT_OPEN.
int Ini_ReadFromFile(IniText ini, const char *pathname);
// The same from bytes in memory (zero bytes end lines, as in a file).
int Ini_ReadFromMemory(IniText ini, const char *data, std::size_t size);

// Writes the whole object to pathname: the text goes into a temporary file
// in the same folder, is flushed to the disk, and then replaces the target.
// When pathname is a symbolic link (or a chain of them), the file at the
// chain's end is the target: it is replaced in its own folder and the links
// stay as they are; a link whose file is missing gets that file created.
// An existing target must be a regular file that opens for update and whose
// mode has the owner-write bit (so a read-only file also counts as read-only
// for a process that ignores permission bits); it keeps its permission bits.
// A missing target is created in its existing folder, with the bits that
// open() with mode 0666 would give.
//
// The temporary file is "<target>.tmp<pid>.<n>" (<pid> the process, <n> a
// counter of the process), created exclusively with mode 0600; it takes the
// target's bits only after its text is on the disk, right before the rename.
// The save holds an exclusive flock() lock on it from right after creating
// it until after the rename. Should another save have taken the new file
// for a leftover before that (it is gone, or its lock is held), the save
// leaves it and starts again with the next <n>; it never waits for a lock.
// Each save first removes the temporary files that killed saves of the same
// target left in its folder: a file goes only if its name has exactly that
// form, it is a regular file (not a link), it opens for writing without
// following a link as that same file, and a non-blocking exclusive lock on
// it succeeds, that is, no save anywhere that shares the lock (another
// thread, another process, a station on the same NFS folder) holds it. The
// pid in the name is not looked at. Nothing else in the folder is touched.
//
// 0 on success; on any failure a negative code, the temporary file removed
// and the target as it was.
int Ini_WriteToFile(IniText ini, const char *pathname);

// 1 with *value set when the item exists and its value (quotes removed) is
// optional blanks, an optional sign, decimal digits and optional blanks
// within the 32-bit range; 0 when the item is missing or its value blank;
// INI_ERR_INVALID_INTEGER for any other value. *value changes only on 1.
int Ini_GetInt(IniText ini, const char *section, const char *itemName, int *value);

// Sets buffer to the empty text, then, when the item exists, copies its value
// cut to bufferSize - 1 bytes, never ending inside or with the first byte of a
// double-byte character. 1 when the item exists, 0 when not. bufferSize 0
// writes nothing.
int Ini_GetRawStringIntoBuffer(IniText ini, const char *section, const char *itemName, char *buffer,
                               std::size_t bufferSize);

// Ini_PutInt and Ini_PutRawString add an item at the end of the first section
// of that name (the section is added at the end when there is none); an
// existing item of the key in that section takes the new value in its place
// instead. Ini_PutInt writes the value in decimal without quotes,
// Ini_PutRawString writes the text unchanged between double quotes. 0 on
// success, or a negative code and the object unchanged. Names must be
// non-empty and free of line ends, keys free of '=' and not beginning with
// ';' or '['; a text value must hold no line end; no written line may exceed
// 255 bytes.
int Ini_PutInt(IniText ini, const char *section, const char *itemName, int value);
int Ini_PutRawString(IniText ini, const char *section, const char *itemName, const char *value);

namespace testhooks {
// The next `count` calls of Ini_New fail as if memory were short.
void FailNextIniNew(int count);
// Called by Ini_WriteToFile right after it has created a temporary file and
// before it locks it, with the file's path; nullptr removes the hook.
void SetIniTempCreatedHook(void (*hook)(const char *tempPath));
// The text that Ini_WriteToFile would write for the object into *text, and
// its result for that text (0, or the negative code that refuses the
// object); no file is touched.
int IniWrittenText(IniText ini, std::string *text);
// The object's sections in order, each with its items' keys and values.
struct IniSectionContents {
    std::string name;
    std::vector<std::pair<std::string, std::string>> items;
};
std::vector<IniSectionContents> IniContents(IniText ini);
} // namespace testhooks
