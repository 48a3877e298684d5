#pragma once
// A record's field read or written whole under the record's own lock: the generated getters
// and setters of the account and session records.
#include <utility>

#include "foundation/Locks.h"

namespace zr {

template <class T>
T ReadUnderLock(TMREWSync& l, const T& field) {
  ReadGuard g(l);
  return field;
}

template <class T, class V>
void WriteUnderLock(TMREWSync& l, T& field, V&& v) {
  WriteGuard g(l);
  field = std::forward<V>(v);
}

}  // namespace zr
