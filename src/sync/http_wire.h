#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

namespace tavlin::HttpWire {

// The answer heads the server client takes from the transfer library. The answers come from a server that may
// be hostile: a head is refused past `maxHead` bytes.

using Fields = QList<std::pair<QByteArray, QByteArray>>;

// The most a response head may take: status line, header fields and the blank line, together with any
// interim (1xx) heads before it.
inline constexpr qsizetype maxHead = 64 * 1024;
// The most the transfer library hands over at a time, so that a read never holds more than this beyond what
// was asked for.
inline constexpr qint64 readChunk = 64 * 1024;

struct Head {
    int status = 0;
    Fields fields;
};

// The head of one answer taken a line at a time, as the transfer library hands the lines over: the status
// line, the field lines and the blank line, any interim (1xx) heads before the final one and the trailer
// lines after a chunked body all counting towards `maxHead`. Refuses what libcurl takes and this program must
// not: a version other than HTTP/1.0 and 1.1, a status outside 100-599, a field or trailer line that is not
// "token: value" (folded lines and a CR inside included), Content-Length values that differ or are not numbers,
// a Transfer-Encoding whose last coding is not "chunked", and Content-Length together with Transfer-Encoding.
// What libcurl refuses itself is not looked for again: a line without its LF end, a NUL in a line.
class HeadReader {
public:
    enum class Step {
        more,      // taken; more lines to come
        complete,  // the final head's blank line: head() holds it
        refused,   // the answer must be refused; every later line is refused too
    };

    // One whole line as libcurl hands it over, with its line end (CRLF or LF).
    Step take(QByteArrayView line);
    // The final head once complete (its status 200 or more), the fields in the order they came.
    const Head& head() const { return head_; }
    // The bytes taken so far, interim heads and trailers included.
    qsizetype bytes() const { return bytes_; }

private:
    Step refuse();
    bool checkFraming() const;

    enum class State { statusLine, fields, trailers, refused };
    State state_ = State::statusLine;
    Head head_;
    qsizetype bytes_ = 0;
};

}  // namespace tavlin::HttpWire
