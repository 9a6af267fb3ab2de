/*
 * Ties each signal hook to an object, so that the hook goes when the object is unhooked, replaced
 * in the registry or destroyed.
 */
#include "wordhook/HookElements.h"

CAPIHookElement::CAPIHookElement(std::string moduleName, std::string functionName, shell::EmissionProc replacement)
    : m_replacement(replacement), m_moduleName(std::move(moduleName)), m_functionName(std::move(functionName)) {}

CAPIHookElement::~CAPIHookElement() { Unhook(); }

bool CAPIHookElement::Hook() {
  // A second call keeps the first hook, because m_target holds the one id by which it can be
  // removed.
  if (m_target != 0) return true;
  m_target = shell::AddEmissionHook(m_moduleName.c_str(), m_functionName.c_str(), m_replacement);
  return m_target != 0;
}

void CAPIHookElement::Unhook() {
  if (m_target == 0) return;
  shell::RemoveEmissionHook(m_moduleName.c_str(), m_functionName.c_str(), m_target);
  m_target = 0;
}

void CHookHelper::Add(const std::string& name, std::unique_ptr<CHookElement> element) {
  // Assigning destroys an older element of that name, and its destructor unhooks it.
  m_elements[name] = std::move(element);
}

CHookElement* CHookHelper::Lookup(const std::string& name) const {
  auto it = m_elements.find(name);
  return it == m_elements.end() ? nullptr : it->second.get();
}

void CHookHelper::RemoveAll() {
  for (auto& [name, element] : m_elements) element->Unhook();
  m_elements.clear();
}
