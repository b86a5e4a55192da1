// Large tables of plain numbers whose starting state is all zero, taken as
// zeroed pages from the system: clearing them at every start cost more than
// small runs, and only the pages a run touches are ever cleared.
#pragma once

#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

struct ZeroedDelete {
  void operator()(void* table) const { std::free(table); }
};

template <typename Table>
using ZeroedTable = std::unique_ptr<Table, ZeroedDelete>;

// A table whose value-initialised state is all zero bytes: calloc creates it
// (such a type's lifetime begins with its storage) without writing it.
template <typename Table>
ZeroedTable<Table> makeZeroed() {
  static_assert(std::is_trivially_destructible_v<Table> && std::is_aggregate_v<Table>);
  void* storage = std::calloc(1, sizeof(Table));
  if (storage == nullptr) throw std::bad_alloc();
  return ZeroedTable<Table>(static_cast<Table*>(storage));
}
