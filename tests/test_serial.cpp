// The RS-232 library on real termios, with a pseudo-terminal as the far end
// of the line, and the SP8836 link and frequency measurement on top of it,
// checked on the real main panel's log and error boxes.
#include "support/panel_fixture.h"

#include "app/vantrel.h"
#include "platform/rs232.h"
#include "platform/ui.h"
#include "provisioning/serial.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string ComVariable(int com) { return "VANTREL_COM" + std::to_string(com); }

// The far end of a serial line: a pseudo-terminal whose slave side COM port
// `com` is mapped to through VANTREL_COM<com>.
class FarEnd {
public:
    explicit FarEnd(int com) : com_(com)
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        const char *name = ptsname(master_);
        if (name != nullptr)
            slavePath_ = name;
        setenv(ComVariable(com_).c_str(), slavePath_.c_str(), 1);
    }
    ~FarEnd()
    {
        HangUp();
        unsetenv(ComVariable(com_).c_str());
    }
    bool Ok() const { return master_ >= 0 && !slavePath_.empty(); }
    const std::string &SlavePath() const { return slavePath_; }

    void Send(const std::string &bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
            ASSERT_GT(n, 0) << "the far end could not send";
            sent += static_cast<std::size_t>(n);
        }
    }
    // Up to `count` bytes, waiting at most timeoutMs for them to come.
    std::string Receive(std::size_t count, int timeoutMs = 2000)
    {
        std::string got;
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        char buffer[4096];
        while (got.size() < count && SteadyClock::now() < deadline) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
                continue;
            const std::size_t want = std::min(sizeof buffer, count - got.size());
            const ssize_t n = read(master_, buffer, want);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    // True when nothing (more) has come.
    bool Quiet()
    {
        pollfd p{master_, POLLIN, 0};
        return poll(&p, 1, 20) == 0;
    }
    void HangUp()
    {
        if (master_ >= 0)
            close(master_);
        master_ = -1;
    }

private:
    int com_;
    int master_ = -1;
    std::string slavePath_;
};

