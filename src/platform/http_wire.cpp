#include "platform/http_wire.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tavlin::HttpWire {

namespace {

bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// "token: value": a name of token characters, then a colon.
bool isFieldLine(QByteArrayView line) {
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return false;
    for (const char c : line.first(colon))
        if (!isTokenChar(c)) return false;
    return true;
}

QByteArrayView trimmedBlanks(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) text.chop(1);
    return text;
}

// Every element of the comma-separated values of the fields of that name, blanks trimmed, empty ones left out.
QList<QByteArrayView> listElements(const Fields& fields, QByteArrayView name) {
    QList<QByteArrayView> elements;
    for (const auto& [key, value] : fields) {
        if (key.compare(name, Qt::CaseInsensitive) != 0) continue;
        for (QByteArrayView rest(value);;) {
            const qsizetype comma = rest.indexOf(',');
            const QByteArrayView element = trimmedBlanks(comma < 0 ? rest : rest.first(comma));
            if (!element.isEmpty()) elements.append(element);
            if (comma < 0) break;
            rest = rest.sliced(comma + 1);
        }
    }
    return elements;
}

}  // namespace

HeadReader::Step HeadReader::refuse() {
    state_ = State::refused;
    return Step::refused;
}

// Ours: libcurl reads the last Content-Length field by its leading digits ("5abc", "2, 3"), decodes codings other
// than chunked itself, and reads chunks when a Content-Length comes beside them. (It refuses itself a length that
// is no number at all or is negative.)
bool HeadReader::checkFraming() const {
    // Every Content-Length value the same number: differing ones leave the body's end to guesswork.
    const QList<QByteArrayView> lengths = listElements(head_.fields, "Content-Length");
    for (const QByteArrayView length : lengths) {
        if (length.size() > 18 || length != lengths.front()) return false;
        for (const char c : length)
            if (c < '0' || c > '9') return false;
    }
    // The body is framed by chunks only when they are the last coding; no other coding was asked for.
    const QList<QByteArrayView> codings = listElements(head_.fields, "Transfer-Encoding");
    if (!codings.isEmpty() && codings.back().compare("chunked", Qt::CaseInsensitive) != 0) return false;
    // A length beside chunks frames the body twice: whoever reads it by the other framing sees other answers.
    if (!codings.isEmpty() && !lengths.isEmpty()) return false;
    return true;
}

HeadReader::Step HeadReader::take(QByteArrayView line) {
    if (state_ == State::refused) return Step::refused;
    bytes_ += line.size();
    // Ours: libcurl's own bound on a head is 300 KiB (and 100 KiB for one line), far past what an answer here takes.
    if (bytes_ > maxHead) return refuse();
    // libcurl hands over whole lines only, each up to its LF, and refuses a head or trailer line holding a NUL
    // itself ("Nul byte in header"); neither is looked for again here.
    if (line.endsWith('\n')) line.chop(1);
    if (line.endsWith('\r')) line.chop(1);
    // Ours: libcurl keeps a CR inside a line as part of the field's value.
    if (line.contains('\r')) return refuse();
    switch (state_) {
        case State::statusLine: {
            // "HTTP/1.1 200 OK": the version, one blank, three digits, then a blank and the reason, or nothing.
            // Ours: libcurl takes "HTTP/2 200" and "HTTP/2.0 200" on an HTTP/1.1 connection, and "200OK". (It
            // refuses itself a line that is no status line, other 1.x versions, fewer or more digits, and a
            // status below 100.)
            if (!(line.startsWith("HTTP/1.1 ") || line.startsWith("HTTP/1.0 ")) || line.size() < 12) return refuse();
            if (line.size() > 12 && line[12] != ' ') return refuse();
            int status = 0;
            for (const char c : line.sliced(9, 3)) {
                if (c < '0' || c > '9') return refuse();
                status = status * 10 + (c - '0');
            }
            // Ours: libcurl takes any three digits from 100 up; past 599 HTTP gives a status no meaning.
            if (status > 599) return refuse();
            head_ = Head{status, {}};
            state_ = State::fields;
            return Step::more;
        }
        case State::fields: {
            if (line.isEmpty()) {
                // An interim answer: the final head follows, within the same bound.
                if (head_.status < 200) {
                    state_ = State::statusLine;
                    return Step::more;
                }
                if (!checkFraming()) return refuse();
                state_ = State::trailers;
                return Step::complete;
            }
            // Ours: libcurl refuses a line without a colon, but takes a name that is empty or holds blanks, and
            // a folded line.
            if (!isFieldLine(line)) return refuse();
            const qsizetype colon = line.indexOf(':');
            head_.fields.append({line.first(colon).toByteArray(), trimmedBlanks(line.sliced(colon + 1)).toByteArray()});
            return Step::more;
        }
        case State::trailers:
            // The lines after the last chunk are fields too (kept by no one); anything else there is what the
            // transfer library took for a trailer after a chunk size it read only in part ("0x10"), or
            // chunk data. Ours: libcurl refuses a trailer line without a colon, not one whose name is no token.
            if (!line.isEmpty() && !isFieldLine(line)) return refuse();
            return Step::more;
        case State::refused:
            break;
    }
    return Step::refused;
}

