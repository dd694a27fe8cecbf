/*
 * Writes numbers and strings as JavaScript's JSON.stringify does and orders texts by UTF-16 code
 * units. The functions keep no state, so the same input gives the same characters each time.
 */
#include "replication/merge.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tavlin {

bool Merge::less(const QString& a, const QString& b) {
    // UTF-16 code-unit order: surrogates (D800-DFFF) order before U+E000-U+FFFF.
    // constData, not utf16(): utf16() copies a literal's or a null text to add its terminator.
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] != pb[i]) return pa[i] < pb[i];
    }
    // One text is a prefix of the other here, so the shorter goes first: "ab" before "abc".
    return a.size() < b.size();
}

// Takes the shortest digits that read back as x, then places the decimal point by JavaScript's
// rules. For 1500 the scientific text is "1.5e+03", giving digits "15", k = 2 and n = 4, hence
// "1500".
QString Merge::jsNumber(double x) {
    if (std::isnan(x) || std::isinf(x)) return QStringLiteral("null");
    // Catches -0.0 too, which compares equal to 0 and so loses its sign.
    if (x == 0) return QStringLiteral("0");
    if (x < 0) return QLatin1Char('-') + jsNumber(-x);

    // Shortest round-trip digits, in the form d[.ddd]e±x.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
    // to_chars adds no terminator, so the end comes from result.ptr.
    const std::string text(buffer, result.ptr);
    const auto e = text.find('e');
    const std::string mantissa = text.substr(0, e);
    const int exponent = std::atoi(text.c_str() + e + 1);

    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits.push_back(c);
    }
    int n = 1 + exponent;  // x = 0.d1...dk * 10^n
    while (digits.size() > 1 && digits.front() == '0') {
        digits.erase(digits.begin());
        --n;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int k = static_cast<int>(digits.size());

    std::string out;
    if (k <= n && n <= 21) {
        // Whole numbers up to 21 digits are padded with zeros: 1e20 is written out in full, while
        // 1e21 has n = 22 and takes the exponent form.
        out = digits + std::string(n - k, '0');
    } else if (0 < n && n <= 21) {
        // 123.45 has digits "12345" and n = 3: the point goes after "123".
        out = digits.substr(0, n) + "." + digits.substr(n);
    } else if (-6 < n && n <= 0) {
        // 0.00001 has n = -4, so four zeros precede the "1"; 1e-7 has n = -6 and falls through to
        // the exponent form.
        out = "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        out = digits.substr(0, 1);
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += "e";
        // The plus sign is written out and the exponent is not padded: "1e+21", "1.5e-7".
        out += (n - 1 >= 0) ? "+" : "-";
        out += std::to_string(std::abs(n - 1));
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString Merge::jsString(const QString& s) {
    QString out;
    out.reserve(s.size() + 2);
    out.append(QLatin1Char('"'));
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        // A valid pair is copied whole and the index moves past its second half, so the check
        // below sees only lone surrogates.
        const char16_t u = ch.unicode();
        // A surrogate without its partner is no scalar value: escaped, as JSON.stringify does.
        if (ch.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out.append(ch);
            out.append(s[++i]);
            continue;
        }
        if (ch.isSurrogate()) {
            out.append(QStringLiteral("\\u%1").arg(static_cast<int>(u), 4, 16, QLatin1Char('0')));
            continue;
        }
        switch (u) {
            case 0x08:
                out.append(QLatin1String("\\b"));
                break;
            case 0x09:
                out.append(QLatin1String("\\t"));
                break;
            case 0x0A:
                out.append(QLatin1String("\\n"));
                break;
            case 0x0C:
                out.append(QLatin1String("\\f"));
                break;
            case 0x0D:
                out.append(QLatin1String("\\r"));
                break;
            case 0x22:
                out.append(QLatin1String("\\\""));
                break;
            case 0x5C:
                out.append(QLatin1String("\\\\"));
                break;
            default:
                if (u < 0x20) {
                    out.append(QStringLiteral("\\u%1").arg(static_cast<int>(u), 4, 16, QLatin1Char('0')));
                } else {
                    out.append(ch);
                }
        }
    }
    out.append(QLatin1Char('"'));
    return out;
}

}  // namespace tavlin
