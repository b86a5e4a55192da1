// Large tables of plain numbers whose starting state is all zero, taken as
// zeroed pages from the system: clearing them at every start cost more than
// small runs, and only the pages a run touches are ever cleared.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace tessera {

// Tables from this size on are mapped pages of their own; smaller ones come
// from calloc (which clears them, as it may reuse freed memory). Under the
// address sanitizer every table comes from calloc, which it guards.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t kMappedTableBytes = ~std::size_t{0};
#else
inline constexpr std::size_t kMappedTableBytes = std::size_t{1} << 14;
#endif

template <typename Table>
struct ZeroedDelete {
  void operator()(Table* table) const {
    if constexpr (sizeof(Table) >= kMappedTableBytes)
      ::munmap(table, sizeof(Table));
    else
      std::free(table);
  }
};

template <typename Table>
using ZeroedTable = std::unique_ptr<Table, ZeroedDelete<Table>>;

// A table whose value-initialised state is all zero bytes: the mapping (or
// calloc) creates it, as such a type's lifetime begins with its storage,
// without writing it.
template <typename Table>
ZeroedTable<Table> makeZeroed() {
  static_assert(std::is_trivially_destructible_v<Table> && std::is_aggregate_v<Table>);
  void* storage = nullptr;
  if constexpr (sizeof(Table) >= kMappedTableBytes) {
    storage =
        ::mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (storage == MAP_FAILED) throw std::bad_alloc();
  } else {
    storage = std::calloc(1, sizeof(Table));
    if (storage == nullptr) throw std::bad_alloc();
  }
  return ZeroedTable<Table>(static_cast<Table*>(storage));
}

}  // namespace tessera
