#pragma once

#include <QByteArray>

#include <optional>

namespace vaskel {

// Splits a byte stream into lines as it arrives. A line ends at LF, CR or CR LF, also
// when the CR and the LF arrive in different pieces. Every byte is looked at once,
// however long a line grows, and a line longer than the cap is cut: its first
// `max_line_bytes` bytes come out as one line and the rest, up to its end, is
// dropped, so that memory stays bounded whatever a program prints.
class LineSplitter {
public:
    static constexpr int kDefaultMaxLineBytes = 16384;

    explicit LineSplitter(int max_line_bytes = kDefaultMaxLineBytes);

    void append(const char *data, int size);

    // The next complete line, without its ending; no value when none is complete yet.
    std::optional<QByteArray> next_line();

    // At the end of the stream: what is left after the last line ending, if anything.
    std::optional<QByteArray> rest();

private:
    void compact();

    const int max_line_bytes_;
    QByteArray buffer_;
    int pos_ = 0;              // start of the line being gathered
    int scanned_ = 0;          // bytes before this index hold no line ending after pos_
    bool after_cr_ = false;    // the last line ended with a CR: a LF right after belongs to it
    bool discarding_ = false;  // the cut part of an over-long line was given out
};

}  // namespace vaskel
