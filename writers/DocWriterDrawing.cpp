// DocWriter: freeform paths, pictures, WordArt, text boxes and flow areas.
// Every shape is built by the OfficeArt drawing and hangs in the text at an
// anchor character (8) with a file shape address in PlcSpaMom; a text box's
// text goes into the text-box story.
#include "writers/DocWriter.h"

#include <algorithm>

#include "platform/storage/CompoundFile.h"
#include "writers/DocSprms.h"
#include "writers/DocWriterFormat.h"

namespace {

constexpr char16_t kAnchorMark = 8;
// lTxid of a text box: its text's 1-based index in PlcftxbxTxt, in the
// high word.
constexpr std::int32_t TextLink(std::size_t index) { return static_cast<std::int32_t>((index + 1) << 16); }

std::array<std::uint8_t, 4> AnchorIndex(std::size_t index) {
  std::array<std::uint8_t, 4> b{};
  docformat::Put32(b.data(), static_cast<std::uint32_t>(index));
  return b;
}

}  // namespace

void DocWriter::BeginPath() {
  if (file_) drawings_.Drawing().ResetPath();
}
void DocWriter::MoveTo(int x, int y) {
  if (file_) drawings_.Drawing().MoveTo(x, y);
}
void DocWriter::LineTo(int x, int y) {
  if (file_) drawings_.Drawing().LineTo(x, y);
}
void DocWriter::CurveTo(int x1, int y1, int x2, int y2, int x3, int y3) {
  if (file_) drawings_.Drawing().CurveTo(x1, y1, x2, y2, x3, y3);
}
void DocWriter::ClosePath() {
  if (file_) drawings_.Drawing().ClosePath();
}

void DocWriter::SetLineStyle(int widthEmu, int dashing, int join, int cap, int miterLimit, bool on, COLORREF color,
                             int opacity) {
  drawings_.Drawing().SetLineStyle(widthEmu, dashing, join, cap, miterLimit, on, color, opacity);
}

void DocWriter::SetFillStyle(bool on, COLORREF color, int opacity, int pictureWidth, int pictureHeight,
                             int pictureKind, const unsigned char* pictureData, int pictureSize) {
  drawings_.Drawing().SetFillStyle(on, color, opacity, pictureWidth, pictureHeight, pictureKind, pictureData,
                                   pictureSize);
}

bool DocWriter::PlacedInParagraph() const { return inFlowArea_ && !textBoxOpen_; }

void DocWriter::AnchorShape(const officeart::Fspa& fspa) {
  // Word keeps floating shapes in the main text only: a shape drawn inside
  // a text box hangs in the main story (it is placed on the page anyway).
  const int saved = stories_.CurrentStoryIndex();
  if (textBoxOpen_) stories_.SetCurrentStory(DocTextStories::kMainStory);
  const std::int32_t cp = stories_.Current().CharacterCount();
  auto run = std::make_unique<CHPX>(DocGrpprl::Kind::kChpx);
  AddAnchorCharSprms(*run);
  stories_.AppendMark(kAnchorMark, std::move(run), false);
  if (stories_.Current().CharacterCount() > cp) drawings_.anchors.push_back({cp, fspa});
  stories_.SetCurrentStory(saved);
}

void DocWriter::EndPath(bool behindText, const char* hyperlink) {
  if (!file_) return;
  const bool relative = PlacedInParagraph();
  const auto anchor = AnchorIndex(drawings_.anchors.size());
  auto fspa = drawings_.Drawing().BuildFreeform(relative, relative ? drawings_.flowArea.referenceTop : 0, behindText,
                                                hyperlink, anchor);
  if (fspa) AnchorShape(*fspa);
}

void DocWriter::DrawPicture(MSWordPicture* picture, const char* hyperlink) {
  if (!file_ || !picture || !picture->data || picture->size <= 0) return;
  picture->behindText = picture->inFront ? 0 : 1;
  picture->relative = PlacedInParagraph() ? 1 : 0;
  picture->referenceTop = picture->relative ? drawings_.flowArea.referenceTop : 0;
  auto fspa = drawings_.Drawing().BuildPicture(*picture, hyperlink);
  if (fspa) AnchorShape(*fspa);
}

