#pragma once

// The median every benchmark program reports.
#include <algorithm>
#include <vector>

namespace tavlin::bench {

// The middle value of an odd count, the mean of the two middle values of an even count; -1 for no values.
template <class T>
double median(std::vector<T> values) {
    if (values.empty()) return -1;
    const auto half = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), half, values.end());
    const double upper = double(*half);
    if (values.size() % 2 == 1) return upper;
    return (double(*std::max_element(values.begin(), half)) + upper) / 2;
}

}  // namespace tavlin::bench
