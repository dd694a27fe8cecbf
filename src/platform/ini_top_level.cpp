#include "platform/ini_top_level.h"

#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace tavlin {

namespace {

bool isLineSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The next logical line from `pos` on: a line runs on past a line break inside quotes or after a backslash, and
// ends at a ";" outside quotes; lines that are only a comment are skipped. `equals` is the first "=" outside
// quotes, or -1.
bool nextLine(QByteArrayView data, qsizetype& pos, QByteArrayView& line, qsizetype& equals) {
    qsizetype start = pos;
    while (start < data.size() && isLineSpace(data[start])) ++start;
    bool inQuotes = false;
    equals = -1;
    qsizetype i = start;
    while (i < data.size()) {
        const char c = data[i++];
        if (c == '=') {
            if (!inQuotes && equals == -1) equals = i - 1 - start;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < data.size()) {
                const char escaped = data[i++];
                if (i < data.size() && ((escaped == '\n' && data[i] == '\r') || (escaped == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < data.size() && data[i] != '\n' && data[i] != '\r') ++i;
                while (i < data.size() && isLineSpace(data[i])) ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    line = data.sliced(start, i - start);
    return !line.isEmpty();
}

// "\" stands for "/", "%XX" and "%UXXXX" for the character with that hexadecimal code.
QString unescapedKey(QByteArrayView key) {
    const QString decoded = QString::fromUtf8(key);
    QString result;
    for (qsizetype i = 0; i < decoded.size();) {
        const QChar c = decoded[i];
        if (c == QLatin1Char('\\')) {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c == QLatin1Char('%') && i + 1 < decoded.size()) {
            const qsizetype first = decoded[i + 1] == QLatin1Char('U') ? i + 2 : i + 1;
            const qsizetype digits = first == i + 2 ? 4 : 2;
            bool ok = false;
            const ushort code =
                first + digits <= decoded.size() ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16) : 0;
            if (ok) {
                result += QChar(code);
                i = first + digits;
                continue;
            }
        }
        result += c;
        ++i;
    }
    return result;
}

void chopTrailingBlanks(QString& text, qsizetype limit) {
    while (text.size() > limit && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\t'))) text.chop(1);
}

// The texts of a value: one unless an unquoted comma makes it a list. Blanks around unquoted text go; quotes
// keep them; "\a \b \f \n \r \t \v \" \? \' \\", "\xHH..." and octal "\OOO..." are escapes (only the low sixteen
// bits of a long code count), a backslash before a line break joins lines, and one before any other character drops
// the backslash and the character.
QStringList unescapedTexts(QByteArrayView value, bool& isList) {
    QStringList texts;
    QString text;
    isList = false;
    bool inQuotes = false;
    bool quoted = false;
    qsizetype i = 0;
    qsizetype chopLimit = 0;
    // One decoder for the whole value: a UTF-8 sequence cut by an escape, a quote or a comma goes on after it.
    QStringDecoder toText(QStringDecoder::Utf8);
    const auto skipBlanks = [&] {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
        chopLimit = text.size();
    };
    const auto digit = [](char c, int base) {
        if (c >= '0' && c <= (base == 8 ? '7' : '9')) return c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Appends the character of a numeric escape whose digits start at `i`; false when the value ends inside it.
    const auto numericEscape = [&](int base) {
        char32_t code = 0;
        for (; i < value.size() && digit(value[i], base) >= 0; ++i)
            code = code * base + char32_t(digit(value[i], base));
        text += QChar(char16_t(code & 0xffff));
        chopLimit = text.size();
        return i < value.size();
    };
    skipBlanks();
    bool ended = false;
    while (i < value.size() && !ended) {
        const char c = value[i];
        if (c == '\\') {
            if (++i == value.size()) {
                ended = true;
                break;
            }
            const char escaped = value[i++];
            static constexpr std::pair<char, char> codes[] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                                              {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                                              {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            const auto code =
                std::find_if(std::begin(codes), std::end(codes), [&](auto c) { return c.first == escaped; });
            if (code != std::end(codes)) {
                text += QLatin1Char(code->second);
            } else if (escaped == 'x') {
                if (i == value.size()) {
                    ended = true;
                    break;
                }
                if (digit(value[i], 16) >= 0 && !numericEscape(16)) ended = true;
            } else if (escaped >= '0' && escaped <= '7') {
                --i;
                if (!numericEscape(8)) ended = true;
            } else if ((escaped == '\n' || escaped == '\r') && i < value.size() &&
                       (value[i] == '\n' || value[i] == '\r') && value[i] != escaped) {
                ++i;
            }
            chopLimit = text.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) skipBlanks();
        } else if (c == ',' && !inQuotes) {
            if (!quoted) chopTrailingBlanks(text, chopLimit);
            isList = true;
            texts << text;
            text.clear();
            quoted = false;
            ++i;
            skipBlanks();
        } else {
            qsizetype end = i + 1;
            while (end < value.size() && value[end] != '\\' && value[end] != '"' && value[end] != ',') ++end;
            text += toText(value.sliced(i, end - i));
            i = end;
        }
    }
    if (!ended && !quoted) chopTrailingBlanks(text, chopLimit);
    texts << text;
    return texts;
}

// The value of type T in `size` big-endian bytes, or no value when the size is another.
template <typename T>
QVariant bigEndian(const char* data, qsizetype size) {
    return size == qsizetype(sizeof(T)) ? QVariant::fromValue(qFromBigEndian<T>(data)) : QVariant();
}

// A date and time as a stream of Qt 5.6 holds it: the day (Julian, 64 bits), the milliseconds of the day, the
// kind of time (local, UTC, an offset of seconds from UTC that follows); no value for a time zone or any other
// length.
QVariant dateTime(const char* data, qsizetype size) {
    if (size < 13) return {};
    const QDate day = QDate::fromJulianDay(qFromBigEndian<qint64>(data));
    const quint32 milliseconds = qFromBigEndian<quint32>(data + 8);
    if (!day.isValid() || milliseconds >= 24u * 3600u * 1000u) return {};
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(milliseconds));
    switch (data[12]) {
        case Qt::LocalTime:
            return size == 13 ? QVariant(QDateTime(day, time)) : QVariant();
        case Qt::UTC:
            return size == 13 ? QVariant(QDateTime(day, time, Qt::UTC)) : QVariant();
        case Qt::OffsetFromUTC: {
            if (size != 17) return {};
            const qint32 offset = qFromBigEndian<qint32>(data + 13);
            if (offset < -14 * 3600 || offset > 14 * 3600) return {};
            return QDateTime(day, time, Qt::OffsetFromUTC, offset);
        }
        default:
            return {};
    }
}

// A "@Variant(...)" (stream format of Qt 4.0) or "@DateTime(...)" (Qt 5.6: a null flag follows the type) payload
// that is exactly one Boolean, integer or double; anything else is no value.
QVariant scalar(QStringView payload, bool nullFlag) {
    const QByteArray bytes = payload.toLatin1();
    const qsizetype start = nullFlag ? 5 : 4;
    if (bytes.size() < start) return {};
    const char* data = bytes.constData() + start;
    const qsizetype size = bytes.size() - start;
    switch (qFromBigEndian<quint32>(bytes.constData())) {
        case QMetaType::Bool:
            return size == 1 ? QVariant(data[0] != 0) : QVariant();
        case QMetaType::Int:
            return bigEndian<qint32>(data, size);
        case QMetaType::UInt:
            return bigEndian<quint32>(data, size);
        case QMetaType::LongLong:
            return bigEndian<qint64>(data, size);
        case QMetaType::ULongLong:
            return bigEndian<quint64>(data, size);
        case QMetaType::QDateTime:
            return nullFlag ? dateTime(data, size) : QVariant();
        case QMetaType::Double:
            if (size == 8) {
                const quint64 bits = qFromBigEndian<quint64>(data);
                double value;
                std::memcpy(&value, &bits, sizeof value);
                return value;
            }
            return {};
        default:
            return {};
    }
}

// "@Rect(x y w h)" and the like: the texts after the opening parenthesis, each ended by a space or a ")".
QStringList arguments(const QString& text, qsizetype open) {
    QStringList result;
    QString item;
    for (QChar c : QStringView(text).sliced(open + 1)) {
        if (c == QLatin1Char(')')) {
            result << item;
        } else if (c == QLatin1Char(' ')) {
            result << item;
            item.clear();
        } else {
            item += c;
        }
    }
    return result;
}

QVariant typed(const QString& text) {
    if (!text.startsWith(QLatin1Char('@'))) return text;
    if (text.endsWith(QLatin1Char(')'))) {
        const auto has = [&](QLatin1String prefix) { return text.startsWith(prefix); };
        if (has(QLatin1String("@ByteArray("))) return text.sliced(11).chopped(1).toLatin1();
        if (has(QLatin1String("@String("))) return text.sliced(8).chopped(1);
        if (has(QLatin1String("@Variant("))) return scalar(QStringView(text).sliced(9).chopped(1), false);
        if (has(QLatin1String("@DateTime("))) return scalar(QStringView(text).sliced(10).chopped(1), true);
        if (text == QLatin1String("@Invalid()")) return {};
        if (has(QLatin1String("@Rect("))) {
            const QStringList a = arguments(text, 5);
            if (a.size() == 4) return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
        } else if (has(QLatin1String("@Size("))) {
            const QStringList a = arguments(text, 5);
            if (a.size() == 2) return QSize(a[0].toInt(), a[1].toInt());
        } else if (has(QLatin1String("@Point("))) {
            const QStringList a = arguments(text, 6);
            if (a.size() == 2) return QPoint(a[0].toInt(), a[1].toInt());
        }
    }
    if (text.startsWith(QLatin1String("@@"))) return text.sliced(1);
    return text;
}

// A list is a list of texts ("@@" standing for a leading "@") unless an item is typed; then each item is typed.
QVariant typedList(QStringList texts) {
    for (const QString& text : std::as_const(texts)) {
        if (text.startsWith(QLatin1Char('@')) && !text.startsWith(QLatin1String("@@"))) {
            QVariantList list;
            for (const QString& item : std::as_const(texts)) list << typed(item);
            return list;
        }
    }
    for (QString& text : texts)
        if (text.startsWith(QLatin1Char('@'))) text.remove(0, 1);
    return texts;
}

// Hands over each stretch of an INI text in order: first what stands before the first section (a general one, with
// no header), then each section from its header line (`header`; its keys from `body`) up to the next header or the
// end, `general` for a [General] section. A byte-order mark at the start is passed over when looking for headers.
template <typename Stretch>
void forEachSection(QByteArrayView data, Stretch&& stretch) {
    qsizetype header = 0;
    qsizetype body = 0;
    bool general = true;
    qsizetype pos = data.startsWith("\xef\xbb\xbf") ? 3 : 0;
    QByteArrayView line;
    qsizetype equals = -1;
    while (nextLine(data, pos, line, equals)) {
        if (!line.startsWith('[')) continue;
        const qsizetype start = line.data() - data.data();
        stretch(header, body, start, general);
        const qsizetype close = line.indexOf(']');
        const QByteArrayView name = line.first(close < 0 ? line.size() : close).sliced(1).trimmed();
        general = name.compare("general", Qt::CaseInsensitive) == 0;
        header = start;
        body = pos;
    }
    stretch(header, body, data.size(), general);
}

}  // namespace

QByteArray iniOtherSections(QByteArrayView data) {
    QByteArray other;
    forEachSection(data, [&](qsizetype header, qsizetype, qsizetype end, bool general) {
        if (general) return;
        QByteArrayView chunk = data.sliced(header, end - header);
        while (!chunk.isEmpty() && isLineSpace(chunk.back())) chunk.chop(1);
        other += chunk;
        other += '\n';
    });
    return other;
}

QVariantMap iniTopLevelKeys(QByteArrayView data) {
    // First the top-level text: what stands before the first section and in every [General] section, joined by line
    // breaks. A byte-order mark at the start is passed over when looking for sections, but stays in the first line.
    QByteArray topLevel;
    forEachSection(data, [&](qsizetype, qsizetype body, qsizetype end, bool general) {
        if (!general) return;
        if (!topLevel.isEmpty()) topLevel += '\n';
        topLevel += data.sliced(body, end - body);
    });

    QVariantMap keys;
    qsizetype pos = 0;
    QByteArrayView line;
    qsizetype equals = -1;
    while (nextLine(topLevel, pos, line, equals)) {
        if (equals < 0) continue;
        const QString key = unescapedKey(line.first(equals).trimmed());
        if (key.isEmpty() || key.contains(QLatin1Char('/'))) continue;
        bool isList = false;
        const QStringList texts = unescapedTexts(line.sliced(equals + 1), isList);
        keys.insert(key, isList ? typedList(texts) : typed(texts.front()));
    }
    return keys;
}

}  // namespace tavlin
