/*
 * Collects attachments and passes them with a subject to the mail program that Load found. Load
 * must come before Send, which otherwise finds program_ empty and gives up.
 */
#include "app/MapiMailer.h"

#include <filesystem>

#include "app/AppLog.h"
#include "platform/win/Mail.h"

bool MapiMailer::Load() {
  program_ = win::FindMailProgram();
  return !program_.empty();
}

void MapiMailer::AddAttachment(const std::string& path) {
  attachments_.emplace_back(path, std::filesystem::path(path).filename().string());
}

std::string MapiMailer::Subject() const {
  std::string subject;
  // Two files a.pdf and b.pdf give "a.pdf, b.pdf"; without attachments the subject is empty.
  for (const auto& [path, name] : attachments_) subject += (subject.empty() ? "" : ", ") + name;
  return subject;
}

bool MapiMailer::Send() {
  if (program_.empty()) return false;
  std::vector<std::string> files;
  for (const auto& [path, name] : attachments_) files.push_back(path);
  return win::ComposeMail(program_, Subject(), files, [](int code) {
    if (code != 0) WriteLogLine("[mail] the mail program ended with code %d", code);
  });
}

void MailPdf(const std::string& pdfPath) {
  MapiMailer mailer;
  // The run goes on: Send then returns false without opening anything.
  if (!mailer.Load()) WriteLogLine("[mail] no mail program (xdg-email) was found");
  mailer.AddAttachment(pdfPath);
  mailer.Send();
}
