// Bytes as text the one way every log line, recording, trace and view shows
// them: "E5 05 9A", two upper-case hex digits per byte, single blanks.
// Header-only, so that the virtual adapter uses it without the driver.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace zks {

// Writes the text of count bytes at out (char or QChar, count * 3 - 1 of
// them) and returns the end.
template <class Ch> Ch *putHex(Ch *out, const uint8_t *bytes, size_t count)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < count; ++i) {
        if (i)
            *out++ = Ch(char16_t(' '));
        *out++ = Ch(char16_t(digits[bytes[i] >> 4]));
        *out++ = Ch(char16_t(digits[bytes[i] & 0x0F]));
    }
    return out;
}

inline QString hexBytes(const uint8_t *bytes, int count)
{
    QString out(count > 0 ? count * 3 - 1 : 0, Qt::Uninitialized);
    putHex(out.data(), bytes, size_t(count > 0 ? count : 0));
    return out;
}

inline QString hexBytes(const QByteArray &bytes)
{
    return hexBytes(reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
}

// One byte: "0A".
inline QString hexByte(unsigned value)
{
    const uint8_t b = uint8_t(value);
    return hexBytes(&b, 1);
}

} // namespace zks
