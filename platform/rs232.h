// RS-232 library: serial ports addressed by port number, on POSIX termios.
//
// Port numbers run from 1 to RS232_MAX_PORT. A port is bound to a device when
// it is opened, through the device name handed to OpenComConfig: "COM<k>"
// (any case) names the device of COM port k, and a null or empty name stands
// for "COM<port number>". The device of COM port k is
//   the value of the environment variable VANTREL_COM<k> when it is set and
//   not empty (e.g. VANTREL_COM1=/dev/ttyUSB0), read at each open;
//   otherwise /dev/ttyS<k-1> (COM1 is /dev/ttyS0).
//
// An open port is raw: no line editing, no echo, no translation of carriage
// returns or line feeds in either direction, no flow control, the modem
// lines ignored. The kernel's queues of the device serve as the input and
// output queues.
//
// Every call returns a negative RS232_E_* code on failure. Each call on one
// port waits for the call before it on that port to finish; different ports
// work independently.
#pragma once

#include <cstddef>

enum { RS232_MAX_PORT = 8 };

// Time-out of a port that SetComTime has not changed, in seconds.
#define RS232_DEFAULT_TIMEOUT 10.0

enum {
    RS232_E_SYSTEM = -1,        // a system call failed for a reason not listed below
    RS232_E_INVALID_PORT = -2,  // port number outside 1..RS232_MAX_PORT
    RS232_E_NOT_OPEN = -3,      // the port is not open
    RS232_E_IO = -4,            // reading or writing failed, or the far end hung up
    RS232_E_NO_DEVICE = -6,     // the port's device does not exist
    RS232_E_CANNOT_OPEN = -7,   // the device exists but cannot be opened or is no serial device
    RS232_E_NULL_POINTER = -8,  // a null buffer with a non-zero count
    RS232_E_INVALID_PARAM = -9, // a setting, count, time-out or device name out of range
    RS232_E_TIMEOUT = -99,      // the time-out passed before all bytes could be sent
};

// Parity codes.
enum { RS232_PARITY_NONE = 0, RS232_PARITY_ODD = 1, RS232_PARITY_EVEN = 2 };

// Opens the port on the device that deviceName names and configures it:
// baudRate (110 to 921600, one of the standard rates), parity (0 none, 1 odd,
// 2 even), dataBits (5 to 8), stopBits (1 or 2). inputQueueSize and
// outputQueueSize must not be negative; the kernel's queues are used
// whatever their size. Both queues start empty and the time-out is
// RS232_DEFAULT_TIMEOUT. A port that is open already is closed first and
// opened anew. Returns 0, or a negative code (the port is then closed).
int OpenComConfig(int portNumber, const char *deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize);

// Closes the port. Bytes still waiting in its output queue are dropped.
int CloseCom(int portNumber);

// Reads into buffer until count bytes have come or the port's time-out has
// passed since the call began, and returns the number of bytes read: a read
// that ends at the time-out with fewer bytes (none too) is a success. The
// bytes are not terminated. When reading fails or the far end hangs up the
// result is RS232_E_IO, and the bytes that came before it are in the buffer.
// count is at most INT_MAX.
int ComRd(int portNumber, char *buffer, std::size_t count);

// Hands count bytes to the port's output queue, waiting while the queue is
// full, and returns count. When the time-out passes before all could be
// queued the result is RS232_E_TIMEOUT (the bytes queued by then are sent).
// count is at most INT_MAX.
int ComWrt(int portNumber, const char *buffer, std::size_t count);

// Throw away the bytes waiting in the input queue / the output queue.
int FlushInQ(int portNumber);
int FlushOutQ(int portNumber);

// Number of bytes waiting in the input queue.
int GetInQLen(int portNumber);

// Sets the port's time-out in seconds (0 to 3600; 0: a read takes only what
// is there, a write only what fits). It stays in force until changed or the
// port is closed.
int SetComTime(int portNumber, double timeoutSeconds);

// Writes the device path that deviceName (as in OpenComConfig) stands for
// into path (pathSize bytes, terminator included). Returns 0, or
// RS232_E_INVALID_PARAM when the name is no COM port name, or the path does
// not fit (path is then empty).
int ComDevicePath(int portNumber, const char *deviceName, char *path, std::size_t pathSize);

namespace testhooks {
// Every time-out the library waits is multiplied by factor (1 is real time);
// tests use a small factor so that reads which wait for their time-out are
// short. The program itself never calls this.
void SetRs232TimeoutScale(double factor);
} // namespace testhooks
