#pragma once

#include "app/time_texts.h"

#include <QString>

#include <cstdint>

namespace tavlin {

// A distance with the locale's unit name and plural form: whole metres below a kilometre ("150 м", "150 m"),
// kilometres with at most one decimal above ("2,5 км", "2.5 km").
QString distanceText(double metres, const TextContext& context);
QString distanceText(double metres);

// A file size in decimal units: whole bytes with the unit's full name and plural form below a kilobyte
// ("8 байт", "1 byte"), then kB, MB and GB with at most one decimal and the short unit name ("1,5 МБ").
QString dataSizeText(std::int64_t bytes, const TextContext& context);
QString dataSizeText(std::int64_t bytes);

}  // namespace tavlin
