// Code page 936 (GBK) text: the program keeps every text as these bytes and
// converts only where text meets a widget.
#pragma once

#include <cstddef>
#include <string>

class QString;
class QStringView;

// True for a byte that starts a double-byte character.
inline bool Cp936IsLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// The length of text[0..length) cut to at most maxBytes bytes: a text that
// fits is kept whole (a lone lead byte at its end included); a longer one is
// cut to the longest prefix that does not end inside (or with the first byte
// of) a double-byte character.
std::size_t Cp936PrefixLength(const char *text, std::size_t length, std::size_t maxBytes);

// Copies text into buffer (bufferSize bytes, terminator included), cut by
// Cp936PrefixLength. Returns the number of bytes copied. bufferSize 0 writes
// nothing.
std::size_t Cp936CopyBounded(char *buffer, std::size_t bufferSize, const char *text);

// Conversions at the widget boundary. Bytes that are not valid code page 936
// become U+FFFD; characters that code page 936 cannot hold make
// Cp936FromQString fail (ok set to false) and return what converted before.
QString Cp936ToQString(const char *text, std::size_t length);
QString Cp936ToQString(const std::string &text);
std::string Cp936FromQString(const QString &text, bool *ok = nullptr);

// The form in which an entry or a text box shows code page 936 text: the
// shown text itself carries every byte, so whatever edits the widget (typing,
// undo, a copy within the program, an assistive technology) moves the bytes
// along with the characters. A character whose bytes convert to one Unicode
// character and back to the same bytes shows as that character; every other
// byte of 0x80 and above (a lone lead byte, 0xFF, ...) shows as the
// private-use code point U+F700 + byte, to which code page 936 maps nothing.
// A text box, whose document keeps no carriage return of its own (it takes
// one for a paragraph end), shows the CR of a CR LF as U+FEFF (zero-width
// no-break space) right before the paragraph end, which shows nothing, leaves
// the line as tall as the others (a zero-width space would take a taller
// fallback font) and travels with the text through undo and copies, and a
// lone CR as U+F70D; a line feed is a paragraph end. Code page 936 holds
// neither of the two.
enum class Cp936Widget { Entry, TextBox };
constexpr char16_t kCp936CarriageReturnMark = 0xFEFF;

QString Cp936ToShown(const char *text, std::size_t length, Cp936Widget widget);
QString Cp936ToShown(const std::string &text, Cp936Widget widget);

// The bytes of the shown character that starts at text[i] (a surrogate pair
// is one character; *units gets its length in UTF-16 units) written to out;
// returns their count, 0 for a character that code page 936 cannot hold. In
// a text box a paragraph end (U+2029) is a line feed and the mark a CR.
std::size_t Cp936ShownChar(QStringView text, std::ptrdiff_t i, Cp936Widget widget, char out[2],
                           int *units);

// The bytes a shown text stands for; characters without any are left out.
std::string Cp936FromShown(QStringView text, Cp936Widget widget);
// Their count alone.
std::size_t Cp936ShownBytes(QStringView text, Cp936Widget widget);
