// Commands of the window model: controls (ribbon buttons, menu items, status
// bar buttons) carry command ids; a click routes the id to a chain of command
// targets, and at idle time every control asks the chain for its state
// (enabled, checked), as the framework's command routing and command-update
// step do.
#pragma once

#include <optional>

namespace ui {

// The state a control shows, filled by an update handler.
class CommandUI {
 public:
  explicit CommandUI(unsigned id) : id_(id) {}
  unsigned id() const { return id_; }
  void Enable(bool on = true) {
    enabled_ = on;
    enableChanged_ = true;
  }
  void SetCheck(bool on = true) { checked_ = on; }
  bool enabled() const { return enabled_; }
  bool enableChanged() const { return enableChanged_; }
  std::optional<bool> checked() const { return checked_; }

 private:
  unsigned id_;
  bool enabled_ = true;
  bool enableChanged_ = false;
  std::optional<bool> checked_;
};

class CommandTarget {
 public:
  // With update null: runs command id when this target handles it. With
  // update: fills the control's state when this target has an update handler
  // for id, or leaves it enabled when it only handles the command. Returns
  // whether this target knows the command (the routing stops there).
  virtual bool OnCmdMsg(unsigned id, CommandUI* update) = 0;

 protected:
  ~CommandTarget() = default;
};

}  // namespace ui
