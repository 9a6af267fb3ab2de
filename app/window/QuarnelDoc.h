// The document of the single-document template: it holds no data (the
// hosted document is the view's); it turns the File commands into Word
// automation calls on its view.
#pragma once

#include <string>

#include "platform/ui/Commands.h"

class CQuarnelView;

class CQuarnelDoc : public ui::CommandTarget {
 public:
  void SetView(CQuarnelView* view) { m_pView = view; }
  // Only stores the flag.
  void SetModifiedFlag(bool modified) { m_bModified = modified; }
  bool IsModified() const { return m_bModified; }
  // The file the framework named the document after.
  void SetPathName(const std::string& path) { m_strPathName = path; }
  const std::string& GetPathName() const { return m_strPathName; }

  bool OnCmdMsg(unsigned id, ui::CommandUI* update) override;

 private:
  CQuarnelView* m_pView = nullptr;
  bool m_bModified = false;
  std::string m_strPathName;
};