// Waits until the port's input queue holds `count` bytes: what the far end
// sends takes a moment to cross the pseudo-terminal.
bool WaitInQ(int port, int count)
{
    const auto deadline = SteadyClock::now() + std::chrono::seconds(2);
    while (GetInQLen(port) < count) {
        if (SteadyClock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return GetInQLen(port) == count;
}

// The line settings of a device, read through a second descriptor.
bool DeviceSettings(const std::string &path, termios *settings)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = tcgetattr(fd, settings) == 0;
    close(fd);
    return ok;
}

double SecondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

void CloseAllPorts()
{
    for (int port = 1; port <= RS232_MAX_PORT; ++port)
        CloseCom(port);
}

// ---------------------------------------------------------------- the library

class Rs232Test : public ::testing::Test {
protected:
    void SetUp() override { testhooks::SetRs232TimeoutScale(1.0); }
    void TearDown() override
    {
        CloseAllPorts();
        for (int com = 1; com <= 12; ++com)
            unsetenv(ComVariable(com).c_str());
    }
    // Opens port on a fresh far end at 9600 8N1.
    std::unique_ptr<FarEnd> OpenLine(int port)
    {
        auto far = std::make_unique<FarEnd>(port);
        EXPECT_TRUE(far->Ok());
        EXPECT_EQ(OpenComConfig(port, "", 9600, 0, 8, 1, 512, 512), 0);
        return far;
    }
};

TEST_F(Rs232Test, EveryCallRefusesPortNumbersOutsideOneToEight)
{
    char buffer[8];
    for (int port : {0, -1, RS232_MAX_PORT + 1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(OpenComConfig(port, "COM1", 9600, 0, 8, 1, 512, 512), RS232_E_INVALID_PORT);
        EXPECT_EQ(CloseCom(port), RS232_E_INVALID_PORT);
        EXPECT_EQ(ComRd(port, buffer, sizeof buffer), RS232_E_INVALID_PORT);
        EXPECT_EQ(ComWrt(port, "x", 1), RS232_E_INVALID_PORT);
        EXPECT_EQ(FlushInQ(port), RS232_E_INVALID_PORT);
        EXPECT_EQ(FlushOutQ(port), RS232_E_INVALID_PORT);
        EXPECT_EQ(GetInQLen(port), RS232_E_INVALID_PORT);
        EXPECT_EQ(SetComTime(port, 0.5), RS232_E_INVALID_PORT);
    }
}

TEST_F(Rs232Test, EveryCallOnAPortThatIsNotOpenSaysSo)
{
    char buffer[8];
    for (int port : {1, static_cast<int>(RS232_MAX_PORT)}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(CloseCom(port), RS232_E_NOT_OPEN);
        EXPECT_EQ(ComRd(port, buffer, sizeof buffer), RS232_E_NOT_OPEN);
        EXPECT_EQ(ComWrt(port, "x", 1), RS232_E_NOT_OPEN);
        EXPECT_EQ(FlushInQ(port), RS232_E_NOT_OPEN);
        EXPECT_EQ(FlushOutQ(port), RS232_E_NOT_OPEN);
        EXPECT_EQ(GetInQLen(port), RS232_E_NOT_OPEN);
        EXPECT_EQ(SetComTime(port, 0.5), RS232_E_NOT_OPEN);
    }
}

TEST_F(Rs232Test, DeviceNamesMapToDevicePaths)
{
    struct Case {
        int port;
        const char *name;
        const char *variable; // set for the case, or null
        const char *value;
        int rc;
        const char *path;
    };
    const Case cases[] = {
        {1, "COM1", nullptr, nullptr, 0, "/dev/ttyS0"},
        {8, "COM8", nullptr, nullptr, 0, "/dev/ttyS7"},
        {3, nullptr, nullptr, nullptr, 0, "/dev/ttyS2"},
        {3, "", nullptr, nullptr, 0, "/dev/ttyS2"},
        {1, "COM12", nullptr, nullptr, 0, "/dev/ttyS11"},
        {2, "com2", "VANTREL_COM2", "/dev/ttyUSB0", 0, "/dev/ttyUSB0"},
        {2, nullptr, "VANTREL_COM2", "/dev/ttyACM1", 0, "/dev/ttyACM1"},
        {2, "COM2", "VANTREL_COM2", "", 0, "/dev/ttyS1"},
        {2, "COM2", "VANTREL_COM3", "/dev/ttyUSB0", 0, "/dev/ttyS1"},
        {1, "COM0", nullptr, nullptr, RS232_E_INVALID_PARAM, ""},
        {1, "COM", nullptr, nullptr, RS232_E_INVALID_PARAM, ""},
        {1, "COM1x", nullptr, nullptr, RS232_E_INVALID_PARAM, ""},
        {1, "COM-1", nullptr, nullptr, RS232_E_INVALID_PARAM, ""},
        {1, "/dev/ttyS0", nullptr, nullptr, RS232_E_INVALID_PARAM, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " on port " +
                     std::to_string(c.port));
        if (c.variable)
            setenv(c.variable, c.value, 1);
        char path[64] = "junk";
        EXPECT_EQ(ComDevicePath(c.port, c.name, path, sizeof path), c.rc);
        EXPECT_STREQ(path, c.path);
        if (c.variable)
            unsetenv(c.variable);
    }
    // A path that does not fit its buffer is refused, not cut.
    char small[10] = "junk";
    EXPECT_EQ(ComDevicePath(1, "COM1", small, sizeof small), RS232_E_INVALID_PARAM);
    EXPECT_STREQ(small, "");
    char exact[11];
    EXPECT_EQ(ComDevicePath(1, "COM1", exact, sizeof exact), 0);
    EXPECT_STREQ(exact, "/dev/ttyS0");
}

TEST_F(Rs232Test, OpenRefusesBadSettingsAndDevicesAndLeavesThePortClosed)
{
    FarEnd far(4);
    ASSERT_TRUE(far.Ok());
    char regularFile[] = "/tmp/vantrel-rs232-XXXXXX";
    const int fd = mkstemp(regularFile);
    ASSERT_GE(fd, 0);
    close(fd);
    struct Case {
        const char *what;
        const char *device; // mapped to COM4 instead of the far end, or null
        long baud;
        int parity, dataBits, stopBits, inQ, outQ;
        int rc;
    };
    const Case cases[] = {
        {"odd baud rate", nullptr, 12345, 0, 8, 1, 512, 512, RS232_E_INVALID_PARAM},
        {"no baud rate", nullptr, 0, 0, 8, 1, 512, 512, RS232_E_INVALID_PARAM},
        {"parity 3", nullptr, 9600, 3, 8, 1, 512, 512, RS232_E_INVALID_PARAM},
        {"parity -1", nullptr, 9600, -1, 8, 1, 512, 512, RS232_E_INVALID_PARAM},
        {"9 data bits", nullptr, 9600, 0, 9, 1, 512, 512, RS232_E_INVALID_PARAM},
        {"4 data bits", nullptr, 9600, 0, 4, 1, 512, 512, RS232_E_INVALID_PARAM},
        {"0 stop bits", nullptr, 9600, 0, 8, 0, 512, 512, RS232_E_INVALID_PARAM},
        {"3 stop bits", nullptr, 9600, 0, 8, 3, 512, 512, RS232_E_INVALID_PARAM},
        {"negative input queue", nullptr, 9600, 0, 8, 1, -1, 512, RS232_E_INVALID_PARAM},
        {"negative output queue", nullptr, 9600, 0, 8, 1, 512, -1, RS232_E_INVALID_PARAM},
        {"missing device", "/nonexistent/ttyUSB9", 9600, 0, 8, 1, 512, 512, RS232_E_NO_DEVICE},
        {"regular file", regularFile, 9600, 0, 8, 1, 512, 512, RS232_E_CANNOT_OPEN},
        {"no terminal", "/dev/null", 9600, 0, 8, 1, 512, 512, RS232_E_CANNOT_OPEN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An open port is closed by a failing reopen as well.
        setenv("VANTREL_COM4", far.SlavePath().c_str(), 1);
        ASSERT_EQ(OpenComConfig(4, "COM4", 9600, 0, 8, 1, 512, 512), 0);
        if (c.device)
            setenv("VANTREL_COM4", c.device, 1);
        EXPECT_EQ(OpenComConfig(4, "COM4", c.baud, c.parity, c.dataBits, c.stopBits, c.inQ, c.outQ),
                  c.rc);
        EXPECT_EQ(CloseCom(4), RS232_E_NOT_OPEN);
    }
    unlink(regularFile);
}

TEST_F(Rs232Test, OpenSetsARawLineWithTheGivenFraming)
{
    struct Case {
        long baud;
        speed_t speed;
        int parity, dataBits, stopBits;
    };
    const Case cases[] = {
        {9600, B9600, 0, 8, 1},
        {115200, B115200, 1, 7, 2},
        {1200, B1200, 2, 5, 1},
        {921600, B921600, 0, 6, 2},
    };
    FarEnd far(2);
    ASSERT_TRUE(far.Ok());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.baud);
        ASSERT_EQ(OpenComConfig(2, "COM2", c.baud, c.parity, c.dataBits, c.stopBits, 512, 512), 0);
        termios t{};
        ASSERT_TRUE(DeviceSettings(far.SlavePath(), &t));
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        // A pseudo-terminal keeps 8 data bits without parity whatever it is
        // asked, so only the stop bits of the framing show here.
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stopBits == 2);
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
    }
}

