#include "platform/wordproc/FakeWord.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/wordproc/MacroTemplate.h"
#include "platform/wordproc/Office.h"

namespace wordproc {
namespace {

void Record(FakeWordState& s, const std::string& member, const std::string& detail = {}) {
  s.calls.push_back(detail.empty() ? member : member + " " + detail);
  auto it = s.failures.find(member);
  if (it != s.failures.end()) throw AutomationError(it->second);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (!out) throw AutomationError("The document could not be saved as " + path + ".");
}

// A valid PDF of one empty page, so that tools can read what the fake
// "exported".
std::string OnePagePdf() {
  const char* objects[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < std::size(objects); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 4\n0000000000 65535 f \n";
  char line[32];
  for (size_t offset : offsets) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  return pdf + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

class FakeFont : public Font {
 public:
  explicit FakeFont(std::shared_ptr<FakeWordState> s) : s_(std::move(s)) {}
  int Bold() override { return s_->bold; }
  int Italic() override { return s_->italic; }
  int Underline() override { return s_->underline; }
  float Size() override { return s_->fontSize; }
  void SetSize(float points) override {
    Record(*s_, "Font.Size", std::to_string(points));
    s_->fontSize = points;
    s_->saved = false;
  }
  std::string Name() override { return s_->fontName; }
  void SetName(const std::string& name) override {
    Record(*s_, "Font.Name", name);
    s_->fontName = name;
    s_->saved = false;
  }
  int Color() override { return s_->color; }
  void SetColor(int colorref) override {
    Record(*s_, "Font.Color", std::to_string(colorref));
    s_->color = colorref;
    s_->saved = false;
  }
  void SetUnderlineColor(int colorref) override { Record(*s_, "Font.UnderlineColor", std::to_string(colorref)); }

 private:
  std::shared_ptr<FakeWordState> s_;
};

class FakeParagraphFormat : public ParagraphFormat {
 public:
  explicit FakeParagraphFormat(std::shared_ptr<FakeWordState> s) : s_(std::move(s)) {}
  int Alignment() override { return s_->alignment; }

 private:
  std::shared_ptr<FakeWordState> s_;
};

class FakeSelection : public Selection {
 public:
  explicit FakeSelection(std::shared_ptr<FakeWordState> s) : s_(std::move(s)) {}
  std::shared_ptr<wordproc::Font> Font() override { return std::make_shared<FakeFont>(s_); }
  std::shared_ptr<wordproc::ParagraphFormat> ParagraphFormat() override {
    return std::make_shared<FakeParagraphFormat>(s_);
  }
  void TypeText(const std::string& text) override {
    Record(*s_, "TypeText", text);
    s_->content += text;
    s_->saved = false;
  }

 private:
  std::shared_ptr<FakeWordState> s_;
};

class FakeWindow : public Window {
 public:
  explicit FakeWindow(std::shared_ptr<FakeWordState> s) : s_(std::move(s)) {}
  int ZoomPercentage() override { return s_->zoom; }
  void SetZoomPercentage(int percent) override {
    Record(*s_, "Zoom", std::to_string(percent));
    s_->zoom = percent;
  }

 private:
  std::shared_ptr<FakeWordState> s_;
};

class FakeAddIns : public AddIns {
 public:
  explicit FakeAddIns(std::shared_ptr<FakeWordState> s) : s_(std::move(s)) {}
  void Add(const std::string& path, bool) override {
    Record(*s_, "AddIns.Add", path);
    std::string error;
    if (!ReadMacroTemplate(path, &error)) throw AutomationError(error);
    s_->addIns.push_back(path);
  }
  void Unload(bool) override {
    Record(*s_, "AddIns.Unload");
    s_->addIns.clear();
  }

 private:
  std::shared_ptr<FakeWordState> s_;
};

class FakeApplication : public Application {
 public:
  explicit FakeApplication(std::shared_ptr<FakeWordState> s) : s_(std::move(s)) {}
  std::shared_ptr<wordproc::Selection> Selection() override { return std::make_shared<FakeSelection>(s_); }
  std::shared_ptr<wordproc::Documents> Documents() override {
    throw AutomationError("The fake host does not offer Documents.");
  }
  std::shared_ptr<wordproc::AddIns> AddIns() override { return std::make_shared<FakeAddIns>(s_); }
  std::string Version() override { return s_->version; }
  bool Visible() override { return true; }
  void SetVisible(bool) override {}
  std::string ActivePrinter() override { return s_->activePrinter; }
  void SetActivePrinter(const std::string& printer) override {
    Record(*s_, "ActivePrinter", printer);
    s_->activePrinter = printer;
  }
  void PrintOut() override { Record(*s_, "PrintOut", s_->activePrinter); }
  void Run(const std::string& macro) override {
    Record(*s_, "Run", macro);
    if (s_->addIns.empty()) throw AutomationError("Unable to run the specified macro: " + macro + ".");
    s_->macrosRun.push_back(macro);
    static const std::map<std::string, int> kAlign = {
        {"LeftPara", 0}, {"CenterPara", 1}, {"RightPara", 2}, {"JustifyPara", 3}};
    if (macro == "Bold") {
      s_->bold = s_->bold ? 0 : -1;
    } else if (macro == "Italic") {
      s_->italic = s_->italic ? 0 : -1;
    } else if (macro == "Underline") {
      s_->underline = s_->underline ? 0 : 1;
    } else if (auto it = kAlign.find(macro); it != kAlign.end()) {
      s_->alignment = it->second;
    } else if (macro == "ViewPage" || macro == "EditCopy" || macro == "EditSelectAll" || macro == "EditFind" ||
               macro == "FilePrint") {
      return;
    }
    s_->saved = false;
  }
  void Quit(bool) override { Record(*s_, "Quit"); }

 private:
  std::shared_ptr<FakeWordState> s_;
};

class FakeDocument : public Document {
 public:
  FakeDocument(std::shared_ptr<FakeWordState> s, std::shared_ptr<wordproc::Application> app)
      : s_(std::move(s)), app_(std::move(app)) {}
  std::shared_ptr<wordproc::Application> Application() override {
    Check();
    return app_;
  }
  std::string FullName() override {
    Check();
    return s_->fullName;
  }
  bool Saved() override {
    Check();
    return s_->saved;
  }
  void SetSaved(bool saved) override {
    Check();
    s_->saved = saved;
  }
  std::shared_ptr<Window> ActiveWindow() override {
    Check();
    return std::make_shared<FakeWindow>(s_);
  }
  void SaveAs(const std::string& path, int fileFormat, const std::string& filterOptions) override {
    Check();
    Record(*s_, "SaveAs", path + " " + std::to_string(fileFormat) + (filterOptions.empty() ? "" : " " + filterOptions));
    if (fileFormat == wdFormatPDF) {
      const std::string bytes = s_->pdfBytes.empty() ? OnePagePdf() : s_->pdfBytes;
      if (!s_->saveAsBreaksOff.empty()) {
        WriteBytes(path, bytes.substr(0, bytes.size() / 2));
        throw AutomationError(s_->saveAsBreaksOff);
      }
      WriteBytes(path, bytes);
    } else if (fileFormat == wdFormatDocument)
      WriteBytes(path, s_->content);
    else
      throw AutomationError("This file format (" + std::to_string(fileFormat) + ") is not offered.");
  }
  void PrintOut() override { Record(*s_, "PrintOut", s_->activePrinter); }
  void Close(bool) override { Record(*s_, "Document.Close"); }
  std::shared_ptr<wordproc::Hyperlinks> Hyperlinks() override { throw AutomationError("not offered"); }
  std::shared_ptr<wordproc::Bookmarks> Bookmarks() override { throw AutomationError("not offered"); }
  std::shared_ptr<Ranges> Sentences() override { throw AutomationError("not offered"); }
  std::shared_ptr<wordproc::InlineShapes> InlineShapes() override { throw AutomationError("not offered"); }

 private:
  void Check() const {
    if (!s_->documentOpen) throw AutomationError("The document has been closed.");
  }
  std::shared_ptr<FakeWordState> s_;
  std::shared_ptr<wordproc::Application> app_;
};

}  // namespace

bool FakeWordState::Called(const std::string& prefix) const {
  for (const auto& call : calls)
    if (call.rfind(prefix, 0) == 0) return true;
  return false;
}

FakeHost::FakeHost() : FakeHost(std::make_shared<FakeWordState>()) {}

FakeHost::FakeHost(std::shared_ptr<FakeWordState> state)
    : state_(std::move(state)), app_(std::make_shared<FakeApplication>(state_)) {}

std::shared_ptr<Document> FakeHost::ActiveDocument() {
  Record(*state_, "ActiveDocument");
  if (!state_->documentOpen) throw AutomationError("No document is open.");
  if (!doc_) doc_ = std::make_shared<FakeDocument>(state_, app_);
  return doc_;
}

void FakeHost::CreateNew() {
  Record(*state_, "CreateNew");
  Close();
  state_->documentOpen = true;
  state_->fullName.clear();
  state_->content = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "new document";
  state_->saved = true;
}

void FakeHost::Open(const std::string& path) {
  Record(*state_, "Open", path);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw AutomationError("The file " + path + " does not exist.");
  const std::string ext = std::filesystem::path(path).extension().string();
  if ((ext == ".doc" || ext == ".DOC") && !LooksLikeWordFile(path))
    throw AutomationError("The file " + path + " is damaged or is not a Word document.");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  Close();
  state_->documentOpen = true;
  state_->fullName = path;
  state_->content = bytes.str();
  state_->saved = true;
}

void FakeHost::Save(const std::string& path, bool overwrite) {
  Record(*state_, "Save", path);
  if (!state_->documentOpen) throw AutomationError("No document is open.");
  std::error_code error;
  if (!overwrite && std::filesystem::exists(path, error)) throw AutomationError("The file " + path + " already exists.");
  WriteBytes(path, state_->content);
  state_->fullName = path;
  state_->saved = true;
}

void FakeHost::Close() {
  if (!state_->documentOpen) return;
  state_->calls.push_back("Close");
  state_->documentOpen = false;
  doc_.reset();
}

}  // namespace wordproc
