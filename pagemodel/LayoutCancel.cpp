/*
 * Keeps one cancel-flag pointer per thread; each scope saves the pointer it replaces and restores
 * it, so nested scopes must end in reverse order.
 */
#include "pagemodel/LayoutCancel.h"

namespace {
thread_local const std::atomic<bool>* t_cancelFlag = nullptr;
}  // namespace

LayoutCancelScope::LayoutCancelScope(const std::atomic<bool>* flag) : previous_(t_cancelFlag) { t_cancelFlag = flag; }

LayoutCancelScope::~LayoutCancelScope() { t_cancelFlag = previous_; }

bool LayoutCancelled() { return t_cancelFlag != nullptr && t_cancelFlag->load(std::memory_order_relaxed); }
