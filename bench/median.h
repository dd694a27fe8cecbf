#pragma once

// The median every benchmark program reports.
#include <algorithm>
#include <vector>

namespace tavlin::bench {

// The middle value of an odd count, the mean of the two middle values of an even count; -1 for no values.
template <class T>
constexpr double median(std::vector<T> values) {
    if (values.empty()) return -1;
    const auto half = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), half, values.end());
    const double upper = double(*half);
    if (values.size() % 2 == 1) return upper;
    return (double(*std::max_element(values.begin(), half)) + upper) / 2;
}

// Checked where every benchmark is built: the even count takes both middle values, in any order given.
static_assert(median(std::vector<double>{4, 1, 3, 2}) == 2.5);
static_assert(median(std::vector<int>{10, 30, 20}) == 20);
static_assert(median(std::vector<double>{}) == -1);

}  // namespace tavlin::bench
