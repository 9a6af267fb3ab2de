// Known shortfalls of the corpus checks: one table, tests/corpus_shortfalls.tsv,
// holds per sample file and figure the value measured when the shortfall was
// listed and its cause. A figure without a row must reach its target. A
// listed figure is pinned: it must stay above its measured value less
// kShortfallMargin, and it must still fall short of the target, so that a
// file that starts passing comes off the list. Every other figure of a listed
// file is judged like any file's.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace testsupport {

// How far a listed figure may fall below the value it was listed with.
inline constexpr double kShortfallMargin = 0.02;

inline std::string ShortfallTablePath() { return std::string(QUARNEL_SOURCE_DIR) + "/tests/corpus_shortfalls.tsv"; }

class ShortfallTable {
 public:
  // Reads the rows of the given figures. A malformed row, or a row that
  // names a figure twice for one file, fails the calling test.
  explicit ShortfallTable(std::set<std::string> figures) : figures_(std::move(figures)) {
    std::ifstream in(ShortfallTablePath());
    if (!in) ADD_FAILURE() << "cannot read " << ShortfallTablePath();
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream cols(line);
      Row row;
      std::string file, figure, measured;
      if (!std::getline(cols, file, '\t') || !std::getline(cols, figure, '\t') ||
          !std::getline(cols, measured, '\t') || !std::getline(cols, row.cause) || row.cause.empty()) {
        ADD_FAILURE() << ShortfallTablePath() << ":" << number << ": want file, figure, measured value and cause";
        continue;
      }
      if (!figures_.count(figure)) continue;
      char* end = nullptr;
      row.measured = std::strtod(measured.c_str(), &end);
      if (end == measured.c_str() || *end != '\0') {
        ADD_FAILURE() << ShortfallTablePath() << ":" << number << ": not a number: " << measured;
        continue;
      }
      row.line = number;
      if (!rows_.emplace(std::make_pair(file, figure), row).second)
        ADD_FAILURE() << ShortfallTablePath() << ":" << number << ": " << file << " " << figure << " listed twice";
    }
  }

  // Judges one figure of one sample file (named without ".pdf"): prints a
  // line with the value, what it is held to and detail, and fails the
  // calling test when the value falls short of it or a listed figure reaches
  // the target.
  void Judge(const std::string& file, const std::string& figure, double value, double target,
             const std::string& detail = {}) {
    const auto it = rows_.find({file, figure});
    if (it == rows_.end()) {
      const bool ok = value >= target;
      std::printf("%-16s %7.4f  target %6.4f %-9s %s  %s\n", figure.c_str(), value, target, ok ? "" : "FAILS",
                  file.c_str(), detail.c_str());
      EXPECT_GE(value, target) << file << " " << figure << ": " << detail << "\n  to list it as a known shortfall: "
                               << Row::Text(file, figure, value, "<cause>");
      return;
    }
    Row& row = it->second;
    row.judged = true;
    const double floor = row.measured - kShortfallMargin;
    const bool ok = value >= floor && value < target;
    std::printf("%-16s %7.4f  floor  %6.4f %-9s %s  %s\n    listed: %s\n", figure.c_str(), value, floor,
                ok ? "(listed)" : "FAILS", file.c_str(), detail.c_str(), row.cause.c_str());
    EXPECT_GE(value, floor) << file << " " << figure << " fell below its listed floor (" << ShortfallTablePath()
                            << ":" << row.line << "): " << detail
                            << "\n  if the loss is understood, list the new figure: "
                            << Row::Text(file, figure, value, row.cause);
    EXPECT_LT(value, target) << file << " " << figure << " now reaches its target " << target << ": remove line "
                             << row.line << " of " << ShortfallTablePath();
  }

  // After the last file: rows of these figures that no Judge met name a
  // file or figure that is no longer judged, and must go.
  void ExpectEveryRowJudged() const {
    for (const auto& [key, row] : rows_) {
      EXPECT_TRUE(row.judged) << ShortfallTablePath() << ":" << row.line << ": " << key.first << " " << key.second
                              << " was not judged: remove the row or mend the file's check";
    }
  }

 private:
  struct Row {
    double measured = 0;
    std::string cause;
    int line = 0;
    bool judged = false;

    static std::string Text(const std::string& file, const std::string& figure, double value,
                            const std::string& cause) {
      char number[32];
      std::snprintf(number, sizeof number, "%.4f", value);
      return file + "\t" + figure + "\t" + number + "\t" + cause;
    }
  };

  std::set<std::string> figures_;
  std::map<std::pair<std::string, std::string>, Row> rows_;
};

}  // namespace testsupport
