#include "provisioning/serial.h"

#include "app/jobs.h"
#include "platform/cp936.h"
#include "platform/engine.h"
#include "platform/rs232.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <locale.h>
#include <stdlib.h>

int instrumentPort = 0;

namespace {

const char kWritePrefix[] = "SP8836 Write >> ";
const char kReadPrefix[] = "SP8836 Read >> ";

enum { COM_READ_MAX = COM_READ_TEXT_SIZE - 1 };

// Copies the text in source into dest (destSize bytes, terminator
// included), as many bytes as fit. The bytes are the instrument's, counted
// by position, so the cut falls at the byte limit.
void CopyReply(char *dest, std::size_t destSize, const char *source)
{
    if (dest == nullptr || destSize == 0)
        return;
    std::size_t length = std::strlen(source);
    if (length > destSize - 1)
        length = destSize - 1;
    std::memcpy(dest, source, length);
    dest[length] = '\0';
}

// The instrument answers with four integer digits, a full stop, five
// decimals, "MHz" and a line feed; these positions tell such a reply.
bool ReplyAccepted(const char *reply)
{
    return reply[0] == '2' && reply[1] == '4' && reply[2] == '4' && reply[4] == '.' &&
           reply[12] == 'z' && reply[13] == '\n';
}

// The decimal number at the start of reply, as atof reads it in the C
// locale: the program's locale follows the environment, and a locale with a
// decimal comma would stop the number at the full stop.
double LeadingNumber(const char *reply)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (cLocale == static_cast<locale_t>(0))
        return std::atof(reply);
    return strtod_l(reply, nullptr, cLocale);
}

} // namespace

int OpenComPort(int port, int baudRate)
{
    char deviceName[COM_DEVICE_NAME_SIZE] = {0};
    std::snprintf(deviceName, sizeof deviceName, "COM%d", port);
    const int rc =
        OpenComConfig(port, deviceName, baudRate, 0, 8, 1, COM_QUEUE_SIZE, COM_QUEUE_SIZE);
    if (rc < 0) {
        ReportComError(rc);
        return 1;
    }
    return 0;
}

int CloseComPort(int port)
{
    const int rc = CloseCom(port);
    if (rc < 0) {
        ReportComError(rc);
        return 1;
    }
    return 0;
}

void FlushComPort(int port)
{
    FlushInQ(port);
    FlushOutQ(port);
}

int WriteComPort(int port, const char *command, int logFlag)
{
    FlushInQ(port);
    FlushOutQ(port);
    const std::size_t length = std::strlen(command);
    const int rc = ComWrt(port, command, length);

    char line[COM_WRITE_LINE_SIZE] = {0};
    const std::size_t room = sizeof line - sizeof kWritePrefix; // the prefix and the terminator
    const std::size_t shown = length <= room ? length : Cp936PrefixLength(command, length, room);
    std::snprintf(line, sizeof line, "%s%.*s", kWritePrefix, static_cast<int>(shown), command);
    if (logFlag == 1)
        LogMessage(line);

    if (rc < 0) {
        ReportComError(rc);
        return 1;
    }
    return 0;
}

int ReadComPort(int port, char *reply, std::size_t replySize, int logFlag)
{
    char readText[COM_READ_TEXT_SIZE];
    std::memset(readText, 0, sizeof readText);
    SetComTime(port, COM_TIMEOUT);
    const int rc = ComRd(port, readText, COM_READ_MAX);
    readText[COM_READ_MAX] = '\0';
    CopyReply(reply, replySize, readText);

    char line[COM_READ_LINE_SIZE] = {0};
    std::snprintf(line, sizeof line, "%s%s", kReadPrefix, readText);
    if (logFlag == 1)
        LogMessage(line);

    Delay(COM_READ_WAIT);
    if (rc < 0) {
        ReportComError(rc);
        return 1;
    }
    return 0;
}

void ReportComError(int code)
{
    if (code >= 0)
        return;
    char message[COM_ERROR_TEXT_SIZE] = {0};
    switch (code) {
    case RS232_E_INVALID_PORT:
        std::snprintf(message, sizeof message, "%s",
                      "Invalid port number (must be in the range 1 to 8).");
        break;
    case RS232_E_NOT_OPEN:
        std::snprintf(message, sizeof message, "%s",
                      "No port is open.\nCheck COM Port setting in Configure.");
        break;
    case RS232_E_TIMEOUT:
        std::snprintf(message, sizeof message, "%s",
                      "Timeout error.\n\nEither increase timeout value,\n"
                      "       check COM Port setting, or\n"
                      "       check device.");
        break;
    default: std::snprintf(message, sizeof message, "RS232 error number =%d", code); break;
    }
    LogError(message);
}

int MeasureFrequency(double *frequency)
{
    int attemptsLeft = FREQ_ATTEMPTS;
    int measured = 0;
    char reply[FREQ_REPLY_SIZE];
    while (attemptsLeft > 0 && !measured) {
        --attemptsLeft;
        std::memset(reply, 0, sizeof reply);
        if (WriteComPort(instrumentPort, FREQ_COMMAND, 1) == 1)
            return 0;
        Delay(FREQ_REPLY_WAIT);
        if (ReadComPort(instrumentPort, reply, sizeof reply, 1) == 1)
            return 0;
        if (ReplyAccepted(reply)) {
            *frequency = LeadingNumber(reply);
            measured = 1;
        }
    }
    if (!measured)
        *frequency = 0.0;
    return measured;
}