TEST_F(Rs232Test, BytesCrossTheLineUnchangedInBothDirections)
{
    auto far = OpenLine(1);
    const std::string out("A\r\nB\n\0\xff\x11\x13", 9);
    EXPECT_EQ(ComWrt(1, out.data(), out.size()), 9);
    EXPECT_EQ(far->Receive(out.size()), out);
    EXPECT_TRUE(far->Quiet());

    // A read that gets all it asked for returns at once, long before the
    // ten-second time-out of a freshly opened port.
    const std::string in("x\r\n\0\xfe\x03", 6);
    far->Send(in);
    char buffer[6] = {0};
    const auto start = SteadyClock::now();
    EXPECT_EQ(ComRd(1, buffer, sizeof buffer), 6);
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_EQ(std::string(buffer, 6), in);
    EXPECT_EQ(ComRd(1, nullptr, 0), 0);
    EXPECT_EQ(ComRd(1, nullptr, 1), RS232_E_NULL_POINTER);
    EXPECT_EQ(ComWrt(1, nullptr, 1), RS232_E_NULL_POINTER);
}

TEST_F(Rs232Test, ReadEndsAtTheTimeOutWithWhatCame)
{
    auto far = OpenLine(1);
    struct Case {
        double timeout;
        std::string sent;
    };
    const Case cases[] = {{0.1, "abc"}, {0.1, ""}, {0.0, "abc"}, {0.0, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.timeout);
        ASSERT_EQ(SetComTime(1, c.timeout), 0);
        far->Send(c.sent);
        ASSERT_TRUE(WaitInQ(1, static_cast<int>(c.sent.size())));
        char buffer[127] = {0};
        const auto start = SteadyClock::now();
        EXPECT_EQ(ComRd(1, buffer, sizeof buffer), static_cast<int>(c.sent.size()));
        const double took = SecondsSince(start);
        EXPECT_GE(took, c.timeout);
        EXPECT_LT(took, c.timeout + 2.0);
        EXPECT_EQ(std::string(buffer), c.sent);
    }
    for (double bad : {-0.1, 3600.5, HUGE_VAL, std::nan("")}) {
        EXPECT_EQ(SetComTime(1, bad), RS232_E_INVALID_PARAM) << bad;
    }
}