bool chunked(const Head& head) {
    const QList<QByteArrayView> codings = listElements(head.fields, "Transfer-Encoding");
    return !codings.isEmpty() && codings.back().compare("chunked", Qt::CaseInsensitive) == 0;
}

ChunkReader::Step ChunkReader::refuse() {
    state_ = State::refused;
    line_.clear();
    return Step::refused;
}

// "1a", "1a;name=value", "1a ; name": 1 to 16 hexadecimal digits (a size below 2^63), then the end or blanks and a ";"
// and an extension that holds no control character.
bool ChunkReader::sizeLine(QByteArrayView line) {
    qsizetype at = 0;
    quint64 size = 0;
    for (; at < line.size(); ++at) {
        const char c = line[at];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0) break;
        if (at == 16) return false;
        size = size * 16 + quint64(digit);
    }
    // libcurl's bound too: a size that is no curl_off_t.
    if (at == 0 || size > quint64(std::numeric_limits<qint64>::max())) return false;
    QByteArrayView rest = line.sliced(at);
    while (!rest.isEmpty() && (rest.front() == ' ' || rest.front() == '\t')) rest = rest.sliced(1);
    if (!rest.isEmpty()) {
        if (rest.front() != ';') return false;
        for (const char c : rest)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return false;
    }
    left_ = size;
    return true;
}

ChunkReader::Step ChunkReader::take(QByteArrayView bytes, const std::function<bool(QByteArrayView)>& data) {
    if (state_ == State::refused) return Step::refused;
    if (!bytes.isEmpty()) started_ = true;
    while (!bytes.isEmpty()) {
        switch (state_) {
            case State::size:
            case State::trailers:
            case State::dataEnd: {
                const qsizetype end = bytes.indexOf('\n');
                const QByteArrayView piece = end < 0 ? bytes : bytes.first(end + 1);
                if (state_ != State::trailers && line_.size() + piece.size() > maxSizeLine) return refuse();
                line_.append(piece);
                bytes = bytes.sliced(piece.size());
                if (end < 0) {
                    // Ours as the head's bound: a trailer line is held only up to what the head may take.
                    if (state_ == State::trailers && trailers_.bytes() + line_.size() > maxHead) return refuse();
                    continue;
                }
                QByteArrayView line(line_);
                line.chop(1);
                if (line.endsWith('\r')) line.chop(1);
                if (line.contains('\r')) return refuse();
                if (state_ == State::dataEnd) {
                    if (!line.isEmpty()) return refuse();
                    state_ = State::size;
                } else if (state_ == State::size) {
                    if (!sizeLine(line)) return refuse();
                    state_ = left_ == 0 ? State::trailers : State::data;
                } else {
                    if (line_.contains('\0') || trailers_.take(line_) == HeadReader::Step::refused) return refuse();
                    if (line.isEmpty()) state_ = State::done;
                }
                line_.clear();
                break;
            }
            case State::data: {
                const qsizetype size = qsizetype(std::min<quint64>(left_, quint64(bytes.size())));
                if (!data(bytes.first(size))) return refuse();
                bytes = bytes.sliced(size);
                left_ -= quint64(size);
                if (left_ == 0) state_ = State::dataEnd;
                break;
            }
            case State::done:
            case State::refused:
                return refuse();
        }
    }
    return state_ == State::done ? Step::complete : Step::more;
}

}  // namespace tavlin::HttpWire
