#pragma once
// A record's field read or written whole under the record's own lock: the generated getters
// and setters of the account and session records.
#include <utility>

#include "foundation/Locks.h"

namespace zr {

// The Get and Put a record's generated accessors use, for a Derived whose fields one
// TMREWSync (its Lock()) guards. Put runs Derived's FieldWritten() under the same write
// lock, so a record that marks itself for saving does it with the change; Derived befriends
// this class when its FieldWritten() is private.
template <class Derived>
class TLockedFields {
 protected:
  template <class T>
  T Get(const T& field) const {
    ReadGuard g(Self().Lock());
    return field;
  }
  template <class T, class V>
  void Put(T& field, V&& v) {
    WriteGuard g(Self().Lock());
    field = std::forward<V>(v);
    Self().FieldWritten();
  }
  void FieldWritten() {}

 private:
  Derived& Self() { return static_cast<Derived&>(*this); }
  const Derived& Self() const { return static_cast<const Derived&>(*this); }
};

}  // namespace zr