TEST_F(Rs232Test, FlushInQThrowsAwayWaitingInput)
{
    auto far = OpenLine(1);
    far->Send("stale");
    ASSERT_TRUE(WaitInQ(1, 5));
    EXPECT_EQ(FlushInQ(1), 0);
    EXPECT_EQ(GetInQLen(1), 0);
    ASSERT_EQ(SetComTime(1, 0.0), 0);
    char buffer[8];
    EXPECT_EQ(ComRd(1, buffer, sizeof buffer), 0);
    EXPECT_EQ(FlushOutQ(1), 0);
}

TEST_F(Rs232Test, WriteTimesOutWhenTheFarEndTakesNothing)
{
    auto far = OpenLine(1);
    ASSERT_EQ(SetComTime(1, 0.05), 0);
    const std::vector<char> big(1 << 20, 'w');
    const auto start = SteadyClock::now();
    EXPECT_EQ(ComWrt(1, big.data(), big.size()), RS232_E_TIMEOUT);
    EXPECT_LT(SecondsSince(start), 2.0);
}

TEST_F(Rs232Test, HangUpOfTheFarEndIsAnIoError)
{
    auto far = OpenLine(1);
    ASSERT_EQ(SetComTime(1, 1.0), 0);
    far->HangUp();
    char buffer[8];
    const auto start = SteadyClock::now();
    EXPECT_EQ(ComRd(1, buffer, sizeof buffer), RS232_E_IO);
    EXPECT_LT(SecondsSince(start), 0.9) << "a hang-up ends the read before its time-out";
    EXPECT_EQ(ComWrt(1, "x", 1), RS232_E_IO);
    EXPECT_EQ(CloseCom(1), 0);
}

TEST_F(Rs232Test, ReopeningAnOpenPortStartsAfreshAndCloseEndsIt)
{
    auto far = OpenLine(6);
    ASSERT_EQ(SetComTime(6, 0.0), 0);
    far->Send("old");
    ASSERT_TRUE(WaitInQ(6, 3));
    ASSERT_EQ(OpenComConfig(6, "COM6", 19200, 0, 8, 1, 512, 512), 0);
    EXPECT_EQ(GetInQLen(6), 0) << "the reopened port starts with empty queues";
    EXPECT_EQ(ComWrt(6, "new", 3), 3);
    EXPECT_EQ(far->Receive(3), "new");
    EXPECT_EQ(CloseCom(6), 0);
    EXPECT_EQ(CloseCom(6), RS232_E_NOT_OPEN);
    EXPECT_EQ(ComWrt(6, "x", 1), RS232_E_NOT_OPEN);
}

// ---------------------------------------------------------------- the SP8836 link

std::string LogLine(const std::string &text) { return "2025-08-14 09:05:03 " + text + "\n"; }
std::string ErrorLine(const std::string &text) { return "09:05:03  ---" + text + "\n"; }

const char kInvalidPort[] = "Invalid port number (must be in the range 1 to 8).";
const char kNotOpen[] = "No port is open.\nCheck COM Port setting in Configure.";

