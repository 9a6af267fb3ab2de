// The "Email PDF" command's mailer: hands files to the user's mail program as
// attachments of a new message whose subject names them. The mail program is
// reached through platform/win's mail stand-in.
#pragma once

#include <string>
#include <utility>
#include <vector>

class MapiMailer {
 public:
  // Looks for the mail program; false (and Send fails) when there is none.
  bool Load();
  // Appends the file at path, shown under its file name.
  void AddAttachment(const std::string& path);
  // Opens the compose window: the subject is the attachments' names joined
  // with ", ". False without a mail program or when it could not be started;
  // what the program then reports goes to the log only.
  bool Send();

  const std::vector<std::pair<std::string, std::string>>& attachments() const { return attachments_; }
  // The subject Send gives the message.
  std::string Subject() const;

 private:
  std::string program_;
  std::vector<std::pair<std::string, std::string>> attachments_;  // path, display name
};

// The command: the current PDF in a new message; nothing is shown to the
// user whatever the result.
void MailPdf(const std::string& pdfPath);
