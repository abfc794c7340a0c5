#include "platform/cp936.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

std::size_t Cp936PrefixLength(const char *text, std::size_t length, std::size_t maxBytes)
{
    // A text that fits is kept whole, whatever its last byte: only a cut can
    // split a character.
    if (length <= maxBytes)
        return length;
    const std::size_t limit = maxBytes;
    std::size_t i = 0;
    while (i < limit) {
        const std::size_t width = Cp936IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
        if (i + width > limit)
            break;
        i += width;
    }
    return i;
}

std::size_t Cp936CopyBounded(char *buffer, std::size_t bufferSize, const char *text)
{
    if (bufferSize == 0)
        return 0;
    if (text == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    const std::size_t n = Cp936PrefixLength(text, std::strlen(text), bufferSize - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return n;
}

namespace {

// One conversion through iconv; `replacement` is appended for every input
// sequence that cannot be converted (nullptr: stop there and report failure).
bool Convert(const char *to, const char *from, const char *in, std::size_t inLength,
             std::string *out, const char *replacement, std::size_t unitSize)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    bool ok = true;
    std::vector<char> chunk(4096);
    char *inPtr = const_cast<char *>(in);
    std::size_t inLeft = inLength;
    while (inLeft > 0) {
        char *outPtr = chunk.data();
        std::size_t outLeft = chunk.size();
        const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out->append(chunk.data(), chunk.size() - outLeft);
        if (rc != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: a sequence that does not convert.
        if (replacement == nullptr) {
            ok = false;
            break;
        }
        out->append(replacement);
        const std::size_t skip = unitSize < inLeft ? unitSize : inLeft;
        inPtr += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    return ok;
}

} // namespace

QString Cp936ToQString(const char *text, std::size_t length)
{
    if (text == nullptr || length == 0)
        return QString();
    std::string utf8;
    Convert("UTF-8", "CP936", text, length, &utf8, "\xEF\xBF\xBD", 1);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString Cp936ToQString(const std::string &text)
{
    return Cp936ToQString(text.data(), text.size());
}

std::string Cp936FromQString(const QString &text, bool *ok)
{
    const QByteArray utf8 = text.toUtf8();
    std::string out;
    const bool converted = utf8.isEmpty() ||
                           Convert("CP936", "UTF-8", utf8.constData(),
                                   static_cast<std::size_t>(utf8.size()), &out, nullptr, 1);
    if (ok != nullptr)
        *ok = converted;
    return out;
}