void DocWriter::DrawWordArt(int left, int top, int right, int bottom, const MSWordCharFormat* format, int rotation,
                            int /*zOrder*/, const char16_t* text, const char* hyperlink) {
  if (!file_ || !text) return;
  if (rotation == 0 && !stories_.IsBoxOnPage(left, top, right, bottom)) return;
  auto fspa = drawings_.Drawing().BuildWordArt(hyperlink, format, left, top, right, bottom, rotation, text,
                                               static_cast<std::uint32_t>(drawings_.anchors.size()));
  if (fspa) AnchorShape(*fspa);
}

void DocWriter::EnterTextBoxStory(const MSWordTextBox& box, std::int32_t lid) {
  stories_.SetCurrentStory(DocTextStories::kTextBoxStory);
  PAPX& papx = stories_.Current().BeginParagraphProperties();
  if (box.alignment >= 0 && box.alignment <= 2) papx.AddSprm8(sprm::kPJc, static_cast<std::uint8_t>(box.alignment));
  textBoxOpen_ = true;
  PLC_TEXT_BOX_ENTRY entry;
  entry.cpStart = stories_.Current().CharacterCount();
  entry.ftxbxs.lid = lid;
  drawings_.openTextBox = entry;
  drawings_.openTextBoxStart = entry.cpStart;
}

int DocWriter::BeginTextBox(const MSWordTextBox* box) {
  if (!file_ || !box) return -1;
  const int left = box->textLeft + box->marginLeft;
  const int top = box->textTop + box->marginTop;
  const int right = box->textRight - box->marginRight;
  const int bottom = box->textBottom - box->marginBottom;
  const auto anchor = AnchorIndex(drawings_.anchors.size());

  if (!inFlowArea_ || textBoxOpen_) {
    // Text boxes do not nest: an open one is finished first, so its text
    // and entry are kept.
    if (textBoxOpen_) EndTextBox();
    if (box->shapeId >= 0) {
      BeginFlowArea(left, top, right, bottom);
      EnterTextBoxStory(*box, box->shapeId);
      return box->shapeId;
    }
    auto fspa = drawings_.Drawing().BuildTextBox(*box, false, 0, anchor, TextLink(drawings_.textBoxes.size()));
    if (!fspa) return -1;
    BeginFlowArea(left, top, right, bottom);
    AnchorShape(*fspa);
    EnterTextBoxStory(*box, fspa->spid);
    return fspa->spid;
  }
  // Inside a flow area only the shape is made, anchored in the paragraph;
  // its text follows later through its id.
  auto fspa = drawings_.Drawing().BuildTextBox(*box, true, drawings_.flowArea.referenceTop, anchor,
                                               TextLink(drawings_.textBoxes.size()));
  if (!fspa) return -1;
  AnchorShape(*fspa);
  return fspa->spid;
}

void DocWriter::EndTextBox() {
  if (!file_ || !textBoxOpen_ || !drawings_.openTextBox) return;
  DocWriterText& story = stories_.Story(DocTextStories::kTextBoxStory);
  stories_.SetCurrentStory(DocTextStories::kTextBoxStory);
  if (story.CharacterCount() == drawings_.openTextBoxStart) EndParagraph(false);
  EndFlowArea();
  stories_.StoryParagraphMark();
  PLC_TEXT_BOX_ENTRY entry = *drawings_.openTextBox;
  entry.cpEnd = story.CharacterCount();
  drawings_.textBoxes.push_back(entry);
  drawings_.openTextBox.reset();
  stories_.SetCurrentStory(DocTextStories::kMainStory);
  textBoxOpen_ = false;
}