class SerialTest : public PanelTest {
protected:
    static constexpr int kPort = 3;

    void SetUp() override
    {
        PanelTest::SetUp();
        // Reads wait 1/50 of their time-out: 10 ms for the link's 0.5 s.
        testhooks::SetRs232TimeoutScale(0.02);
        far = std::make_unique<FarEnd>(kPort);
        ASSERT_TRUE(far->Ok());
    }
    void TearDown() override
    {
        CloseAllPorts();
        far.reset();
        instrumentPort = 0;
        testhooks::SetRs232TimeoutScale(1.0);
        PanelTest::TearDown();
    }
    std::string Log() { return Text(mainPanel, MAIN_LOG_BOX); }
    std::string Errors() { return Text(mainPanel, MAIN_ERROR_BOX); }

    std::unique_ptr<FarEnd> far;
};

TEST_F(SerialTest, ReportComErrorWritesTheMessageOfEachCode)
{
    struct Case {
        int code;
        const char *message; // null: nothing written
    };
    const Case cases[] = {
        {0, nullptr},
        {1, nullptr},
        {127, nullptr},
        {-2, kInvalidPort},
        {-3, kNotOpen},
        {-99,
         "Timeout error.\n\nEither increase timeout value,\n       check COM Port setting, or\n"
         "       check device."},
        {-1, "RS232 error number =-1"},
        {-4, "RS232 error number =-4"},
        {-98, "RS232 error number =-98"},
        {-100, "RS232 error number =-100"},
        {INT_MIN, "RS232 error number =-2147483648"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        ResetTextBox(mainPanel, MAIN_ERROR_BOX, "");
        ReportComError(c.code);
        EXPECT_EQ(Errors(), c.message ? ErrorLine(c.message) : "");
    }
    EXPECT_EQ(Log(), "");
}

TEST_F(SerialTest, OpenAndCloseComPortReportLibraryErrors)
{
    ASSERT_EQ(OpenComPort(kPort, 115200), 0);
    termios t{};
    ASSERT_TRUE(DeviceSettings(far->SlavePath(), &t));
    EXPECT_EQ(cfgetospeed(&t), B115200);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), CS8);
    EXPECT_EQ(ComWrt(kPort, "ok", 2), 2);
    EXPECT_EQ(far->Receive(2), "ok");
    EXPECT_EQ(CloseComPort(kPort), 0);
    EXPECT_EQ(Errors(), "");

    setenv("VANTREL_COM5", "/nonexistent/ttyUSB9", 1);
    struct Case {
        const char *what;
        int (*call)();
        const char *message;
    };
    const Case cases[] = {
        {"close twice", [] { return CloseComPort(kPort); }, kNotOpen},
        {"close port 0", [] { return CloseComPort(0); }, kInvalidPort},
        {"open port 9", [] { return OpenComPort(9, 9600); }, kInvalidPort},
        {"open port 0", [] { return OpenComPort(0, 9600); }, kInvalidPort},
        {"missing device", [] { return OpenComPort(5, 9600); }, "RS232 error number =-6"},
        {"odd baud rate", [] { return OpenComPort(kPort, 12345); }, "RS232 error number =-9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetTextBox(mainPanel, MAIN_ERROR_BOX, "");
        EXPECT_EQ(c.call(), 1);
        EXPECT_EQ(Errors(), ErrorLine(c.message));
    }
    unsetenv("VANTREL_COM5");
    EXPECT_EQ(Log(), "");
}

TEST_F(SerialTest, FlushComPortEmptiesTheInputQueue)
{
    ASSERT_EQ(OpenComPort(kPort, 9600), 0);
    far->Send("left over");
    ASSERT_TRUE(WaitInQ(kPort, 9));
    FlushComPort(kPort);
    EXPECT_EQ(GetInQLen(kPort), 0);
    FlushComPort(kPort + 1); // not open: nothing reported
    EXPECT_EQ(Errors(), "");
}

