#pragma once
// Where System.db and Language.db send their error lines: the error log, which lives above
// them, bound at start-up by BindProgramHooks. Called without any setting or store lock held.
#include <string>

#include "platform/SeamSlot.h"

namespace zr {

class IStoreErrors {
 public:
  virtual ~IStoreErrors() = default;
  virtual void Report(const std::string& text) = 0;
};

// Before the error log is bound (tools, tests): standard error.
class TNullStoreErrors : public IStoreErrors {
 public:
  void Report(const std::string& text) override;
};

IStoreErrors& StoreErrors();
// Binds an implementation (nullptr restores the null one); the caller keeps it alive.
void BindStoreErrors(IStoreErrors* errors);
using ScopedStoreErrors = TScopedSeam<IStoreErrors, StoreErrors, BindStoreErrors>;

}  // namespace zr
