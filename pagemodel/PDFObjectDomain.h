// PDFObjectDomain: a page object that owns an ordered list of other page
// objects. The page itself is a domain; the layout analysis makes further
// domains for blocks, columns, lines and text boxes, every table cell holds
// one, and the document's clip domain owns the clip containers.
//
// Besides its children a domain holds the page size and scale used to map
// its objects into twips, the switches that select layout passes, the frame
// of a text box, and the page's hyperlink areas.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "pagemodel/PDFObject.h"

class PDFDocument;
class PDFTextRun;
class PDFTable;
struct RuleRectList;
struct tRuleRect;
struct MSWordTextBox;
struct tBlockEntry;

// What PDFObjectDomain::MoveObjectsInBox takes.
struct MoveInBoxOptions {
  // Only horizontal text runs that are not free-standing, by half of their
  // glyph box.
  bool textOnly = false;
  // Objects other than text runs that stay where they are; not owned.
  const std::vector<const PDFObject*>* exclude = nullptr;
  // Only objects with a sequence id above this one (-1: all).
  int32_t sequenceLimit = -1;
  // Count only: nothing moves and the target is left as it is.
  bool dryRun = false;
  // Every object needs its whole area inside the box.
  bool wholeOnly = false;
};

// What the page-class pass finds out about a page.
struct PageClass {
  bool scanned = false;       // the page is one scanned image
  bool markedScanned = false;  // that image carries the scanned-image mark
  bool empty = false;         // nothing on the page
};

// One hyperlink area of a page, in page twips (top < bottom), with its
// target: a URL as the PDF stores it, or "bkm://bkmpage%d" for a page of the
// same document. The record owns the target; page objects point to it, and
// the heap buffer keeps that pointer valid while the list grows.
struct tLink {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  std::unique_ptr<char[]> target;

  const char* Target() const { return target.get(); }
  // Copies text (NUL-terminated) into a new owned target.
  void SetTarget(std::string_view text);
};

class PDFObjectDomain : public PDFObject {
 public:
  PDFObjectDomain();
  ~PDFObjectDomain() override;

  // A deep copy: every chain that starts in this domain comes out whole,
  // linked and in chain order; removed chains are left out. Null when the
  // domain or any child cannot be copied, so that a failed copy never
  // stands in for a page.
  std::unique_ptr<PDFObject> Clone() const override;
  // Only a text-box domain maps its own children (with its own scale and
  // page size); other domains leave them to the passes that own them.
  void Transform(const pdfl::ASFixedMatrix* pageMatrix, double scale) override;

  // Appends the object and becomes its owner and parent. On false (no room)
  // the object stays with the caller and the domain is unchanged.
  bool AddObject(std::unique_ptr<PDFObject>& object);
  bool AddObject(std::unique_ptr<PDFObject>&& object) { return AddObject(object); }
  // The same for a pointer to a subclass; on false the caller keeps it.
  template <class T>
  bool AddObject(std::unique_ptr<T>& object) {
    std::unique_ptr<PDFObject> base(object.release());
    const bool added = AddObject(base);
    if (!added) object.reset(static_cast<T*>(base.release()));
    return added;
  }
  // Makes room for n children: the capacity starts from the old one (1 when
  // it was 0) and doubles until it reaches n. False when that fails.
  bool Reserve(int32_t n);
  // The child at index, or null past the end (or for a null entry).
  PDFObject* GetObjectAt(int32_t index) const;
  int32_t GetCount() const { return static_cast<int32_t>(objects.size()); }
  int32_t GetCapacity() const { return static_cast<int32_t>(objects.capacity()); }
  // Takes the child at index out of the array (its entry becomes null, the
  // parent link is cleared) and hands it to the caller; for moving objects
  // between domains.
  std::unique_ptr<PDFObject> DetachObjectAt(int32_t index);

  // One pass that keeps the survivors in order: drops null entries, deletes
  // removed children and empty plain child domains (not tables, not text
  // boxes). Does not descend into child domains.
  void Purge();
  // Deletes every child; keeps the array's capacity.
  void DeleteChildren();
  // DeleteChildren, frees the array and the hyperlink areas.
  void Clear();

  // Numbers each child by its index (sequenceId), maps it with the page
  // matrix and this domain's scale, culls it against this domain's page
  // size, then purges.
  void TransformObjects(const pdfl::ASFixedMatrix* pageMatrix);
  // root of this domain and of every child domain below it that is not
  // removed.
  void SetRootDomain(PDFObjectDomain* newRoot);
  // Every child's parent becomes this domain, recursively.
  void SetParentLinks();

