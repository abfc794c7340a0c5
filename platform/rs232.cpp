// RS-232 library on POSIX termios.
//
// Each port keeps its file descriptor and time-out under its own mutex; a
// call holds that mutex for its whole run, so a close never pulls the
// descriptor from under a read or write on another thread. The descriptor is
// non-blocking and every wait is a poll bounded by the port's time-out.

#include "platform/rs232.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr double kMaxTimeout = 3600.0;
constexpr int kMaxComNumber = 999;
enum { DEVICE_PATH_SIZE = 4096 };

struct Port {
    std::mutex mutex;
    int fd = -1;
    double timeout = RS232_DEFAULT_TIMEOUT;
};

Port g_ports[RS232_MAX_PORT + 1];
std::atomic<double> g_timeoutScale{1.0};

struct BaudRate {
    long rate;
    speed_t speed;
};
const BaudRate kBaudRates[] = {
    {110, B110},       {300, B300},     {600, B600},       {1200, B1200},
    {2400, B2400},     {4800, B4800},   {9600, B9600},     {19200, B19200},
    {38400, B38400},   {57600, B57600}, {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B921600
    {921600, B921600},
#endif
};

bool ValidPort(int portNumber) { return portNumber >= 1 && portNumber <= RS232_MAX_PORT; }

bool SpeedFor(long baudRate, speed_t *speed)
{
    for (const BaudRate &b : kBaudRates) {
        if (b.rate == baudRate) {
            *speed = b.speed;
            return true;
        }
    }
    return false;
}

// The point in time at which a wait of the port's time-out ends.
SteadyClock::time_point Deadline(double timeoutSeconds)
{
    const double seconds = timeoutSeconds * g_timeoutScale.load();
    return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                    std::chrono::duration<double>(seconds));
}

// Milliseconds left until deadline, rounded up so that a wait never ends
// before it; 0 once it has passed.
int MillisecondsLeft(SteadyClock::time_point deadline)
{
    const auto left = deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero())
        return 0;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
    const long long ms = (us + 999) / 1000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// The COM number a device name stands for, or 0 when it is no COM port name.
