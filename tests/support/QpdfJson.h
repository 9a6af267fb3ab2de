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
    const nlohmann::json& qpdf = Key(json_, "qpdf");
    if (!qpdf.is_array() || qpdf.size() < 2) return none;
    const nlohmann::json& object = Key(qpdf[1], "obj:" + ref);
    if (object.contains("stream")) return Key(Key(object, "stream"), "dict");
    return Key(object, "value");
  }
  // The member key of an object value, or null when there is none (the
  // const operator[] of the JSON library must not be used for a key that
  // may be missing).
  static const nlohmann::json& Key(const nlohmann::json& v, const std::string& key) {
    static const nlohmann::json none;
    if (!v.is_object()) return none;
    const auto it = v.find(key);
    return it == v.end() ? none : *it;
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
    for (const auto& p : Key(json_, "pages"))
      if (Key(p, "object").is_string()) refs.push_back(Key(p, "object").get<std::string>());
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