  // Adds a hyperlink area; false when there is no room.
  bool AddLink(int32_t left, int32_t top, int32_t right, int32_t bottom, std::string_view target);

  // Moves the children of source that lie in box to the end of target:
  // text runs by half of their test box (glyph box, else bounds), other
  // objects wholly (see MoveInBoxOptions). Unless dryRun the target first
  // takes the source's switches and the box as its page box, and afterwards
  // has its parent links set and the chain links that leave it cut. The
  // moved slots of source stay empty until the caller purges it. taken (may
  // be null) receives the count; true when anything was taken.
  static bool MoveObjectsInBox(PDFObjectDomain& source, PDFObjectDomain& target, const MoveInBoxOptions& options,
                               const IntRect& box, int32_t* taken = nullptr);
  // Appends every child of source to target (a child that cannot be added
  // is deleted), purges source and sets target's parent links.
  static void TakeAllObjects(PDFObjectDomain& target, PDFObjectDomain& source);
  // Empties this domain and takes source's place: its children (which
  // point here as their parent afterwards), links and own fields; source is
  // left empty. Nothing is copied or moved in memory, so chain links,
  // clip containers and image data stay as they are.
  void TakeContents(PDFObjectDomain& source);

  // ---- Sorted views and run chaining (PDFObjectDomainSort.cpp) ----

  // The direct text-run children (not removed) that a view mode takes, in
  // its order; free-standing runs only in mode 6. Modes: 0 horizontal by
  // baseline, x; 1 horizontal by x, baseline; 2 and 3 the same for
  // orientation 1 (x, baseline / baseline, x); 4 and 5 for orientation 2
  // (x, baseline descending / baseline descending, x); ties by sequence id
  // descending. 6 every run by text, then sequence id; 7 every run by
  // sequence id. The order is stable, so equal keys keep their child order.
  std::vector<PDFTextRun*> GetSortedObjects(int mode) const;
  // The same view of the runs that head a chain (no prev) only: the order
  // among them is the one GetSortedObjects gives them. For the passes that
  // look at chain heads alone.
  std::vector<PDFTextRun*> GetSortedChainHeads(int mode) const;
  // Children back into creation order, purged, chains regrouped.
  void SortBySequence();
  // Links runs shown one right after another on one baseline.
  void ChainAdjacentRuns(bool excludeBlank);
  // Links runs into line chains by position, per orientation, inserting
  // space runs where a gap calls for one.
  void ChainRuns();

  // ---- Line building and text decorations (LineBuilding.cpp) ----

  // Lines in this domain and every child domain.
  void BuildLines();
  // Underlines and strike-through lines drawn as thin rectangles become run
  // attributes; their shapes are emptied and removed.
  void DetectTextDecorations(bool joinPieces);
  // Filled rectangles thinner than 150 twips become stroked lines.
  void ConvertThinRects();
  // Removes shapes that draw nothing (only movetos and closepaths), purges.
  void RemoveEmptyPaths();
  // Ruling rectangles of the child shapes (and of the root's children
  // unless ownOnly); the list is emptied first and owned by the caller.
  void CollectRuleRects(RuleRectList* out, bool thinOnly, bool lowOnly, bool ownOnly) const;
  // Collects this domain's own ruling rectangles (thin ones only when
  // thinOnly) and offers them to offer, with their list, from the last one
  // backwards until one is taken; then removes emptied paths, purges,
  // re-sorts and sweeps again while one is taken. The number taken.
  int SweepOwnRuleRects(bool thinOnly, const std::function<bool(tRuleRect*, RuleRectList*)>& offer);

  // ---- Blank runs and chain repair (BlankRuns.cpp) ----

  // Removes all-blank line chains, recursively; true when any went.
  bool RemoveBlankLines(bool includeNoUnicode);
  // Removes blank runs that cover, lie in or mostly overlap a run of their
  // baseline; false only when the domain has no horizontal runs.
  bool RemoveOverlappingBlanks();
  // Cuts chain links across gaps wider than half a run's remaining length.
  void BreakWideGaps();
  // Removes single-space runs whose spacing exceeds three space widths.
  void RemoveStraySpaces();
  void RemoveLeadingBlanks();
  void TrimTrailingBlanks();
  // Shortens the last run of each horizontal line by its trailing spacing.
  void TrimLineEnds();
  // Cuts chain links to objects of another domain, on both sides.
  void CutCrossDomainChains();

  // ---- Margins, links and other domain passes (DomainPasses.cpp) ----