int ComNumber(int portNumber, const char *deviceName)
{
    if (deviceName == nullptr || deviceName[0] == '\0')
        return portNumber;
    if (std::toupper(static_cast<unsigned char>(deviceName[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(deviceName[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(deviceName[2])) != 'M')
        return 0;
    const char *digits = deviceName + 3;
    if (*digits == '\0')
        return 0;
    int number = 0;
    for (const char *p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        number = number * 10 + (*p - '0');
        if (number > kMaxComNumber)
            return 0;
    }
    return number;
}

void ClosePortLocked(Port &port)
{
    if (port.fd >= 0) {
        tcflush(port.fd, TCIOFLUSH);
        close(port.fd);
    }
    port.fd = -1;
    port.timeout = RS232_DEFAULT_TIMEOUT;
}

// Runs fn(port) under the port's mutex once the number and the open state
// are checked.
template <typename Fn> int WithOpenPort(int portNumber, Fn fn)
{
    if (!ValidPort(portNumber))
        return RS232_E_INVALID_PORT;
    Port &port = g_ports[portNumber];
    std::lock_guard<std::mutex> lock(port.mutex);
    if (port.fd < 0)
        return RS232_E_NOT_OPEN;
    return fn(port);
}

} // namespace

int ComDevicePath(int portNumber, const char *deviceName, char *path, std::size_t pathSize)
{
    if (path == nullptr || pathSize == 0)
        return RS232_E_INVALID_PARAM;
    path[0] = '\0';
    const int com = ComNumber(portNumber, deviceName);
    if (com <= 0)
        return RS232_E_INVALID_PARAM;
    char variable[32];
    std::snprintf(variable, sizeof variable, "VANTREL_COM%d", com);
    const char *mapped = std::getenv(variable);
    int needed;
    if (mapped != nullptr && mapped[0] != '\0')
        needed = std::snprintf(path, pathSize, "%s", mapped);
    else
        needed = std::snprintf(path, pathSize, "/dev/ttyS%d", com - 1);
    if (needed < 0 || static_cast<std::size_t>(needed) >= pathSize) {
        path[0] = '\0';
        return RS232_E_INVALID_PARAM;
    }
    return 0;
}

int OpenComConfig(int portNumber, const char *deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize)
{
    if (!ValidPort(portNumber))
        return RS232_E_INVALID_PORT;
    Port &port = g_ports[portNumber];
    std::lock_guard<std::mutex> lock(port.mutex);
    ClosePortLocked(port);

    speed_t speed = B0;
    if (!SpeedFor(baudRate, &speed) || parity < RS232_PARITY_NONE || parity > RS232_PARITY_EVEN ||
        dataBits < 5 || dataBits > 8 || (stopBits != 1 && stopBits != 2) || inputQueueSize < 0 ||
        outputQueueSize < 0)
        return RS232_E_INVALID_PARAM;
    char path[DEVICE_PATH_SIZE];
    if (ComDevicePath(portNumber, deviceName, path, sizeof path) != 0)
        return RS232_E_INVALID_PARAM;

    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return (errno == ENOENT || errno == ENODEV || errno == ENXIO) ? RS232_E_NO_DEVICE
                                                                      : RS232_E_CANNOT_OPEN;
    termios settings{};
    if (!isatty(fd) || tcgetattr(fd, &settings) != 0) {
        close(fd);
        return RS232_E_CANNOT_OPEN;
    }
    cfmakeraw(&settings);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    settings.c_cflag |= kSizes[dataBits - 5] | CLOCAL | CREAD;
    if (parity == RS232_PARITY_ODD)
        settings.c_cflag |= PARENB | PARODD;
    else if (parity == RS232_PARITY_EVEN)
        settings.c_cflag |= PARENB;
    if (stopBits == 2)
        settings.c_cflag |= CSTOPB;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (cfsetispeed(&settings, speed) != 0 || cfsetospeed(&settings, speed) != 0 ||
        tcsetattr(fd, TCSANOW, &settings) != 0) {
        close(fd);
        return RS232_E_CANNOT_OPEN;
    }
    tcflush(fd, TCIOFLUSH);
    port.fd = fd;
    port.timeout = RS232_DEFAULT_TIMEOUT;
    return 0;
}

int CloseCom(int portNumber)
{
    return WithOpenPort(portNumber, [](Port &port) -> int {
        ClosePortLocked(port);
        return 0;
    });
}

namespace {
// The checks a read and a write share; 0 when the arguments are usable.
int CheckTransfer(int portNumber, const void *buffer, std::size_t count)
{
    if (!ValidPort(portNumber))
        return RS232_E_INVALID_PORT;
    if (count > static_cast<std::size_t>(INT_MAX))
        return RS232_E_INVALID_PARAM;
    if (buffer == nullptr && count > 0)
        return RS232_E_NULL_POINTER;
    return 0;
}
} // namespace

int ComRd(int portNumber, char *buffer, std::size_t count)
{
    if (const int rc = CheckTransfer(portNumber, buffer, count))
        return rc;
    return WithOpenPort(portNumber, [&](Port &port) -> int {
        std::size_t got = 0;
        if (count == 0)
            return 0;
        const SteadyClock::time_point deadline = Deadline(port.timeout);
        for (;;) {
            pollfd p{port.fd, POLLIN, 0};
            const int ready = poll(&p, 1, MillisecondsLeft(deadline));
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                return RS232_E_SYSTEM;
            }
            if (ready == 0)
                return static_cast<int>(got); // the time-out passed
            if (p.revents & POLLIN) {
                const ssize_t n = read(port.fd, buffer + got, count - got);
                if (n > 0) {
                    got += static_cast<std::size_t>(n);
                    if (got == count)
                        return static_cast<int>(got);
                    continue;
                }
                if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                    continue;
                if (n < 0 || (p.revents & POLLHUP))
                    return RS232_E_IO;
                continue; // readable yet nothing came: poll again
            }
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
                return RS232_E_IO;
        }
    });
}

int ComWrt(int portNumber, const char *buffer, std::size_t count)
{
    if (const int rc = CheckTransfer(portNumber, buffer, count))
        return rc;
    return WithOpenPort(portNumber, [&](Port &port) -> int {
        std::size_t sent = 0;
        if (count == 0)
            return 0;
        const SteadyClock::time_point deadline = Deadline(port.timeout);
        for (;;) {
            const ssize_t n = write(port.fd, buffer + sent, count - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                if (sent == count)
                    return static_cast<int>(count);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return RS232_E_IO;
            pollfd p{port.fd, POLLOUT, 0};
            const int ready = poll(&p, 1, MillisecondsLeft(deadline));
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                return RS232_E_SYSTEM;
            }
            if (ready == 0)
                return RS232_E_TIMEOUT;
            if (!(p.revents & POLLOUT) && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
                return RS232_E_IO;
        }
    });
}

int FlushInQ(int portNumber)
{
    return WithOpenPort(portNumber, [](Port &port) -> int {
        return tcflush(port.fd, TCIFLUSH) == 0 ? 0 : RS232_E_SYSTEM;
    });
}

int FlushOutQ(int portNumber)
{
    return WithOpenPort(portNumber, [](Port &port) -> int {
        return tcflush(port.fd, TCOFLUSH) == 0 ? 0 : RS232_E_SYSTEM;
    });
}

int GetInQLen(int portNumber)
{
    return WithOpenPort(portNumber, [](Port &port) -> int {
        int waiting = 0;
        if (ioctl(port.fd, FIONREAD, &waiting) != 0)
            return RS232_E_SYSTEM;
        return waiting;
    });
}

int SetComTime(int portNumber, double timeoutSeconds)
{
    if (!ValidPort(portNumber))
        return RS232_E_INVALID_PORT;
    if (!(timeoutSeconds >= 0.0 && timeoutSeconds <= kMaxTimeout))
        return RS232_E_INVALID_PARAM;
    return WithOpenPort(portNumber, [&](Port &port) -> int {
        port.timeout = timeoutSeconds;
        return 0;
    });
}

void testhooks::SetRs232TimeoutScale(double factor)
{
    g_timeoutScale.store(factor > 0.0 && std::isfinite(factor) ? factor : 1.0);
}
