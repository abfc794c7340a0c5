#include "platform/cp936.h"

#include <QString>
#include <QStringView>

#include <cerrno>
#include <cstdint>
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

QString Cp936ToQString(const std::string &text) { return Cp936ToQString(text.data(), text.size()); }

std::string Cp936FromQString(const QString &text, bool *ok)
{
    const QByteArray utf8 = text.toUtf8();
    std::string out;
    const bool converted =
        utf8.isEmpty() || Convert("CP936", "UTF-8", utf8.constData(),
                                  static_cast<std::size_t>(utf8.size()), &out, nullptr, 1);
    if (ok != nullptr)
        *ok = converted;
    return out;
}

namespace {

constexpr char16_t kByteEscape = 0xF700; // U+F700 + byte: a byte shown on its own
constexpr char16_t kLoneCarriageReturn = 0xF70D;

bool IsByteEscape(char16_t u) { return u >= kByteEscape + 0x80 && u <= kByteEscape + 0xFF; }

// Which characters show as themselves: those whose bytes convert to one
// character and that character converts back to the same bytes, worked out
// once through iconv. Anything else shows byte by byte as escapes, so no
// byte is lost whichever way the conversion would have gone.
struct ShownTables {
    char16_t pair[0xFE - 0x81 + 1][256] = {}; // lead byte, trail byte: character, 0 none
    char16_t single[0x80] = {};               // bytes 0x80..0xFF on their own
    std::vector<std::uint16_t> bytes; // per BMP character: one byte, or lead << 8 | trail; 0 none

    ShownTables() : bytes(0x10000, 0)
    {
        iconv_t toUnicode = iconv_open("UTF-32LE", "CP936");
        iconv_t fromUnicode = iconv_open("CP936", "UTF-32LE");
        if (toUnicode != reinterpret_cast<iconv_t>(-1) &&
            fromUnicode != reinterpret_cast<iconv_t>(-1)) {
            for (unsigned b = 0x80; b <= 0xFF; ++b) {
                const unsigned char in[1] = {static_cast<unsigned char>(b)};
                if (const char16_t u = RoundTrip(toUnicode, fromUnicode, in, 1)) {
                    single[b - 0x80] = u;
                    bytes[u] = static_cast<std::uint16_t>(b);
                }
            }
            for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
                for (unsigned trail = 0x40; trail <= 0xFF; ++trail) {
                    const unsigned char in[2] = {static_cast<unsigned char>(lead),
                                                 static_cast<unsigned char>(trail)};
                    if (const char16_t u = RoundTrip(toUnicode, fromUnicode, in, 2)) {
                        pair[lead - 0x81][trail] = u;
                        bytes[u] = static_cast<std::uint16_t>(lead << 8 | trail);
                    }
                }
        }
        if (toUnicode != reinterpret_cast<iconv_t>(-1))
            iconv_close(toUnicode);
        if (fromUnicode != reinterpret_cast<iconv_t>(-1))
            iconv_close(fromUnicode);
    }

    // The one BMP character that in[0..n) converts to, if it converts back
    // to exactly those bytes and is neither ASCII nor an escape; else 0.
    static char16_t RoundTrip(iconv_t toUnicode, iconv_t fromUnicode, const unsigned char *in,
                              std::size_t n)
    {
        unsigned char unit[8];
        if (!ConvertWhole(toUnicode, in, n, unit, sizeof unit, 4))
            return 0;
        const std::uint32_t cp =
            unit[0] | unit[1] << 8 | unit[2] << 16 | static_cast<std::uint32_t>(unit[3]) << 24;
        if (cp < 0x80 || cp > 0xFFFF || (cp >= 0xD800 && cp <= 0xDFFF) ||
            (cp >= kByteEscape && cp <= kByteEscape + 0xFF))
            return 0;
        unsigned char back[4];
        if (!ConvertWhole(fromUnicode, unit, 4, back, sizeof back, n) ||
            std::memcmp(back, in, n) != 0)
            return 0;
        return static_cast<char16_t>(cp);
    }

    // Converts all of in[0..n) and checks that exactly `expected` bytes came out.
    static bool ConvertWhole(iconv_t cd, const unsigned char *in, std::size_t n, unsigned char *out,
                             std::size_t outSize, std::size_t expected)
    {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *inPtr = reinterpret_cast<char *>(const_cast<unsigned char *>(in));
        char *outPtr = reinterpret_cast<char *>(out);
        std::size_t inLeft = n, outLeft = outSize;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
            inLeft != 0)
            return false;
        if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return false;
        return outSize - outLeft == expected;
    }
};

const ShownTables &Tables()
{
    static const ShownTables tables;
    return tables;
}

} // namespace

QString Cp936ToShown(const char *text, std::size_t length, Cp936Widget widget)
{
    QString shown;
    if (text == nullptr)
        return shown;
    const ShownTables &t = Tables();
    shown.reserve(static_cast<qsizetype>(length));
    for (std::size_t i = 0; i < length;) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (widget == Cp936Widget::TextBox && b == '\r') {
                const bool lineEnd = i + 1 < length && text[i + 1] == '\n';
                shown += QChar(lineEnd ? kCp936CarriageReturnMark : kLoneCarriageReturn);
                ++i;
                continue;
            }
            shown += QChar(b);
            ++i;
            continue;
        }
        if (Cp936IsLeadByte(b) && i + 1 < length) {
            if (const char16_t u = t.pair[b - 0x81][static_cast<unsigned char>(text[i + 1])]) {
                shown += QChar(u);
                i += 2;
                continue;
            }
        }
        const char16_t u = t.single[b - 0x80];
        shown += QChar(u != 0 ? u : static_cast<char16_t>(kByteEscape + b));
        ++i;
    }
    return shown;
}

QString Cp936ToShown(const std::string &text, Cp936Widget widget)
{
    return Cp936ToShown(text.data(), text.size(), widget);
}

std::size_t Cp936ShownChar(QStringView text, std::ptrdiff_t i, Cp936Widget widget, char out[2],
                           int *units)
{
    const char16_t u = text.at(i).unicode();
    *units = 1;
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2; // beyond the BMP: code page 936 holds none of these
        return 0;
    }
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (widget == Cp936Widget::TextBox) {
        switch (u) {
        case QChar::ParagraphSeparator: out[0] = '\n'; return 1;
        case kCp936CarriageReturnMark:
        case kLoneCarriageReturn: out[0] = '\r'; return 1;
        default: break;
        }
    }
    if (IsByteEscape(u)) {
        out[0] = static_cast<char>(u - kByteEscape);
        return 1;
    }
    const std::uint16_t b = Tables().bytes[u];
    if (b == 0)
        return 0;
    if (b < 0x100) {
        out[0] = static_cast<char>(b);
        return 1;
    }
    out[0] = static_cast<char>(b >> 8);
    out[1] = static_cast<char>(b & 0xFF);
    return 2;
}

std::string Cp936FromShown(QStringView text, Cp936Widget widget)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    char b[2];
    int units = 1;
    for (qsizetype i = 0; i < text.size(); i += units)
        bytes.append(b, Cp936ShownChar(text, i, widget, b, &units));
    return bytes;
}

std::size_t Cp936ShownBytes(QStringView text, Cp936Widget widget)
{
    std::size_t n = 0;
    char b[2];
    int units = 1;
    for (qsizetype i = 0; i < text.size(); i += units)
        n += Cp936ShownChar(text, i, widget, b, &units);
    return n;
}
