/*
 * Claims four File commands, passes them to the view's automation and shows its AutomationError in
 * a message box.
 */
#include "app/window/QuarnelDoc.h"

#include "app/AppLog.h"
#include "app/WordAutomation.h"
#include "app/window/QuarnelView.h"
#include "app/window/Resource.h"
#include "platform/wordproc/Word.h"

bool CQuarnelDoc::OnCmdMsg(unsigned id, ui::CommandUI* update) {
  if (id != ID_FILE_NEW && id != ID_FILE_OPEN && id != ID_FILE_SAVE && id != ID_FILE_SAVE_AS) return false;
  // A non-null update is a state query: it claims the command but must not run it.
  if (update != nullptr) return true;
  WordAutomation* automation = m_pView != nullptr ? m_pView->automation() : nullptr;
  // Without a view or automation, the command counts as handled and does nothing.
  if (automation == nullptr) return true;
  try {
    switch (id) {
      case ID_FILE_NEW: automation->NewDocument(); break;
      case ID_FILE_OPEN: automation->OpenCommand(); break;
      case ID_FILE_SAVE: automation->SavePdf(false); break;
      case ID_FILE_SAVE_AS: automation->SavePdf(true); break;
    }
  } catch (const wordproc::AutomationError& e) {
    // The word processor failed under the command: say so, keep running.
    LogMessageBox("%s", e.what());
  }
  return true;
}