  // Page margins (distances from the page edges) from the content,
  // widened to at most the default margins when given.
  void ComputeMargins(const IntRect* defaultMargins, IntRect* margins, const IntRect& pageBox);
  void SetPageBox(double newScale, const IntRect& box, int32_t newPageWidth, int32_t newPageHeight);
  // Removes every child not wholly inside region, then purges.
  void RemoveObjectsOutside(const IntRect& region);
  // Children under a link area point to its target (later areas win).
  void ApplyLinks();
  // Every free line chain moves into a line domain of its own.
  void WrapLinesInDomains();
  // Removes everything but text runs and domains, recursively.
  void RemoveNonText();
  // Of every group of blank runs inside a chain only the first stays,
  // recursively.
  void CollapseBlankRuns();
  // Child domains (tables not counted); singleColumnCount (may be null)
  // receives how many are single-column flows.
  int CountFlowDomains(int* singleColumnCount) const;
  bool IsSingleColumn() const;

  // ---- Content bounds and grouping (DomainContent.cpp) ----

  // Widens box by the content of the domain (nothing when removed).
  void GetContentBounds(bool useLineBoxes, IntRect* box) const;
  // Corners (and bounds) from the content bounds; text boxes keep theirs.
  void FitToContent(bool useLineBoxes);
  // Purges, then relists the children chain by chain.
  void GroupChains();
  // Moves every child of source that is not a text run, and every
  // free-standing run, into this domain; source is purged.
  void MoveObjectsFrom(PDFObjectDomain& source);
  // True when every line head (text run without prev, not removed) has its
  // FLOWING_LINE_DESC.
  bool HasAllLineDescs() const;

  // ---- Flowing lines, line fitting and paragraphs (FlowingLines.cpp,
  // LineFitting.cpp, Paragraphs.cpp, TextBoxInfo.cpp) ----

  // Lays out the flowing lines of this domain (when isFlow, or layoutSelf
  // with a box) and of every domain below it. The page calls it with both
  // switches false and its text area (LayoutFlows(textArea)).
  void LayoutFlows(bool isFlow, bool layoutSelf, const IntRect* box);
  // Builds the line records of this domain's lines, fits them into box,
  // separates overlapping lines and fills vertical gaps with empty lines.
  void LayoutFlowingLines(const IntRect& box);
  // With every line record present: deletes the empty filler lines of an
  // earlier layout, purges and fits the domain to its line boxes.
  void RemoveEmptyLines();
  // Paragraphs of every single-column flow at and below this domain; box is
  // the reference box of a flow block, inCell is set for a cell's content.
  // The page calls it as BuildParagraphs(textArea).
  void BuildParagraphs(const IntRect& box, bool inCell);
  // The writer's text-box record of this domain, after fitting it to its
  // line boxes; fields not named by the domain stay 0.
  void GetTextBoxInfo(MSWordTextBox* info);

  // ---- Vertical writing (VerticalText.cpp) ----

  // Gathers the upright characters of vertical writing among the direct
  // children into text boxes with verticalText set: the characters that the
  // reader set in vertical writing, and single East Asian characters of
  // horizontal writing that stand one under another, touching, with nothing
  // beside them on their row (these become vertical writing first). Columns
  // read from the top; the columns of one box, from right to left, are of
  // one size, overlap and lie at most one and a half characters apart. Each
  // column's runs are chained from the top. Purges.
  void BuildVerticalTextBoxes();
  // The columns of a vertical text box from right to left, each from the
  // top, grouped again from the positions of its live text runs; pitch (may
  // be null) receives the distance from column to column (0 without runs).
  std::vector<std::vector<PDFTextRun*>> GetVerticalColumns(int32_t* pitch = nullptr) const;

  // ---- Text boxes and framed boxes (TextBoxes.cpp) ----

  // Marks the domain as a text box with the given frame (colours -1 for
  // none, widths and offsets in twips) and zeroes its inner margins.
  void SetTextBox(bool border, int32_t lineColor, int32_t lineWidth, bool fill, int32_t fillColorValue, bool shadow,
                  int32_t shadowColorValue, int32_t dx, int32_t dy);
  // Inner margins of every text box at and below this domain, from the
  // distance between its text-box rectangle and its line boxes.
  void ComputeTextBoxMargins();
  // Offers the frame of four ruling rectangles that starts at first (an
  // entry of a list collected from this domain's own shapes) as a text box,
  // or as the border of the picture it frames. True when the frame was used:
  // its rectangles are then marked used and their path elements drawn no
  // more. On false the domain holds what it held before.
  bool MakeFramedTextBox(tRuleRect* first, bool picturesOnly);
  // Repeatedly collects this domain's ruling rectangles and offers them to
  // MakeFramedTextBox from the last one backwards; the number of frames used.
  int DetectFramedBoxes(bool picturesOnly);
  // Children (not removed) that are text boxes, tables, and free-standing
  // text runs.
  int CountTextBoxes() const;
  int CountTables() const;
  int CountFreeStandingRuns() const;

