#pragma once

#include "records/entity_id.h"

namespace tavlin::IdentifierNamespace {

// The namespaces of the name-based identifiers. Every client that shares data with another must
// use exactly these values, now and in every later version: with any other value two devices
// would make two rows for one occurrence exception, one acknowledgement or one planned signal.
// Never change them.

// Occurrence exceptions: 1c3692c6-e93c-4420-9dda-8f866dcf821c
inline constexpr EntityID occurrenceException{
    EntityID::Bytes{0x1c, 0x36, 0x92, 0xc6, 0xe9, 0x3c, 0x44, 0x20, 0x9d, 0xda, 0x8f, 0x86, 0x6d, 0xcf, 0x82, 0x1c}};

// Alert acknowledgements: af40068f-f11f-49d3-a47e-b5daf98696ce
inline constexpr EntityID alertAck{
    EntityID::Bytes{0xaf, 0x40, 0x06, 0x8f, 0xf1, 0x1f, 0x49, 0xd3, 0xa4, 0x7e, 0xb5, 0xda, 0xf9, 0x86, 0x96, 0xce}};

// Planned signals of alert planning: 18730802-d97e-4574-8209-346be1126c7c
inline constexpr EntityID signal{
    EntityID::Bytes{0x18, 0x73, 0x08, 0x02, 0xd9, 0x7e, 0x45, 0x74, 0x82, 0x09, 0x34, 0x6b, 0xe1, 0x12, 0x6c, 0x7c}};

// Habit logs have no namespace: their name text alone is hashed (HabitLog::makeID).

}  // namespace tavlin::IdentifierNamespace