TEST_F(SerialTest, WriteComPortSendsTheCommandAndLogsOnlyForFlagOne)
{
    ASSERT_EQ(OpenComPort(kPort, 9600), 0);
    struct Case {
        int flag;
        const char *log;
    };
    // The command's own line feed ends the line; the log's line feed then
    // leaves an empty line.
    const Case cases[] = {
        {1, "2025-08-14 09:05:03 SP8836 Write >> :MEAS?\n\n"},
        {0, ""},
        {2, ""},
        {-1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flag);
        ResetTextBox(mainPanel, MAIN_LOG_BOX, "");
        far->Send("unread reply");
        ASSERT_TRUE(WaitInQ(kPort, 12));
        EXPECT_EQ(WriteComPort(kPort, ":MEAS?\n", c.flag), 0);
        EXPECT_EQ(GetInQLen(kPort), 0) << "what came before the command is thrown away";
        EXPECT_EQ(far->Receive(7), ":MEAS?\n");
        EXPECT_TRUE(far->Quiet()) << "no terminator is sent";
        EXPECT_EQ(Log(), c.log);
    }
    EXPECT_EQ(Errors(), "");
}

TEST_F(SerialTest, LongCommandIsSentWholeAndItsLogLineCutAtACharacter)
{
    ASSERT_EQ(OpenComPort(kPort, 9600), 0);
    struct Case {
        std::string command;
        std::string logged; // the command's part of the log line
    };
    const Case cases[] = {
        {std::string(503, 'a'), std::string(503, 'a')},
        {std::string(600, 'b') + "\n", std::string(503, 'b')},
        // The double-byte character would end one byte past the limit.
        {std::string(502, 'c') + "中\n", std::string(502, 'c')},
        {std::string(501, 'd') + "中\n", std::string(501, 'd') + "中"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.size());
        ResetTextBox(mainPanel, MAIN_LOG_BOX, "");
        EXPECT_EQ(WriteComPort(kPort, c.command.c_str(), 1), 0);
        EXPECT_EQ(far->Receive(c.command.size()), c.command);
        EXPECT_EQ(Log(), LogLine("SP8836 Write >> " + c.logged));
    }
}

TEST_F(SerialTest, FailedWriteStillLogsItsLineThenReportsTheError)
{
    EXPECT_EQ(WriteComPort(kPort, ":MEAS?\n", 1), 1);
    EXPECT_EQ(Log(), LogLine("SP8836 Write >> :MEAS?\n"));
    EXPECT_EQ(Errors(), ErrorLine(kNotOpen));
    EXPECT_EQ(clock.Delays(), 0) << "there is no wait after a write";
}

TEST_F(SerialTest, ReadComPortCopiesLogsAndWaitsHalfASecond)
{
    ASSERT_EQ(OpenComPort(kPort, 9600), 0);
    far->Send("2440.12345MHz\n");
    ASSERT_TRUE(WaitInQ(kPort, 14));
    char reply[COM_READ_TEXT_SIZE];
    std::memset(reply, 'j', sizeof reply);
    EXPECT_EQ(ReadComPort(kPort, reply, sizeof reply, 1), 0);
    EXPECT_STREQ(reply, "2440.12345MHz\n");
    EXPECT_EQ(Log(), "2025-08-14 09:05:03 SP8836 Read >> 2440.12345MHz\n\n");
    EXPECT_EQ(clock.Delays(), 1);
    EXPECT_DOUBLE_EQ(clock.DelayedSeconds(), 0.5);
    EXPECT_EQ(Errors(), "");

    // Nothing came: an empty text and a success.
    ResetTextBox(mainPanel, MAIN_LOG_BOX, "");
    EXPECT_EQ(ReadComPort(kPort, reply, sizeof reply, 0), 0);
    EXPECT_STREQ(reply, "");
    EXPECT_EQ(Log(), "");
}

