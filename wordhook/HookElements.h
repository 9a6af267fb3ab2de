// The library's hooks of window-system functions and their registry. A hook
// element watches one function; the registry owns the elements by function
// name and removes every hook when it is emptied or destroyed.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/shell/WindowHooks.h"

class CHookElement {
 public:
  virtual ~CHookElement() = default;
  // True when the hook is in place afterwards.
  virtual bool Hook() { return false; }
  virtual void Unhook() {}
};

// Watches one function of the window system: a signal of a widget type,
// whose every emission runs the replacement first.
class CAPIHookElement : public CHookElement {
 public:
  CAPIHookElement(std::string moduleName, std::string functionName, shell::EmissionProc replacement);
  ~CAPIHookElement() override;

  bool Hook() override;
  void Unhook() override;
  bool IsHooked() const { return m_target != 0; }

 private:
  unsigned long m_target = 0;  // the emission hook; 0 while not hooked
  shell::EmissionProc m_replacement;
  std::string m_moduleName;    // the widget type
  std::string m_functionName;  // the signal
};

class CHookHelper {
 public:
  ~CHookHelper() { RemoveAll(); }

  // Takes the element over under name (replacing one of that name).
  void Add(const std::string& name, std::unique_ptr<CHookElement> element);
  CHookElement* Lookup(const std::string& name) const;
  // Unhooks and deletes every element.
  void RemoveAll();
  bool IsEmpty() const { return m_elements.empty(); }

 private:
  std::map<std::string, std::unique_ptr<CHookElement>> m_elements;
};
