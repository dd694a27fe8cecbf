#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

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

// Whether a complete head frames its body by chunks (its last transfer coding is "chunked").
bool chunked(const Head& head);

// A chunked body as it comes from the server, in pieces of any size: each chunk's size line (1 to 16 hexadecimal
// digits for a size below 2^63, then nothing or a chunk extension begun by ";", blanks allowed before it), its data and
// the line end after it, up to the last chunk (size 0) and the trailer lines, which go to `trailers` (a HeadReader past
// the head, so that they are fields and count towards its bound). Line ends are CRLF or LF. Refuses what libcurl 7.88
// takes and this program must not: a size line read only up to its first character that is no hexadecimal digit ("0xA",
// "2zz"), chunk data followed by more than its line end, a CR inside a line, a NUL in a trailer, and any byte after the
// body's end; a size line longer than maxSizeLine.
class ChunkReader {
public:
    enum class Step {
        more,      // taken; more to come
        complete,  // the blank line after the trailers: the body has ended
        refused,   // the body must be refused; every later piece is refused too
    };
    // The longest size line taken, extension and line end included.
    static constexpr qsizetype maxSizeLine = 4096;

    explicit ChunkReader(HeadReader& trailers) : trailers_(trailers) {}

    // Takes the next bytes of the body; the data of its chunks go to `data` in order (a false return refuses the
    // body there).
    Step take(QByteArrayView bytes, const std::function<bool(QByteArrayView)>& data);
    // True once the body has ended.
    bool complete() const { return state_ == State::done; }
    // True once any byte has been taken.
    bool started() const { return started_; }

private:
    Step refuse();
    bool sizeLine(QByteArrayView line);

    enum class State { size, data, dataEnd, trailers, done, refused };
    HeadReader& trailers_;
    State state_ = State::size;
    QByteArray line_;   // the unended line so far (size or trailer line)
    quint64 left_ = 0;  // of the current chunk's data
    bool started_ = false;
};

}  // namespace tavlin::HttpWire
