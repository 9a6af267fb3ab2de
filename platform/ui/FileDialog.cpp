/*
 * Runs a GTK file chooser until the user cancels or makes a choice that passes every check. Each
 * accepted response is turned into paths with the default extension added, which are then tested
 * for existence and overwriting; an optional property sheet has the last word. A failed step
 * reopens the same dialog with its state kept, and cancelling returns an empty list. The sheet is
 * only lent to the dialog and is taken out before the dialog is destroyed.
 */
#include "platform/ui/FileDialog.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/ui/Dialog.h"
#include "platform/ui/UiInternal.h"
#include "platform/win/MessageBox.h"

namespace ui {

std::string CaseFreePattern(const std::string& pattern) {
  std::string out;
  for (char c : pattern) {
    // The character functions are undefined for negative values, which bytes above 127 have where
    // char is signed.
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      // Wildcards, dots and digits pass through: "*.mp3" becomes "*.[mM][pP]3".
      out += c;
    }
  }
  return out;
}

std::string CompleteExtension(const std::string& path, const std::string& defaultExtension) {
  if (defaultExtension.empty() || path.empty()) return path;
  const std::filesystem::path p(path);
  // Any extension counts, not just the default one: with "pdf", "report" becomes "report.pdf" but
  // "report.v2" stays. A leading dot alone is no extension, so ".notes" becomes ".notes.pdf". A
  // path ending in a slash names a folder and is left as it is.
  if (p.has_extension() || path.back() == '/') return path;
  return path + (defaultExtension.front() == '.' ? "" : ".") + defaultExtension;
}

std::vector<std::string> ShowFileDialog(WindowHandle owner, const FileDialogOptions& options, PropertySheet* extra) {
  GtkWindow* parent = internal::ToplevelOf(owner);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      options.title.c_str(), parent, options.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Cancel", GTK_RESPONSE_CANCEL, options.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // GTK does not allow selecting several files in save mode.
  gtk_file_chooser_set_select_multiple(chooser, options.multiple && !options.save);
  // The overwrite question is ours (after the extension is completed).
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
  for (const FileFilter& filter : options.filters) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    size_t start = 0;
    // For "*.doc;*.rtf" the pieces run from 0 to 5 and from 6 to 11; start then becomes 12, past
    // the size of 11, and the loop ends. Empty pieces, as after a trailing semicolon, are skipped.
    while (start <= filter.patterns.size()) {
      size_t end = filter.patterns.find(';', start);
      if (end == std::string::npos) end = filter.patterns.size();
      const std::string pattern = filter.patterns.substr(start, end - start);
      if (!pattern.empty()) gtk_file_filter_add_pattern(f, CaseFreePattern(pattern).c_str());
      start = end + 1;
    }
    gtk_file_chooser_add_filter(chooser, f);
  }
  // With an error code the file system calls report failure as false instead of throwing, so an
  // unreadable folder just leaves the chooser where it was.
  std::error_code error;
  if (!options.initialFolder.empty() && std::filesystem::is_directory(options.initialFolder, error))
    gtk_file_chooser_set_current_folder(chooser, options.initialFolder.c_str());
  if (!options.initialName.empty()) {
    const std::filesystem::path proposal(options.initialName);
    // Comes after initialFolder, so a folder in the proposed name takes precedence over it.
    if (proposal.has_parent_path() && std::filesystem::is_directory(proposal.parent_path(), error))
      gtk_file_chooser_set_current_folder(chooser, proposal.parent_path().c_str());
    if (options.save) gtk_file_chooser_set_current_name(chooser, proposal.filename().c_str());
  }
  GtkWidget* beside = nullptr;
  if (extra != nullptr && options.extraBeside) {
    // The dialog's chooser moves into a row with the sheet to its right.
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    GList* children = gtk_container_get_children(GTK_CONTAINER(content));
    GtkWidget* list = nullptr;
    // If the chooser widget is not among the direct children, beside stays null and the sheet goes
    // below the list instead.
    for (GList* c = children; c != nullptr && list == nullptr; c = c->next)
      if (GTK_IS_FILE_CHOOSER_WIDGET(c->data)) list = GTK_WIDGET(c->data);
    g_list_free(children);
    if (list != nullptr) {
      beside = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      // Removing the list drops the container's reference, which could be the last; this one
      // carries it over to the new row.
      g_object_ref(list);
      gtk_container_remove(GTK_CONTAINER(content), list);
      gtk_box_pack_start(GTK_BOX(beside), list, TRUE, TRUE, 0);
      g_object_unref(list);
      GtkWidget* sheet = internal::Widget(extra->CreateEmbedded());
      gtk_widget_set_valign(sheet, GTK_ALIGN_START);
      gtk_box_pack_start(GTK_BOX(beside), sheet, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(content), beside, TRUE, TRUE, 0);
      gtk_widget_show(beside);
    }
  }
  if (extra != nullptr && beside == nullptr)
    gtk_file_chooser_set_extra_widget(chooser, internal::Widget(extra->CreateEmbedded()));

  std::vector<std::string> chosen;
  internal::RegisterModal(dialog);
  for (;;) {
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (response != GTK_RESPONSE_ACCEPT) {
      if (extra != nullptr) extra->Cancel();
      break;
    }
    std::vector<std::string> paths;
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* f = files; f != nullptr; f = f->next) {
      // The checks below see the completed name, so typing "report" asks about "report.pdf".
      paths.push_back(CompleteExtension(static_cast<char*>(f->data), options.defaultExtension));
      g_free(f->data);
    }
    g_slist_free(files);
    // An accepted response without a usable file name asks again.
    if (paths.empty()) continue;
    bool again = false;
    for (const std::string& path : paths) {
      const bool exists = std::filesystem::exists(path, error);
      if (options.mustExist && !exists) {
        win::MessageBox(path + "\nFile not found.\nCheck the file name and try again.", options.title,
                        win::Buttons::kOk, win::Icon::kWarning);
        again = true;
        break;
      }
      if (options.save && options.overwritePrompt && exists &&
          win::MessageBox(path + " already exists.\nDo you want to replace it?", options.title, win::Buttons::kYesNo,
                          win::Icon::kWarning) != win::Answer::kYes) {
        again = true;
        break;
      }
    }
    if (again) continue;
    // The sheet's pages are applied last, so a missing file or a refused overwrite leaves its
    // settings untouched. A page that refuses keeps the dialog open.
    if (extra != nullptr && !extra->Accept()) continue;
    chosen = std::move(paths);
    break;
  }
  internal::UnregisterModal(dialog);
  // The sheet outlives the dialog.
  if (beside != nullptr)
    gtk_container_remove(GTK_CONTAINER(beside), internal::Widget(extra->CreateEmbedded()));
  else if (extra != nullptr)
    gtk_file_chooser_set_extra_widget(chooser, nullptr);
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace ui
