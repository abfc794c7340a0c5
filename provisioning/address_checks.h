// Checks of the main panel's three Bluetooth-address fields while they are
// typed, and the hexadecimal conversions of the provisioning code.
#pragma once

#include <cstdint>

enum {
    ADDR_CHECK_BUFFER_SIZE = 251, // a check examines at most 250 bytes of its field
    HEX_DIGIT_TABLE_SIZE = 128,   // HexStringToInt64 converts at most the last 128 characters
    SPLIT_HEX_MAX_WORDS = 64,     // SplitHexWords keeps at most 64 words...
    SPLIT_HEX_WORD_SIZE = 64,     // ...of at most 63 bytes each
    SPLIT_HEX_LINE_SIZE = 512,
};

// Control callbacks of the NAP (control 10, 4 digits), UAP (9, 2 digits) and
// LAP (8, 6 digits) fields. On a value-changed event (2) only, each empties
// the address-check message (control 24), then sets it to the field's length
// message when the text is not exactly its length in bytes, or else to its
// format message when the text is not all hexadecimal digits. Each reads its
// own field of the main panel, whatever control raised the event. Return 0.
int BtAddVerify1(int panel, int control, int event, void *callbackData, int eventData1,
                 int eventData2);
int BtAddVerify2(int panel, int control, int event, void *callbackData, int eventData1,
                 int eventData2);
int BtAddVerify3(int panel, int control, int event, void *callbackData, int eventData1,
                 int eventData2);

// 1 when every byte of text is 0-9, a-f or A-F (the empty text included),
// 0 otherwise.
int IsHexString(const char *text);

// The digit value of c: '0'-'9' give 0-9, 'a'-'z' and 'A'-'Z' give 10-35,
// everything else (bytes of 0x80 and above included) -1.
int HexCharToValue(signed char c);

// Sum of HexCharToValue(c) * 16^position over the text's characters (the
// last at position 0), modulo 2^64, each term taken as the engine's double
// to 64-bit conversion gives it: exact for every text of up to 15 characters
// and for hexadecimal digits up to 16. A term of 2^64 or more contributes 0,
// one below -2^63 contributes 2^63. A null text gives all 64 bits set, the
// empty text 0. Of a text longer than 128 bytes only the last 128 characters
// are converted: the ones before stand at positions 128 and beyond, where
// 16^position is 0 modulo 2^64.
uint64_t HexStringToInt64(const char *text);

// Splits text at its spaces (only byte 32 separates; leading, trailing and
// repeated spaces give empty words, the empty text one empty word), logs
// each word, then "change string to int:", then stores the low 16 bits of
// HexStringToInt64 of each word in values[word] and logs it in decimal.
// Bounds: words after the 64th are dropped, and a word keeps its first 63
// bytes (cut at a character boundary), so at most 64 elements are written.
void SplitHexWords(const char *text, uint16_t (&values)[SPLIT_HEX_MAX_WORDS]);
