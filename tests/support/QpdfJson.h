// A PDF as qpdf describes it (qpdf --json, version 2): its pages and
// objects, for tests that check the dictionaries a writer made.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/TestCommand.h"

namespace testsupport {

class QpdfJson {
 public:
  explicit QpdfJson(const std::filesystem::path& pdf) {
    int status = 0;
    const std::string out = RunCommand(
        "qpdf --json --json-key=pages --json-key=qpdf " + ShellQuote(pdf.string()) + " 2>/dev/null", &status);
    json_ = nlohmann::json::parse(out, nullptr, false);
    ok_ = status == 0 && !json_.is_discarded();
  }

  bool ok() const { return ok_; }
  const nlohmann::json& root() const { return json_; }

  // The value of the object a reference ("4 0 R") names; for a stream its
  // dictionary. Null when there is no such object.
  const nlohmann::json& Object(const std::string& ref) const {
    static const nlohmann::json none;
    if (!ok_) return none;
    const nlohmann::json& objects = json_["qpdf"][1];
    const auto it = objects.find("obj:" + ref);
    if (it == objects.end()) return none;
    if (it->contains("stream")) return (*it)["stream"]["dict"];
    return it->contains("value") ? (*it)["value"] : none;
  }
  // The value itself, or the object it refers to.
  const nlohmann::json& Resolve(const nlohmann::json& v) const {
    if (v.is_string()) {
      const std::string s = v.get<std::string>();
      if (s.size() > 2 && s.compare(s.size() - 2, 2, " R") == 0) return Object(s);
    }
    return v;
  }
  std::vector<std::string> PageRefs() const {
    std::vector<std::string> refs;
    if (ok_)
      for (const auto& p : json_["pages"]) refs.push_back(p["object"].get<std::string>());
    return refs;
  }
  // The dictionary of page i (from 0).
  const nlohmann::json& Page(size_t i) const {
    static const nlohmann::json none;
    const std::vector<std::string> refs = PageRefs();
    return i < refs.size() ? Object(refs[i]) : none;
  }

 private:
  nlohmann::json json_;
  bool ok_ = false;
};

}  // namespace testsupport
