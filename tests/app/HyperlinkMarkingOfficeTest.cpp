// The hyperlink marking on the real word processor: a .doc with web links
// and links to bookmarks is marked by a hidden instance; the links file is
// read back and the marked copy's colours are judged by LibreOffice's own
// OpenDocument conversion of it.
#include "app/DocHyperlinksManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "platform/wordproc/HiddenInstance.h"
#include "platform/wordproc/Office.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/LinkedDocFixture.h"
#include "tests/support/TestCommand.h"

namespace {

using testsupport::RunCommand;
using testsupport::ShellQuote;

std::string Hex(std::uint32_t colorref) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
  return buf;
}

TEST(HyperlinkMarkingOffice, MarkedCopyAndLinksFileOfADoc) {
  QUARNEL_REQUIRE_TOOL(wordproc::FindOfficeProgramFolder(), "LibreOffice's program folder");
  apptest::ScratchDir dir;
  apptest::ScopedEnv tmp("TMPDIR", dir.path().c_str());
  const std::string doc = dir / "study.doc";
  {
    auto app = wordproc::CreateHiddenApplication();
    apptest::WriteFile(dir / "study.rtf", apptest::kLinkedDocRtf);
    auto rtf = app->Documents()->Open(dir / "study.rtf", {.readOnly = true});
    rtf->SaveAs(doc, wordproc::wdFormatDocument, {});
    app->Quit(false);
  }
  const std::string original = apptest::ReadFile(doc);

  const MarkedCopy marked = MarkHyperlinksForPrinting(doc);
  ASSERT_FALSE(marked.path.empty());
  EXPECT_EQ(apptest::ReadFile(doc), original) << "the document itself is not touched";
  const std::string linksFile = LinksFilePath(marked.path);
  ASSERT_TRUE(spl2pdf::WriteLinksFile(linksFile, marked.links));
  EXPECT_EQ(std::filesystem::file_size(linksFile), 4u + 3u * 3024u);
  const auto records = spl2pdf::ReadLinksFile(linksFile);
  ASSERT_EQ(records.size(), 3u);
  const auto &web = records[0], &first = records[1], &again = records[2];
  EXPECT_STREQ(web.text, "the guide");
  EXPECT_STREQ(web.address, "http://example.com/guide#install");
  EXPECT_EQ(web.internal, 0u);
  EXPECT_EQ(web.originalColor, 0xFF0000u) << "blue";
  EXPECT_STREQ(first.text, "our results");
  EXPECT_STREQ(first.address, "");
  EXPECT_STREQ(first.subAddress, "results");
  EXPECT_EQ(first.internal, 1u);
  EXPECT_EQ(again.internal, 1u);
  EXPECT_EQ(first.targetMarkerColor, again.targetMarkerColor);
  EXPECT_EQ(first.targetOriginalColor, 0x0000CCu) << "the bookmark's red";
  EXPECT_EQ(first.pending, 0u);
  EXPECT_EQ(again.pending, 1u);
  std::set<std::uint32_t> markers = {web.markerColor, first.markerColor, again.markerColor, first.targetMarkerColor};
  EXPECT_EQ(markers.size(), 4u);

  // LibreOffice's reading of the copy: the link texts in their markers with
  // underlines of their own colour, the bookmark's first character in the
  // target marker, everything else as it was.
  const std::filesystem::path out = dir / "odt";
  std::filesystem::create_directories(out);
  testsupport::ConvertWithLibreOffice(dir.path(), marked.path, "odt", out);
  const std::string odt = (out / std::filesystem::path(marked.path).filename().replace_extension(".odt")).string();
  ASSERT_TRUE(std::filesystem::exists(odt)) << odt;
  const std::string runs = RunCommand(std::string(testsupport::Python()) + " " +
                                      ShellQuote(std::string(QUARNEL_SOURCE_DIR) + "/tests/app/OdtSpans.py") + " " +
                                      ShellQuote(odt) + " 2>&1");
  // Colour and underline colour of the run that holds a text (or is it).
  auto runOf = [&](const std::string& text, bool exact = false) -> std::pair<std::string, std::string> {
    std::istringstream lines(runs);
    for (std::string line; std::getline(lines, line);) {
      const auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
      const std::string run = line.substr(t2 + 1);
      if (exact ? run == text : run.find(text) != std::string::npos)
        return {line.substr(0, t1), line.substr(t1 + 1, t2 - t1 - 1)};
    }
    return {"missing", "missing"};
  };
  EXPECT_EQ(runOf("the guide"), std::make_pair(Hex(web.markerColor), Hex(0xFF0000))) << runs;
  EXPECT_EQ(runOf("our results"), std::make_pair(Hex(first.markerColor), Hex(0xFF0000))) << runs;
  EXPECT_EQ(runOf("the results").first, Hex(again.markerColor)) << runs;
  EXPECT_EQ(runOf("Green words").first, "#008000") << runs;
  EXPECT_EQ(runOf("esults", true).first, "#cc0000") << "the rest of the bookmark keeps its colour\n" << runs;
  const auto target = runOf("R", true);  // the run of the bookmark's first character
  EXPECT_EQ(target.first, Hex(first.targetMarkerColor)) << runs;
  std::filesystem::remove(marked.path);
}

}  // namespace