TEST_F(SerialTest, ReadComPortKeeps127BytesAndCopiesWhatFits)
{
    ASSERT_EQ(OpenComPort(kPort, 9600), 0);
    const std::string sent = std::string(120, 'x') + std::string(80, 'y');
    const std::string kept = sent.substr(0, 127);
    struct Case {
        std::size_t capacity;
        std::size_t copied;
    };
    const Case cases[] = {
        {COM_READ_TEXT_SIZE, 127}, {500, 127}, {FREQ_REPLY_SIZE, 27}, {1, 0}, {0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.capacity);
        ResetTextBox(mainPanel, MAIN_LOG_BOX, "");
        FlushInQ(kPort);
        far->Send(sent);
        ASSERT_TRUE(WaitInQ(kPort, static_cast<int>(sent.size())));
        std::vector<char> reply(c.capacity + 8, '#');
        EXPECT_EQ(ReadComPort(kPort, reply.data(), c.capacity, 1), 0);
        if (c.capacity > 0) {
            EXPECT_EQ(std::string(reply.data()), kept.substr(0, c.copied));
        }
        EXPECT_EQ(std::string(reply.data() + c.capacity, 8), std::string(8, '#'))
            << "nothing is written past the capacity";
        EXPECT_EQ(Log(), LogLine("SP8836 Read >> " + kept));
        EXPECT_EQ(GetInQLen(kPort), static_cast<int>(sent.size() - 127)) << "the rest stays queued";
    }
}

