// How wide the terminal is that standard output shows on.
#pragma once

#include <cstddef>
#include <optional>

namespace kvhost {

// Its columns, or none when standard output is not a terminal or it does not say.
std::optional<std::size_t> OutputColumns();

}  // namespace kvhost
