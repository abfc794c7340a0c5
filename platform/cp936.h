// Code page 936 (GBK) text: the program keeps every text as these bytes and
// converts only where text meets a widget.
#pragma once

#include <cstddef>
#include <string>

class QString;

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