void DocWriter::AppendFinalTextBoxEntry() {
  // Called after the story paragraph mark that closes the text-box story:
  // the final entry covers that mark.
  const DocWriterText& story = stories_.Story(DocTextStories::kTextBoxStory);
  PLC_TEXT_BOX_ENTRY entry;
  entry.cpEnd = story.CharacterCount();
  entry.cpStart = entry.cpEnd - 1;
  entry.ftxbxs.cTxbxOrNextReuse = -1;
  entry.ftxbxs.lid = 0;
  drawings_.textBoxes.push_back(entry);
}

void DocWriter::BeginFlowArea(int left, int top, int right, int bottom) {
  drawings_.flowArea = {left, top, right, bottom, top, false};
  inFlowArea_ = true;
}

void DocWriter::EndFlowArea() {
  drawings_.flowArea = {};
  inFlowArea_ = false;
}

namespace {

// The drawing records written straight into a stream of the file (which
// keeps a large stream on disk), at the stream's position.
class StreamOutput : public officeart::Output {
 public:
  explicit StreamOutput(storage::Stream& stream) : stream_(stream) {}
  std::uint64_t Tell() const override { return stream_.Tell(); }
  void Seek(std::uint64_t position) override { stream_.Seek(position); }
  void SeekToEnd() override { stream_.SeekToEnd(); }
  void Write(std::span<const std::uint8_t> bytes) override { stream_.Write(bytes.data(), bytes.size()); }

 private:
  storage::Stream& stream_;
};

}  // namespace

void DocWriter::WriteBlips() {
  StreamOutput out(*wordDocument_);
  drawings_.Drawing().WriteDocBlips(out);
}

void DocWriter::WriteTextBoxTables() {
  for (auto [pair, bytes] : {std::pair{kFibPlcftxbxTxt, drawings_.PlcftxbxTxtBytes(stories_.TotalCharacters())},
                             std::pair{kFibPlcfTxbxBkd, drawings_.PlcfTxbxBkdBytes()}}) {
    const auto fc = static_cast<std::uint32_t>(table_->Tell());
    if (!bytes.empty()) table_->Write(bytes.data(), bytes.size());
    SetFibPair(pair, fc, static_cast<std::uint32_t>(bytes.size()));
  }
}

void DocWriter::WriteDrawingTables() {
  // A text box's lTxid names its text by position in PlcftxbxTxt. Shapes
  // made inside a flow area get their text later and not necessarily in
  // the order they were made, so the links are set from the entries now; a
  // box whose text never came gets none.
  OfficeDrawing& drawing = drawings_.Drawing();
  std::vector<std::int32_t> linked;
  for (std::size_t i = 0; i < drawings_.textBoxes.size(); ++i) {
    const std::int32_t lid = drawings_.textBoxes[i].ftxbxs.lid;
    if (lid != 0 && drawing.SetTextLink(lid, TextLink(i))) linked.push_back(lid);
  }
  std::vector<std::int32_t> unlinked;
  // Encoded shapes (null) are no text boxes.
  for (const auto& shape : drawing.Shapes())
    if (shape && shape->clientTextbox != 0 &&
        std::find(linked.begin(), linked.end(), shape->id) == linked.end())
      unlinked.push_back(shape->id);
  for (std::int32_t id : unlinked) drawing.SetTextLink(id, -1);

  const auto fc = static_cast<std::uint32_t>(table_->Tell());
  StreamOutput out(*table_);
  drawing.WriteDocContent(out);
  table_->SeekToEnd();
  SetFibPair(kFibDggInfo, fc, static_cast<std::uint32_t>(table_->Tell() - fc));

  const auto spa = drawings_.PlcSpaMomBytes(stories_.TotalCharacters());
  const auto spaFc = static_cast<std::uint32_t>(table_->Tell());
  if (!spa.empty()) table_->Write(spa.data(), spa.size());
  SetFibPair(kFibPlcSpaMom, spaFc, static_cast<std::uint32_t>(spa.size()));
}