TEST_F(SerialTest, FailedReadCopiesLogsAndWaitsBeforeTheError)
{
    struct Case {
        const char *what;
        bool open;
        bool hangUp;
        const char *message;
    };
    const Case cases[] = {
        {"port not open", false, false, kNotOpen},
        {"far end hung up", true, true, "RS232 error number =-4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FarEnd line(kPort + 1);
        ASSERT_TRUE(line.Ok());
        if (c.open) {
            ASSERT_EQ(OpenComPort(kPort + 1, 9600), 0);
        }
        if (c.hangUp)
            line.HangUp();
        ResetTextBox(mainPanel, MAIN_LOG_BOX, "");
        ResetTextBox(mainPanel, MAIN_ERROR_BOX, "");
        std::string errorsAtTheWait = "(no wait)";
        clock.onDelay = [&](double) { errorsAtTheWait = Errors(); };
        const double before = clock.DelayedSeconds();
        char reply[32] = "earlier text";
        EXPECT_EQ(ReadComPort(kPort + 1, reply, sizeof reply, 1), 1);
        clock.onDelay = nullptr;
        EXPECT_STREQ(reply, "") << "the caller receives what came: nothing";
        EXPECT_EQ(Log(), LogLine("SP8836 Read >> "));
        EXPECT_EQ(errorsAtTheWait, "") << "the wait comes before the error entry";
        EXPECT_DOUBLE_EQ(clock.DelayedSeconds() - before, 0.5);
        EXPECT_EQ(Errors(), ErrorLine(c.message));
        CloseCom(kPort + 1);
    }
}

// ---------------------------------------------------------------- the measurement

// The SP8836 on the far end: at the wait between command and read it takes
// the command and answers with the next scripted reply (none once they are
// used up). `closeAtAttempt` closes the port there instead, so the read fails.
class MeasureFrequencyTest : public SerialTest {
protected:
    void SetUp() override
    {
        SerialTest::SetUp();
        instrumentPort = kPort;
        ASSERT_EQ(OpenComPort(kPort, 9600), 0);
        clock.onDelay = [this](double seconds) {
            if (seconds != FREQ_REPLY_WAIT)
                return;
            ++attempts;
            commands += far->Receive(7);
            if (attempts == closeAtAttempt) {
                CloseCom(kPort);
                return;
            }
            std::string reply;
            if (!replies.empty()) {
                reply = replies.front();
                replies.pop_front();
            }
            far->Send(reply);
            EXPECT_TRUE(WaitInQ(kPort, static_cast<int>(reply.size())));
        };
    }
    std::string Commands(int count)
    {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += FREQ_COMMAND;
        return s;
    }
    int LogLines()
    {
        const std::string log = Log();
        int lines = 0;
        for (std::size_t at = log.find("SP8836 "); at != std::string::npos;
             at = log.find("SP8836 ", at + 1))
            ++lines;
        return lines;
    }

    std::deque<std::string> replies;
    int attempts = 0;
    int closeAtAttempt = 0;
    std::string commands;
};

TEST_F(MeasureFrequencyTest, RepliesOfTheInstrumentsShapeAreAcceptedAndConverted)
{
    struct Case {
        const char *what;
        std::vector<std::string> replies;
        int result;
        double frequency;
        int attempts;
    };
    const Case cases[] = {
        {"first reply", {"2440.12345MHz\n"}, 1, 2440.12345, 1},
        {"letter at character 3", {"244X.00000MHz\n"}, 1, 244.0, 1},
        {"characters 3 and 5 to 11 unexamined", {"2441.5 and Hz\n"}, 1, 2441.5, 1},
        {"text after character 13", {"2440.50000MHz\nand more"}, 1, 2440.5, 1},
        {"reply of 200 characters", {"2440.00001MHz\n" + std::string(186, '9')}, 1, 2440.00001, 1},
        {"third reply",
         {"", "2440.12345MHZ\n", "2443.00000MHz\n", "2440.12345MHz\n"},
         1,
         2443.0,
         3},
        {"fifth reply", {"x", "x", "x", "x", "2445.00000MHz\n"}, 1, 2445.0, 5},
        {"five rejected",
         {"2440.12345MHz", "2440.1MHz\n", "1440.12345MHz\n", "2440,12345MHz\n", "2440.12345MHz\r\n",
          "2440.12345MHz\n"},
         0,
         0.0,
         5},
        {"no reply at all", {}, 0, 0.0, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetTextBox(mainPanel, MAIN_LOG_BOX, "");
        replies.assign(c.replies.begin(), c.replies.end());
        attempts = 0;
        commands.clear();
        const double before = clock.DelayedSeconds();
        double frequency = 123.0;
        EXPECT_EQ(MeasureFrequency(&frequency), c.result);
        EXPECT_DOUBLE_EQ(frequency, c.frequency);
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(commands, Commands(c.attempts));
        EXPECT_EQ(LogLines(), 2 * c.attempts) << "a write and a read line per attempt";
        EXPECT_NEAR(clock.DelayedSeconds() - before, 0.7 * c.attempts, 1e-9);
        EXPECT_EQ(Errors(), "");
    }
}

TEST_F(MeasureFrequencyTest, AcceptedReplyIsLoggedAsWrittenAndRead)
{
    replies = {"2440.12345MHz\n"};
    double frequency = 0;
    ASSERT_EQ(MeasureFrequency(&frequency), 1);
    EXPECT_EQ(Log(), "2025-08-14 09:05:03 SP8836 Write >> :MEAS?\n\n"
                     "2025-08-14 09:05:03 SP8836 Read >> 2440.12345MHz\n\n");
}

TEST_F(MeasureFrequencyTest, PortErrorEndsTheMeasurementAndKeepsTheFrequency)
{
    struct Case {
        const char *what;
        int port;
        int closeAt;
        std::vector<std::string> replies;
        int writes; // write lines logged
        int reads;  // reads made, each logged
        const char *message;
    };
    const Case cases[] = {
        {"instrument port left at 0", 0, 0, {}, 1, 0, kInvalidPort},
        {"port not open", kPort + 2, 0, {}, 1, 0, kNotOpen},
        {"read fails on the first attempt", kPort, 1, {}, 1, 1, kNotOpen},
        {"read fails after a rejected reply", kPort, 2, {"2440.12345MHz"}, 2, 2, kNotOpen},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(OpenComPort(kPort, 9600), 0);
        ResetTextBox(mainPanel, MAIN_LOG_BOX, "");
        ResetTextBox(mainPanel, MAIN_ERROR_BOX, "");
        instrumentPort = c.port;
        closeAtAttempt = c.closeAt;
        replies.assign(c.replies.begin(), c.replies.end());
        attempts = 0;
        double frequency = 123.0;
        EXPECT_EQ(MeasureFrequency(&frequency), 0);
        EXPECT_DOUBLE_EQ(frequency, 123.0);
        EXPECT_EQ(attempts, c.reads);
        EXPECT_EQ(LogLines(), c.writes + c.reads) << Log();
        EXPECT_EQ(Errors(), ErrorLine(c.message)) << "one entry, nothing retried";
    }
}

TEST_F(MeasureFrequencyTest, NumberIsReadWithAFullStopInAnyLocale)
{
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char *commaLocale = nullptr;
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            commaLocale = name;
            break;
        }
    }
    if (commaLocale == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    replies = {"2440.12345MHz\n"};
    double frequency = 0;
    const int result = MeasureFrequency(&frequency);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(result, 1);
    EXPECT_DOUBLE_EQ(frequency, 2440.12345) << commaLocale;
}

} // namespace
