// One routine compiled for each supported field size, chosen once at run
// time: loops over the q values of a field then have a fixed length that the
// compiler unrolls.
#pragma once

#include <type_traits>

namespace tessera {

// Calls `body` with std::integral_constant<int, q> for q = 2, 3, 4, 5, 7,
// and with std::integral_constant<int, 0> (q read at run time) otherwise.
template <typename Body>
decltype(auto) withFieldSize(int q, Body&& body) {
  switch (q) {
    case 2:
      return body(std::integral_constant<int, 2>{});
    case 3:
      return body(std::integral_constant<int, 3>{});
    case 4:
      return body(std::integral_constant<int, 4>{});
    case 5:
      return body(std::integral_constant<int, 5>{});
    case 7:
      return body(std::integral_constant<int, 7>{});
    default:
      return body(std::integral_constant<int, 0>{});
  }
}

}  // namespace tessera
