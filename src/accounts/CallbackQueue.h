#pragma once
// The URL callbacks' queue as the layers that raise events see it: the accounts, the ring
// and the tournament tables. The callback manager implements it (BindCallbackServices);
// until then the null queue drops every event.
#include <string>
#include <utility>
#include <vector>

#include "accounts/CallbackQueue.h"
#include "platform/SeamSlot.h"

namespace zr {

// A callback event as ordered name/value fields, "Event" first; the callback manager adds
// its own fields and does the joining, so no value can create a field.
using CallbackFields = std::vector<std::pair<std::string, std::string>>;

class ICallbackQueue {
 public:
  virtual ~ICallbackQueue() = default;
  // TCallbackManager.QueueAdd. Raisers check CallbackEnable and the event's own setting.
  virtual void QueueAdd(const CallbackFields& event) = 0;
};

// No callback manager: events are dropped.
class TNullCallbackQueue : public ICallbackQueue {
 public:
  void QueueAdd(const CallbackFields&) override {}
};

// The bound queue; the null one until BindCallbackQueue.
ICallbackQueue& CallbackQueue();
// Binds an implementation (nullptr restores the null one); the caller keeps it alive.
void BindCallbackQueue(ICallbackQueue* queue);
using ScopedCallbackQueue = TScopedSeam<ICallbackQueue, CallbackQueue, BindCallbackQueue>;

}  // namespace zr