  // ---- Accent composition and text repairs (Accents.cpp, TextRepairs.cpp) ----

  // A one-character accent run lying mostly over a one-character letter run
  // turns the letter into the precomposed character and is removed; the
  // first letter in child order wins. This domain only; purges.
  void ComposeAccents();
  // Free-standing chains are cut where the character format changes or a
  // run's trailing gap exceeds half its size, then lose their leading and
  // trailing blank runs. Recursive; purges.
  void SplitFreeStandingChains();
  // In a domain whose lines form a single-column flow, a line of at least
  // five single-underscore runs becomes a stroked rule (appended to root)
  // and its runs are removed. Text boxes are left alone. True when a rule
  // was made here or in a domain below.
  bool ConvertUnderscoreLines();
  // Runs without a Unicode value are decoded once more through their font's
  // code map; a code that still gives nothing keeps its placeholder and
  // flag. Recursive.
  void RedecodeRunText();

  // ---- Tables (PDFTable.cpp, RuledTables.cpp) ----

  // Moves the objects that lie in the table's cell extent (the shapes of
  // rules marked tableBorder excepted) into its cells and analyses them.
  // Accepted: the table is appended to this domain, the objects its cells
  // do not hold come back here, and the rules marked tableOwned stop
  // drawing. Refused: the objects come back and the table is deleted.
  bool AttachTable(std::unique_ptr<PDFTable> table, RuleRectList* rules, bool ruled);
  // Tables drawn with ruling lines; the number accepted.
  int DetectRuledTables();
  // Tables whose grid is drawn as small corner boxes and bars in one
  // drawing order (BoxGridTables.cpp); the number accepted.
  int DetectBoxGridTables();
  // Reads the records of rules from start on as one box grid and hands the
  // table to AttachTable; false when the records are no grid in the
  // expected order or the table is refused (their marks are then cleared).
  bool BuildBoxGridTable(tRuleRect* start, RuleRectList* rules);

  // ---- Occupancy map and column merging (OccupancyMap.cpp,
  // ColumnDetection.cpp) ----

  // The page's text grouped into blocks by an occupancy map; page level only.
  void MarkOccupiedRegions(int32_t width, int32_t height);
  // Merges the child blocks into as few single-column flows as it can.
  void DetectColumns();
  // Joins line pieces that lie on one baseline into one line.
  void JoinLinePieces();
  // The candidate blocks of the column merging (ColumnDetection.h).
  std::vector<tBlockEntry> BuildBlockList() const;
  // The largest size in the last line chain of the domain; 200 when there is
  // none or it is not horizontal.
  int32_t GetLastLineSize() const;
  // Characters in the domain's line chains (free-standing runs left out).
  int32_t CountChainChars() const;

  // ---- Reading order and shape chains (ReadingOrder.cpp, ShapeChains.cpp) ----

  // With the shape-chaining switch set: a shape drawn exactly like the
  // unfilled shape before it (paint, style, state, no fill picture) is
  // linked behind it, in chains of at most 8000 path points, so that they
  // are written as one path. Any other child ends a run of shapes. Recursive.
  void ChainSimilarShapes();
  // Children into the order in which they are written (drawings, then
  // blocks with the flow block first, then lines top to bottom; in
  // continuous order tables first), ties by sequence id; purges and
  // regroups the chains. Recursive.
  void SortReadingOrder();

  // ---- Anchoring to the flow (Anchoring.cpp) ----

  // Pictures, drawings and text boxes of the page join the anchored-object
  // lists of the flow block's lines at whose height they start; then the
  // lists are repaired so that no object ends up above one drawn later.
  void AnchorObjectsToFlow();

  // ---- Flow blocks and block splitting (FlowBlocks.cpp,
  // ColumnSplitting.cpp) ----

  // Every child block that is no single-column flow is split into one block
  // per line chain (each child without prev starts one); purges.
  void SplitMultiColumnDomains();
  // The first run of a line more than three times as large as the rest of
  // its line leaves it for a block of its own, kept out of column merging.
  void SplitDropCaps();
  // Sets flowBlock on the child block holding the main text flow: of the
  // single-column flows with at least 0.8 of the largest one's characters,
  // the leftmost (then topmost). No block gets it when none is a flow.
  void MarkFlowBlock();
  // Merges into the flow block every other flow whose lines continue it
  // without sharing a row; the number of blocks merged.
  int MergeIntoFlowBlock();

