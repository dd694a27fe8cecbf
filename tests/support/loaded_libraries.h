#pragma once

#include <QString>

#include <link.h>

#include <cstring>

namespace tavlin::testsupport {

// The path of the first library loaded into this process whose path contains `part`, or empty when none is.
inline QString loadedLibrary(const char* part) {
    struct Search {
        const char* part;
        QString found;
    } search{part, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* search = static_cast<Search*>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, search->part)) {
                search->found = QString::fromLocal8Bit(info->dlpi_name);
                return 1;
            }
            return 0;
        },
        &search);
    return search.found;
}

}  // namespace tavlin::testsupport
