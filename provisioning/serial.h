// The serial link to the SP8836 bench instrument and the frequency
// measurement over it.
//
// The port routines work on a port of the RS-232 library (platform/rs232.h)
// by its number; they keep no state of their own and do not check whether
// the port is open: the library's error code says so, and ReportComError
// puts it in the main panel's error box. A log flag of exactly 1 records the
// traffic in the log box; any other value records nothing.
//
// Results: the port routines return 0 for success and 1 for failure;
// MeasureFrequency returns 1 when it measured a value and 0 otherwise.
//
// No panel callback or job calls these routines.
#pragma once

#include <cstddef>

// Port settings and sizes of the link's texts, terminator included.
enum {
    COM_DEVICE_NAME_SIZE = 32,
    COM_QUEUE_SIZE = 512,
    COM_READ_TEXT_SIZE = 128,  // a read takes at most COM_READ_TEXT_SIZE - 1 bytes
    COM_WRITE_LINE_SIZE = 520, // "SP8836 Write >> " and the command
    COM_READ_LINE_SIZE = 160,  // "SP8836 Read >> " and the read text
    COM_ERROR_TEXT_SIZE = 256,
    FREQ_REPLY_SIZE = 28, // the reply MeasureFrequency examines
    FREQ_ATTEMPTS = 5,
};

#define COM_TIMEOUT 0.5     // port time-out set before every read, seconds
#define COM_READ_WAIT 0.5   // wait after every read, seconds
#define FREQ_REPLY_WAIT 0.2 // wait between the command and the read, seconds
#define FREQ_COMMAND ":MEAS?\n"

// Port number of the bench instrument; MeasureFrequency reads it for every
// write and read. It starts at 0 and nothing in the program sets it.
extern int instrumentPort;

// Opens the port as "COM<port>" at baudRate, no parity, 8 data bits, 1 stop
// bit, queues of 512 bytes.
int OpenComPort(int port, int baudRate);
int CloseComPort(int port);
// Empties the input queue, then the output queue; results ignored.
void FlushComPort(int port);

// Empties both queues, then sends command unchanged without its terminator
// (the command carries its own line ending). Logs "SP8836 Write >> <command>"
// when logFlag is 1, after a failed write too; a line that would not fit
// COM_WRITE_LINE_SIZE is cut at a character boundary (the whole command is
// still sent).
int WriteComPort(int port, const char *command, int logFlag);

// Sets the port's time-out to 0.5 s and reads at most 127 bytes. What came
// is copied as a text into reply (replySize bytes, terminator included; a
// smaller reply receives as much as fits, and replySize 0 writes nothing),
// after a failed read too. Logs "SP8836 Read >> <text>" when logFlag is 1,
// then waits 0.5 s, and only then reports a failed read.
int ReadComPort(int port, char *reply, std::size_t replySize, int logFlag);

// Puts the message for an RS-232 result code in the error box; 0 and
// positive codes are no error and write nothing.
void ReportComError(int code);

// Up to five times: sends ":MEAS?\n" to instrumentPort, waits 0.2 s, reads
// the reply. A reply of the shape "244x.xxxxxxxz\n" (characters 0, 1, 2, 4,
// 12 and 13 examined) is accepted and its leading number, in MHz, stored in
// *frequency. A port error ends the measurement at once with *frequency as
// it was; five rejected replies store 0.0.
int MeasureFrequency(double *frequency);