  // ---- Overprinted text, hidden objects, page class and page clean-up
  // (HiddenObjects.cpp, PageClass.cpp); each works on the direct children ----

  // Folds runs painted twice into one: identical copies go, an offset copy
  // in another colour becomes the shadow of the run over it, one in the same
  // colour makes it fake bold, an outline over a fill leaves one filled run.
  // Purges.
  void RemoveDuplicateText();
  // Children covered by an opaque picture or by an opaque rectangle whose
  // first two sides are at least 150 twips, painted after them, go. Nothing
  // with the plain-layout switch set. Purges.
  void RemoveHiddenObjects();
  // Removes (without purging) the children painted before sequenceLimit
  // whose corners (a text run's glyph box, 10 twips of slack) lie inside
  // cover; the number removed.
  int RemoveCoveredObjects(const IntQuad& cover, int32_t sequenceLimit);
  // Removes children off the page box, and those of which only a small part
  // (under 20 % of the object and under 0.2 % of the page) lies on it.
  // Purges.
  void ClipToPage(const IntRect& pageBox);
  // Scanned: the page holds one picture and nothing else, covering at least
  // 80 % of the page (markedScanned: its data is greyscale). Empty: the page
  // holds nothing.
  PageClass ClassifyPage();
  // Removes rectangles that paint white or nothing over nothing: in Darken
  // blend mode always, otherwise when no earlier child lies under them.
  // Nothing with the plain-layout switch set.
  void RemoveInvisibleRects();
  // When this domain's rectangles of one colour fill box (to within a few
  // twips), their colour becomes shadingColor and their path elements stop
  // drawing. Nothing when shadingColor is already set.
  void DetectShading(const IntRect& box);
  // Pictures move in front: bounds from their corners, 1000000 added to
  // their sequence id, inFront set. Nothing with the plain-layout switch set.
  void BringImagesToFront();

  // ---- Flow layout, line fitting and paragraphs over the text area ----

  void LayoutFlows(const IntRect& textArea);
  void FitLineWidths(const IntRect& textArea);
  void BuildParagraphs(const IntRect& textArea);

  int32_t shapeId = -1;
  PDFDocument* document = nullptr;  // not owned
  // The children, owned; entries may be null between a detach and Purge.
  std::vector<std::unique_ptr<PDFObject>> objects;
  uint8_t isTextBox = 0;
  uint8_t hasBorder = 0;
  uint8_t hasFill = 0;
  uint8_t hasShadow = 0;
  int32_t borderColor = kNoColorValue;
  int32_t boxFillColor = kNoColorValue;
  int32_t shadowColor = kNoColorValue;
  int32_t borderWidth = 0;  // twips
  int32_t shadowDx = 0;
  int32_t shadowDy = 0;
  IntRect margins{};  // inner margins, twips
  double scale = 1.0;
  uint8_t pageLevel = 0;
  uint8_t chainShapes = 0;
  uint8_t plainLayout = 0;
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  PDFObjectDomain* root = this;  // not owned
  uint8_t flowBlock = 0;
  uint8_t noColumnMerge = 0;
  int32_t shadingColor = kNoColorValue;
  int32_t alignmentOverride = -1;
  // A text box of vertical writing: its text runs top to bottom in columns
  // from right to left.
  uint8_t verticalText = 0;
  std::vector<tLink> links;
  uint8_t continuousOrder = 0;

 protected:
  // For subclasses that are domains of another type (tables).
  explicit PDFObjectDomain(PDFObjectType type);
  // Copies this domain's own fields and children into a new domain of the
  // caller's class (for PDFTable). False when a child cannot be copied.
  bool CloneInto(PDFObjectDomain& copy) const;
  // Copies the domain's own fields (not its children, links or chain and
  // parent links) from source.
  void CopyDomainState(const PDFObjectDomain& source);
};

// The box an object takes for anchoring (its anchorBox): the painted
// paths of a shape and the shapes chained after it, a picture's upright
// box, a free-standing run's chain, a domain fitted to its line boxes;
// empty for anything else.
void GetAnchorBox(PDFObjectDomain* page, PDFObject* object);

// The diagnostic colour the next constructed domain takes (black, blue,
// green, cyan, red, magenta, yellow, silver, repeating).
int32_t NextDomainColor();
