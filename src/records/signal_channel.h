#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "records/enum_text.h"

namespace tavlin {

// How a planned signal reaches the person; its text is also what an alert status keeps in `channel`.
enum class SignalChannel { notification, alarm };

template <>
struct EnumTexts<SignalChannel> {
    static constexpr std::string_view typeName = "SignalChannel";
    static constexpr std::array cases{
        std::pair{SignalChannel::notification, std::string_view{"notification"}},
        std::pair{SignalChannel::alarm, std::string_view{"alarm"}},
    };
};

}  // namespace tavlin
