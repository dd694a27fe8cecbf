#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tavlin {

// Every enumeration stored as text specialises EnumTexts with its cases in their declared order:
//   template <> struct EnumTexts<ItemKind> {
//       static constexpr std::string_view typeName = "ItemKind";
//       static constexpr std::array cases{std::pair{ItemKind::note, std::string_view{"note"}}, ...};
//   };
template <class E>
struct EnumTexts;

// The stored text of a case.
template <class E>
QString toText(E value) {
    for (const auto& [kase, text] : EnumTexts<E>::cases)
        if (kase == value) return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    return {};
}

// The case whose text is exactly `text` (case-sensitive, no trimming); no value otherwise.
template <class E>
std::optional<E> fromText(const QString& text) {
    for (const auto& [kase, caseText] : EnumTexts<E>::cases)
        if (text == QLatin1String(caseText.data(), static_cast<qsizetype>(caseText.size()))) return kase;
    return std::nullopt;
}

// Every case, in declared order.
template <class E>
auto allCases() {
    std::array<E, EnumTexts<E>::cases.size()> result{};
    for (std::size_t i = 0; i < result.size(); ++i) result[i] = EnumTexts<E>::cases[i].first;
    return result;
}

}  // namespace tavlin
