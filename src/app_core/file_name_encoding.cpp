#include "app_core/file_name_encoding.h"

#include <QByteArray>
#include <QList>
#include <QTextCodec>

namespace vaskel {

namespace {

// Bytes that are not part of well-formed UTF-8 stand for themselves as the code
// points U+DC80..U+DCFF, which no valid UTF-8 text can decode to (they are lone
// surrogates), and are written back as the same bytes.
constexpr ushort kEscapeBase = 0xDC00;

bool is_escape(ushort unit)
{
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

// Length of the well-formed UTF-8 sequence at `p` (`available` bytes left), 0 when
// the bytes there do not start one. `incomplete` is set when they start one that
// the buffer cuts short.
int sequence_length(const uchar *p, int available, bool *incomplete)
{
    *incomplete = false;
    const uchar lead = p[0];
    int length = 0;
    uchar low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        if (k >= available) {
            *incomplete = true;
            return 0;
        }
        const uchar min = k == 1 ? low : 0x80;
        const uchar max = k == 1 ? high : 0xBF;
        if (p[k] < min || p[k] > max)
            return 0;
    }
    return length;
}

uint decode_sequence(const uchar *p, int length)
{
    uint code = length == 2 ? (p[0] & 0x1F) : length == 3 ? (p[0] & 0x0F) : (p[0] & 0x07);
    for (int k = 1; k < length; ++k)
        code = (code << 6) | (p[k] & 0x3F);
    return code;
}

void append_utf8(QByteArray &out, uint code)
{
    if (code < 0x80) {
        out.append(char(code));
    } else if (code < 0x800) {
        out.append(char(0xC0 | (code >> 6)));
        out.append(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.append(char(0xE0 | (code >> 12)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    } else {
        out.append(char(0xF0 | (code >> 18)));
        out.append(char(0x80 | ((code >> 12) & 0x3F)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    }
}

// UTF-8 that keeps every byte. Streaming callers (a ConverterState) get a sequence
// cut at the end of one chunk completed by the next; the state holds up to three
// pending bytes, or one pending high surrogate when encoding.
class RoundTripUtf8Codec : public QTextCodec {
public:
    QByteArray name() const override { return QByteArrayLiteral("UTF-8 (escaped bytes)"); }
    QList<QByteArray> aliases() const override { return {}; }
    // Not UTF-8's own number: Qt lists a directory entry only when the locale codec
    // can decode its name, and for number 106 it asks for strict UTF-8 instead.
    int mibEnum() const override { return 3000; }

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override
    {
        QByteArray bytes;
        if (state && state->remainingChars > 0) {
            for (int k = 0; k < state->remainingChars; ++k)
                bytes.append(char(state->state_data[k]));
            state->remainingChars = 0;
        }
        bytes.append(in, length);
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
        const int size = bytes.size();

        QString text;
        text.reserve(size);
        int i = 0;
        while (i < size) {
            if (p[i] < 0x80) {
                text.append(QChar(ushort(p[i])));
                ++i;
                continue;
            }
            bool incomplete = false;
            const int n = sequence_length(p + i, size - i, &incomplete);
            if (n > 0) {
                const uint code = decode_sequence(p + i, n);
                if (QChar::requiresSurrogates(code)) {
                    text.append(QChar(QChar::highSurrogate(code)));
                    text.append(QChar(QChar::lowSurrogate(code)));
                } else {
                    text.append(QChar(ushort(code)));
                }
                i += n;
            } else if (incomplete && state) {
                state->remainingChars = size - i;
                for (int k = 0; k < state->remainingChars; ++k)
                    state->state_data[k] = p[i + k];
                break;
            } else {
                text.append(QChar(ushort(kEscapeBase + p[i])));
                ++i;
            }
        }
        return text;
    }

    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override
    {
        QByteArray out;
        out.reserve(length * 3);
        ushort pending_high = 0;
        if (state && state->remainingChars > 0) {
            pending_high = ushort(state->state_data[0]);
            state->remainingChars = 0;
        }
        for (int i = 0; i < length; ++i) {
            const ushort unit = in[i].unicode();
            if (pending_high) {
                const ushort high = pending_high;
                pending_high = 0;
                if (QChar::isLowSurrogate(unit)) {
                    append_utf8(out, QChar::surrogateToUcs4(high, unit));
                    continue;
                }
                out.append('?');
            }
            if (QChar::isHighSurrogate(unit)) {
                pending_high = unit;
            } else if (is_escape(unit)) {
                out.append(char(unit - kEscapeBase));
            } else if (QChar::isLowSurrogate(unit)) {
                out.append('?');
            } else {
                append_utf8(out, unit);
            }
        }
        if (pending_high) {
            if (state) {
                state->state_data[0] = pending_high;
                state->remainingChars = 1;
            } else {
                out.append('?');
            }
        }
        return out;
    }
};

}  // namespace

void use_round_trip_file_names()
{
    static RoundTripUtf8Codec *installed = nullptr;
    if (installed)
        return;
    QTextCodec *current = QTextCodec::codecForLocale();
    if (!current || current->mibEnum() != 106)  // 106: UTF-8
        return;                                 // another locale encoding: its own rules stay
    installed = new RoundTripUtf8Codec;         // codecs live as long as the program
    QTextCodec::setCodecForLocale(installed);
}

}  // namespace vaskel
