#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "records/enum_text.h"

namespace tavlin {

// What the phrase parser can recognise, and what a person can switch off.
enum class PhraseComponent { date, time, duration, repeat, alarm };

template <>
struct EnumTexts<PhraseComponent> {
    static constexpr std::string_view typeName = "PhraseComponent";
    static constexpr std::array cases{
        std::pair{PhraseComponent::date, std::string_view{"date"}},
        std::pair{PhraseComponent::time, std::string_view{"time"}},
        std::pair{PhraseComponent::duration, std::string_view{"duration"}},
        std::pair{PhraseComponent::repeat, std::string_view{"repeat"}},
        std::pair{PhraseComponent::alarm, std::string_view{"alarm"}},
    };
};

inline size_t qHash(PhraseComponent component, size_t seed = 0) noexcept {
    return (static_cast<size_t>(component) + 1) ^ (seed * 31);
}

// A set of components: the parser's "ignoring" argument, the draft's switched-off parts and the
// components a parse recognised.
class PhraseComponents {
public:
    PhraseComponents() = default;
    PhraseComponents(std::initializer_list<PhraseComponent> components) {
        for (auto c : components) insert(c);
    }
    bool contains(PhraseComponent c) const { return bits_ & bit(c); }
    void insert(PhraseComponent c) { bits_ |= bit(c); }
    bool isEmpty() const { return bits_ == 0; }
    bool operator==(const PhraseComponents&) const = default;
    unsigned bits() const { return bits_; }

private:
    static unsigned bit(PhraseComponent c) { return 1u << static_cast<unsigned>(c); }
    unsigned bits_ = 0;
};

inline size_t qHash(const PhraseComponents& set, size_t seed = 0) noexcept {
    return set.bits() ^ (seed * 31);
}

}  // namespace tavlin
