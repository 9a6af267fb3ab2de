// The content interpreter: runs the operators of one content stream and
// builds its element tree (text, paths, images, forms, marked content,
// shadings) with the graphic state, text state and clip of every element.
#include "platform/pdfl/ContentInternal.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/pdfl/Error.h"
#include "platform/pdfl/PopplerInternal.h"

namespace pdfl::internal {

namespace {

// Colour spaces refer to base spaces (Indexed, Pattern, Separation,
// DeviceN, ICC alternates); a hostile file can make that chain circular.
constexpr int kMaxColorSpaceNesting = 8;

// An operand that selects one of a few values (cap, join, render mode),
// truncated and held to lo..hi: a number beyond int's range selects an end.
int32_t ClampedChoice(double v, int32_t lo, int32_t hi) {
  // Both ends are tested before the cast, since converting a double outside int32_t's range is
  // undefined. In between the cast cuts the fraction, so 1.9 gives 1. NaN would pass both tests,
  // which is why the callers hand in only values that Numbers() has found finite.
  if (v <= lo) return lo;
  if (v >= hi) return hi;
  return static_cast<int32_t>(v);
}

// Bits of GraphicState::setFlags.
enum : uint32_t {
  // A bit records that a parameter was set explicitly, even to the value it already had. The bits
  // are part of GraphicState, so q and Q save and restore them and a form inherits them. kSetFill
  // and kSetStroke cover the colour space and the colour together.
  kSetFill = 1u << 0,
  kSetStroke = 1u << 1,
  kSetLineWidth = 1u << 2,
  kSetMiter = 1u << 3,
  kSetFlatness = 1u << 4,
  kSetCap = 1u << 5,
  kSetJoin = 1u << 6,
  kSetDash = 1u << 7,
  kSetIntent = 1u << 8,
  kSetExtGState = 1u << 9,
};

// The letters after k are the operator as the stream spells it, with Star for '*' and words for
// the two quote operators. Case matters: kG and kg are different operators (stroke and fill).
enum class Op {
  kUnknown,
  // general graphic state
  kq, kQ, kcm, kw, kJ, kj, kM, kd, kri, ki, kgs,
  // colour
  kCS, kcs, kSC, kSCN, ksc, kscn, kG, kg, kRG, krg, kK, kk,
  // path construction and painting
  km, kl, kc, kv, ky, kh, kre, kS, ks, kf, kF, kfStar, kB, kBStar, kb, kbStar, kn, kW, kWStar,
  // text
  kBT, kET, kTc, kTw, kTz, kTL, kTf, kTr, kTs, kTd, kTD, kTm, kTStar, kTj, kTJ, kQuote, kDoubleQuote,
  // Type3
  kd0, kd1,
  // XObjects, shadings, inline images
  kDo, ksh, kBI, kID, kEI,
  // marked content and compatibility
  kBMC, kBDC, kEMC, kMP, kDP, kBX, kEX,
};

// Two characters as one number, for switching on two-letter operators.
constexpr uint32_t Pair(char a, char b) {
  // Going through unsigned char keeps a byte above 0x7F from being sign-extended over the other
  // character. Pair('c', 'm') is 0x636D. Being constexpr it can be a case label, and the compiler
  // then rejects an operator that is listed twice.
  return (static_cast<uint32_t>(static_cast<unsigned char>(a)) << 8) | static_cast<unsigned char>(b);
}

// Chooses by length first and by characters second, so no hashing or allocation is needed for each
// operator. The match is case-sensitive; an empty name or one longer than three characters ends as
// kUnknown.
Op LookupOp(std::string_view name) {
  switch (name.size()) {
    case 1:
      switch (name[0]) {
        case 'q': return Op::kq;
        case 'Q': return Op::kQ;
        case 'w': return Op::kw;
        case 'J': return Op::kJ;
        case 'j': return Op::kj;
        case 'M': return Op::kM;
        case 'd': return Op::kd;
        case 'i': return Op::ki;
        case 'G': return Op::kG;
        case 'g': return Op::kg;
        case 'K': return Op::kK;
        case 'k': return Op::kk;
        case 'm': return Op::km;
        case 'l': return Op::kl;
        case 'c': return Op::kc;
        case 'v': return Op::kv;
        case 'y': return Op::ky;
        case 'h': return Op::kh;
        case 'S': return Op::kS;
        case 's': return Op::ks;
        case 'f': return Op::kf;
        case 'F': return Op::kF;
        case 'B': return Op::kB;
        case 'b': return Op::kb;
        case 'n': return Op::kn;
        case 'W': return Op::kW;
        case '\'': return Op::kQuote;
        case '"': return Op::kDoubleQuote;
        default: return Op::kUnknown;
      }
    case 2:
      switch (Pair(name[0], name[1])) {
        case Pair('c', 'm'): return Op::kcm;
        case Pair('r', 'i'): return Op::kri;
        case Pair('g', 's'): return Op::kgs;
        case Pair('C', 'S'): return Op::kCS;
        case Pair('c', 's'): return Op::kcs;
        case Pair('S', 'C'): return Op::kSC;
        case Pair('s', 'c'): return Op::ksc;
        case Pair('R', 'G'): return Op::kRG;
        case Pair('r', 'g'): return Op::krg;
        case Pair('r', 'e'): return Op::kre;
        case Pair('f', '*'): return Op::kfStar;
        case Pair('B', '*'): return Op::kBStar;
        case Pair('b', '*'): return Op::kbStar;
        case Pair('W', '*'): return Op::kWStar;
        case Pair('B', 'T'): return Op::kBT;
        case Pair('E', 'T'): return Op::kET;
        case Pair('T', 'c'): return Op::kTc;
        case Pair('T', 'w'): return Op::kTw;
        case Pair('T', 'z'): return Op::kTz;
        case Pair('T', 'L'): return Op::kTL;
        case Pair('T', 'f'): return Op::kTf;
        case Pair('T', 'r'): return Op::kTr;
        case Pair('T', 's'): return Op::kTs;
        case Pair('T', 'd'): return Op::kTd;
        case Pair('T', 'D'): return Op::kTD;
        case Pair('T', 'm'): return Op::kTm;
        case Pair('T', '*'): return Op::kTStar;
        case Pair('T', 'j'): return Op::kTj;
        case Pair('T', 'J'): return Op::kTJ;
        case Pair('d', '0'): return Op::kd0;
        case Pair('d', '1'): return Op::kd1;
        case Pair('D', 'o'): return Op::kDo;
        case Pair('s', 'h'): return Op::ksh;
        case Pair('B', 'I'): return Op::kBI;
        case Pair('I', 'D'): return Op::kID;
        case Pair('E', 'I'): return Op::kEI;
        case Pair('M', 'P'): return Op::kMP;
        case Pair('D', 'P'): return Op::kDP;
        case Pair('B', 'X'): return Op::kBX;
        case Pair('E', 'X'): return Op::kEX;
        default: return Op::kUnknown;
      }
    case 3:
      if (name == "SCN") return Op::kSCN;
      if (name == "scn") return Op::kscn;
      if (name == "BMC") return Op::kBMC;
      if (name == "BDC") return Op::kBDC;
      if (name == "EMC") return Op::kEMC;
      return Op::kUnknown;
    default: return Op::kUnknown;
  }
}

// Passed as the first argument of Concat, the shift is applied before the other matrix, so x and y
// are measured in that matrix's own space and not on the page.
FloatMatrix Translate(double x, double y) { return FloatMatrix{1, 0, 0, 1, x, y}; }

// Finite operands can still overflow to infinity or NaN when matrices are multiplied, so products
// and directly set matrices are tested before or after they are stored.
bool IsFinite(const FloatMatrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.h) && std::isfinite(m.v);
}

ASFixedPoint ToFixedPoint(double x, double y) { return ASFixedPoint{FloatToFixed(x), FloatToFixed(y)}; }

// Inline-image abbreviations (keys, and the names of colour spaces and filters).
std::string ExpandInlineKey(const std::string& key) {
  // Built on the first call and shared by later ones. A key that is not listed comes back
  // unchanged, so keys already written in full pass through.
  static const std::unordered_map<std::string, std::string> keys = {
      {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"}, {"DP", "DecodeParms"},
      {"F", "Filter"},             {"H", "Height"},      {"W", "Width"},  {"IM", "ImageMask"},
      {"I", "Interpolate"},        {"L", "Length"},
  };
  auto it = keys.find(key);
  return it == keys.end() ? key : it->second;
}

std::string ExpandInlineName(const std::string& name) {
  // Separate from the key table because one abbreviation can mean two things: "I" is Interpolate
  // as a key but Indexed as a value.
  static const std::unordered_map<std::string, std::string> names = {
      {"G", "DeviceGray"},       {"RGB", "DeviceRGB"},      {"CMYK", "DeviceCMYK"}, {"I", "Indexed"},
      {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},  {"LZW", "LZWDecode"},   {"Fl", "FlateDecode"},
      {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"},
  };
  auto it = names.find(name);
  return it == names.end() ? name : it->second;
}

void ExpandInlineValue(Operand& v) {
  // Reaches the value itself and the direct items of an array, so [/I /RGB 1 <...>] becomes
  // [/Indexed /DeviceRGB 1 <...>]. Names in deeper arrays and in dictionaries stay as written.
  if (v.IsName()) v.text = ExpandInlineName(v.text);
  if (v.type == Operand::Type::kArray)
    for (auto& item : v.items)
      if (item.IsName()) item.text = ExpandInlineName(item.text);
}

// Everything that q saves and Q restores, copied by value. The path under construction, the
// pending clip and the text matrices are kept outside it, so q and Q leave those alone. Clip and
// snapshot are shared and const, so copying them costs only a pointer.
struct State {
  FloatMatrix ctm;
  GraphicState gs;
  std::shared_ptr<const GraphicState> snapshot;  // null once gs changed
  std::shared_ptr<const Clip> clip;
  TextStateRec text;
};

class Interpreter {
 public:
  // The root Content is borrowed and must outlive the interpreter. From the parent come only the
  // graphic state and the text state; the matrix and the clip start at their defaults in either
  // case. Without a parent, both fill and stroke begin in DeviceGray.
  Interpreter(const std::shared_ptr<InterpreterContext>& context, const CosObj& resources, const CosObj& fallback,
              const InheritedState* inherited, std::vector<CosObj> formChain, Content* root)
      : context_(context), resources_(resources), fallback_(fallback), formChain_(std::move(formChain)) {
    levels_.push_back(Level{root, nullptr, {}, {}});
    if (inherited) {
      state_.gs = inherited->gstate;
      state_.text = inherited->text;
    } else {
      state_.gs.fill.space = ColorSpace::DeviceGray();
      state_.gs.stroke.space = ColorSpace::DeviceGray();
    }
  }

  void Run(std::span<const uint8_t> data);

 private:
  // One open marked-content container. New elements go to content, while owned keeps that same
  // object alive until EndMarked hands it to a ContainerElement. Moving a Level does not move the
  // Content itself, so the raw pointer stays valid.
  struct Level {
    Content* content;
    std::unique_ptr<Content> owned;  // null for the root
    std::string tag;
    CosObj properties;
  };

  // levels_ is never empty: the constructor pushes the root and EndMarked refuses to pop it, so
  // back() needs no test.
  Content* current() { return levels_.back().content; }
  // The problem is charged to the innermost open container. EndMarked adds a container's count to
  // its parent, so each one reaches the root in the end.
  void Problem() { current()->AddProblem(); }
  void Diag(std::string_view what) {
    Problem();
    Diagnose(DiagnosticLevel::kWarning, std::string("content: ") + std::string(what));
  }

  // Operand access: the last n operands, checked.
  bool Need(size_t n) {
    // Surplus operands are no error here; Arg counts from the end, so the extra ones in front are
    // simply not looked at.
    if (operandCount_ >= n) return true;
    Diag("too few operands");
    return false;
  }
  // Requires that Need(n) has succeeded, as the unsigned subtraction would otherwise wrap. With
  // four operands read and n = 3, Arg(3, 0) is operands_[1].
  const Operand& Arg(size_t n, size_t i) const { return operands_[operandCount_ - n + i]; }
  // On failure out may be partly filled, so callers use it only after a true result. Reporting
  // stops at the first bad operand, which gives one diagnostic for the operator at most.
  bool Numbers(size_t n, double* out) {
    if (!Need(n)) return false;
    for (size_t i = 0; i < n; ++i) {
      const Operand& a = Arg(n, i);
      if (!a.IsNumber() || !std::isfinite(a.number)) {
        Diag("operand is not a number");
        return false;
      }
      out[i] = a.number;
    }
    return true;
  }

  // Every write to the graphic state starts here, or happens right after a call of this in the
  // same step. Dropping the snapshot makes the next element take a fresh copy; a write made after
  // a later Snapshot() call would not be seen by new elements.
  GraphicState& MutableGS() {
    state_.snapshot.reset();
    return state_.gs;
  }
  // Copies the state only when an element needs it. Elements made between two changes share one
  // record, and those made earlier keep the record they were given.
  const std::shared_ptr<const GraphicState>& Snapshot() {
    if (!state_.snapshot) state_.snapshot = std::make_shared<const GraphicState>(state_.gs);
    return state_.snapshot;
  }

  void AddElement(std::shared_ptr<Element> element) {
    Content* c = current();
    // The limit holds for each Content, so every container has its own count, while the report is
    // made once per interpreter. A dropped element can still be alive elsewhere: a clip path stays
    // in the clip and a text element stays in text_.
    if (c->mutableElements().size() >= kMaxElementsPerContent) {
      if (!elementLimitReported_) Diag("too many elements; the rest is dropped");
      elementLimitReported_ = true;
      return;
    }
    c->mutableElements().push_back(std::move(element));
  }

  // A resource by category and name. Indirect ones are kept: every lookup
  // would otherwise parse the category dictionary and the object again. A
  // direct one is looked up each time, as its handle's identity is that of
  // the dictionary it was read from.
  CosObj LookupResource(std::string_view category, const std::string& name) {
    // The cache key joins category and name, as in "Font/F1", so that a font and an image of the
    // same name do not collide.
    std::string key;
    key.reserve(category.size() + 1 + name.size());
    key.append(category).push_back('/');
    key.append(name);
    if (auto it = resourceCache_.find(key); it != resourceCache_.end()) return it->second;
    // The category dictionary is kept too (an indirect one would be parsed
    // again for every name). A direct value found in it is looked up again
    // the old way, so that its handle is the same as without the kept
    // dictionary.
    CosObj v = Category(category).Get(name);
    if (!v.IsIndirect()) {
      v = resources_.Get(category).Get(name);
      // The fallback resources are asked only when the content's own resources have nothing under
      // this name.
      if (v.IsNull()) v = fallback_.Get(category).Get(name);
    }
    if (v.IsIndirect()) resourceCache_.emplace(std::move(key), v);
    return v;
  }

  // The resources' dictionary of a category, fetched once per content.
  const CosObj& Category(std::string_view category) {
    // A linear search is enough for the handful of categories. The returned reference points into
    // a vector, and the next call for a new category may move it, so it has to be used at once and
    // not kept.
    for (const auto& [name, dict] : categories_)
      if (name == category) return dict;
    categories_.emplace_back(std::string(category), resources_.Get(category));
    return categories_.back().second;
  }

  void Execute(Op op, const std::string& name, ContentLexer& lexer);
  void DoColorSpace(bool stroke);
  void DoColor(bool stroke, bool withPattern);
  void SetDeviceColor(bool stroke, const std::shared_ptr<const ColorSpace>& space, size_t n);
  void DoExtGState();
  void DoDash(const Operand& array, const Operand& phase, GraphicState& gs);
  std::shared_ptr<const ColorSpace> ResolveColorSpace(const CosObj& obj, int depth);
  std::shared_ptr<const ColorSpace> ColorSpaceByName(const std::string& name);
  void InitialColor(ColorSpec& spec);
  void Paint(int32_t paintOp, bool close);
  void AddSegment(PathOp op, std::initializer_list<double> coords);
  void SetFont(const CosObj& fontDict, const std::string& name, double size);
  void Show(TextShowOp op, const Operand& strings);
  void EndText();
  void DoXObject();
  void DoShading();
  void DoInlineImage(ContentLexer& lexer);
  ImageElement::Attributes ReadImageAttributes(const CosObj& dict, bool isInline);
  void BeginMarked(bool withProperties);
  void EndMarked();
  void CloseLevels();

  // Shared with the forms this content draws, as DoXObject hands it on. It carries the operator
  // count and the caches of colour spaces and direct fonts.
  std::shared_ptr<InterpreterContext> context_;
  CosObj resources_;
  CosObj fallback_;
  // Only passed on to nested forms through InheritedState; this interpreter does not add to it.
  std::vector<CosObj> formChain_;
  std::unordered_map<std::string, CosObj> resourceCache_;  // see LookupResource
  std::vector<std::pair<std::string, CosObj>> categories_;  // see Category
  std::vector<Level> levels_;
  // The operands of the operator being read: the first operandCount_
  // entries. The entries stay when an operator is done, so that the next
  // operands are read into their buffers instead of new ones.
  std::vector<Operand> operands_;
  size_t operandCount_ = 0;
  Operand extraOperand_;  // read into beyond kMaxOperands, then dropped

  State state_;
  std::vector<State> stack_;
  int ignoredSaves_ = 0;    // q beyond kMaxGraphicStateDepth
  int ignoredMarked_ = 0;   // BMC/BDC beyond kMaxMarkedContentDepth
  int compatibility_ = 0;   // BX depth
  bool elementLimitReported_ = false;

  // Path under construction.
  std::vector<PathSegment> path_;
  double curX_ = 0, curY_ = 0, startX_ = 0, startY_ = 0;
  // Set by W or W* and used up by the next painting operator, since the clip may change only after
  // that path is painted.
  ClipOp pendingClip_ = ClipOp::kNone;

  // Text object.
  bool inText_ = false;
  // The text matrix moves on with each glyph, while the line matrix changes only with BT and the
  // positioning operators. New lines are therefore measured from the start of the previous one and
  // not from where its text ended.
  FloatMatrix tm_, tlm_;
  // Also held by the element tree. Null means that the next Show must begin a new element, which
  // is how ET and the edges of marked content break the text.
  std::shared_ptr<TextElement> text_;            // element the next run joins
  std::vector<std::shared_ptr<TextElement>> clipTexts_;  // this BT's elements with clipping runs
  // Scratch space for Show, kept between calls so that its buffer is reused.
  std::vector<InterpreterFont::Glyph> glyphs_;
};

void Interpreter::Run(std::span<const uint8_t> data) {
  ContentLexer lexer(data);
  std::string name;
  for (;;) {
    Operand* slot = &extraOperand_;
    // operandCount_ never exceeds the vector's size, so adding one entry is enough. The pointer is
    // taken after emplace_back because growing the vector may move its entries. Past the limit
    // operands are still read, to keep the lexer in step, but land in extraOperand_.
    if (operandCount_ < static_cast<size_t>(kMaxOperands)) {
      if (operandCount_ == operands_.size()) operands_.emplace_back();
      slot = &operands_[operandCount_];
    }
    ContentLexer::Token t = lexer.Next(slot, &name);
    if (t == ContentLexer::Token::kEnd) break;
    if (t == ContentLexer::Token::kObject) {
      if (slot != &extraOperand_) {
        ++operandCount_;
      } else {
        Diag("too many operands");
      }
      continue;
    }
    // The count lives in the shared context, so all content run with the same context draws on one
    // budget. Leaving the loop, and not the method, lets the steps below still close the text
    // object and the open containers.
    if (++context_->operators > kMaxOperatorsPerPage) {
      Diag("operator budget of the page used up");
      current()->SetTruncated();
      break;
    }
    Op op = LookupOp(name);
    if (op == Op::kUnknown) {
      // Unknown operators are ignored; outside BX/EX that is a problem.
      if (compatibility_ == 0) Diag("unknown operator " + name.substr(0, 32));
    } else {
      Execute(op, name, lexer);
    }
    // Done after each operator, also an unknown or failed one, so that its operands cannot be
    // taken for those of the next.
    operandCount_ = 0;
  }
  // Lexer errors are charged before CloseLevels runs. They go to the innermost open container, and
  // closing the levels is what carries them up to the root. For the same reason CloseLevels comes
  // last, after the other diagnostics.
  for (int i = 0; i < lexer.errors(); ++i) Problem();
  if (inText_) EndText();
  if (!stack_.empty()) Diag("q without Q");
  CloseLevels();
}

void Interpreter::Execute(Op op, const std::string& name, ContentLexer& lexer) {
  // Six is the most numbers an operator here takes (cm, Tm, c). The array is read only after
  // Numbers() has returned true. When an operator's operands fail the check, the state mostly
  // stays as it was and the stream goes on.
  double n[6];
  switch (op) {
    case Op::kq:
      // Beyond the limit a q is only counted. The count keeps later Qs paired: after two ignored
      // saves, the next two Qs just count down and the third one restores a state. Changes made
      // within the ignored levels last until then.
      if (stack_.size() >= static_cast<size_t>(kMaxGraphicStateDepth)) {
        if (ignoredSaves_ == 0) Diag("q nested too deep");
        ++ignoredSaves_;
      } else {
        stack_.push_back(state_);
      }
      break;
    case Op::kQ:
      if (ignoredSaves_ > 0) {
        --ignoredSaves_;
      } else if (!stack_.empty()) {
        // The saved snapshot pointer comes back with the state, so elements before q and after Q
        // can share one record. text_ is not touched here; Show notices by itself when the matrix
        // or the clip differs.
        state_ = std::move(stack_.back());
        stack_.pop_back();
      } else {
        Diag("Q without q");
      }
      break;
    case Op::kcm:
      if (Numbers(6, n)) {
        // The new matrix is applied before the current one. With a ctm that moves by (10, 0), "2 0
        // 0 2 0 0 cm" takes the point (1, 1) to (2, 2) and then to (12, 2). A product that
        // overflows is dropped and the old matrix stays.
        FloatMatrix m = Concat(FloatMatrix{n[0], n[1], n[2], n[3], n[4], n[5]}, state_.ctm);
        if (IsFinite(m)) state_.ctm = m;
      }
      break;
    case Op::kw:
      if (Numbers(1, n)) {
        MutableGS().lineWidth = FloatToFixed(n[0]);
        state_.gs.setFlags |= kSetLineWidth;
      }
      break;
    case Op::kJ:
      if (Numbers(1, n)) {
        MutableGS().lineCap = ClampedChoice(n[0], 0, 2);
        state_.gs.setFlags |= kSetCap;
      }
      break;
    case Op::kj:
      if (Numbers(1, n)) {
        MutableGS().lineJoin = ClampedChoice(n[0], 0, 2);
        state_.gs.setFlags |= kSetJoin;
      }
      break;
    case Op::kM:
      if (Numbers(1, n)) {
        MutableGS().miterLimit = FloatToFixed(n[0]);
        state_.gs.setFlags |= kSetMiter;
      }
      break;
    case Op::kd:
      if (Need(2)) DoDash(Arg(2, 0), Arg(2, 1), MutableGS());
      break;
    case Op::kri:
      if (Need(1) && Arg(1, 0).IsName()) {
        MutableGS().renderingIntent = Arg(1, 0).text;
        state_.gs.setFlags |= kSetIntent;
      }
      break;
    case Op::ki:
      if (Numbers(1, n)) {
        MutableGS().flatness = FloatToFixed(n[0]);
        state_.gs.setFlags |= kSetFlatness;
      }
      break;
    case Op::kgs: DoExtGState(); break;
    case Op::kCS: DoColorSpace(true); break;
    case Op::kcs: DoColorSpace(false); break;
    case Op::kSC: DoColor(true, false); break;
    case Op::kSCN: DoColor(true, true); break;
    case Op::ksc: DoColor(false, false); break;
    case Op::kscn: DoColor(false, true); break;
    case Op::kG: SetDeviceColor(true, ColorSpace::DeviceGray(), 1); break;
    case Op::kg: SetDeviceColor(false, ColorSpace::DeviceGray(), 1); break;
    case Op::kRG: SetDeviceColor(true, ColorSpace::DeviceRGB(), 3); break;
    case Op::krg: SetDeviceColor(false, ColorSpace::DeviceRGB(), 3); break;
    case Op::kK: SetDeviceColor(true, ColorSpace::DeviceCMYK(), 4); break;
    case Op::kk: SetDeviceColor(false, ColorSpace::DeviceCMYK(), 4); break;
    case Op::km:
      if (Numbers(2, n)) AddSegment(PathOp::kMoveTo, {n[0], n[1]});
      break;
    case Op::kl:
      if (Numbers(2, n)) AddSegment(PathOp::kLineTo, {n[0], n[1]});
      break;
    case Op::kc:
      if (Numbers(6, n)) AddSegment(PathOp::kCurveTo, {n[0], n[1], n[2], n[3], n[4], n[5]});
      break;
    case Op::kv:
      if (Numbers(4, n)) AddSegment(PathOp::kCurveToV, {n[0], n[1], n[2], n[3]});
      break;
    case Op::ky:
      if (Numbers(4, n)) AddSegment(PathOp::kCurveToY, {n[0], n[1], n[2], n[3]});
      break;
    case Op::kh: AddSegment(PathOp::kClosePath, {}); break;
    case Op::kre:
      if (Numbers(4, n)) AddSegment(PathOp::kRect, {n[0], n[1], n[2], n[3]});
      break;
    case Op::kS: Paint(kPaintStroke, false); break;
    case Op::ks: Paint(kPaintStroke, true); break;
    case Op::kf:
    case Op::kF: Paint(kPaintFill, false); break;
    case Op::kfStar: Paint(kPaintEoFill, false); break;
    case Op::kB: Paint(kPaintFill | kPaintStroke, false); break;
    case Op::kBStar: Paint(kPaintEoFill | kPaintStroke, false); break;
    case Op::kb: Paint(kPaintFill | kPaintStroke, true); break;
    case Op::kbStar: Paint(kPaintEoFill | kPaintStroke, true); break;
    // n paints nothing but still goes through Paint, because it ends the path and puts a preceding
    // W into effect.
    case Op::kn: Paint(kPaintInvisible, false); break;
    // Only noted here; Paint applies it. A second W or W* before the painting operator replaces
    // the first.
    case Op::kW: pendingClip_ = ClipOp::kNonZero; break;
    case Op::kWStar: pendingClip_ = ClipOp::kEvenOdd; break;
    case Op::kBT:
      // The open object is ended properly and not just overwritten, so that its clipping text
      // still reaches the clip.
      if (inText_) {
        Diag("BT inside a text object");
        EndText();
      }
      inText_ = true;
      // Only the two matrices are reset. Font, size, spacing and the other parameters belong to
      // the text state and carry over from one text object to the next.
      tm_ = tlm_ = FloatMatrix{};
      break;
    case Op::kET:
      if (!inText_) Diag("ET outside a text object");
      EndText();
      break;
    case Op::kTc:
      if (Numbers(1, n)) state_.text.state.charSpacing = n[0];
      break;
    case Op::kTw:
      if (Numbers(1, n)) state_.text.state.wordSpacing = n[0];
      break;
    case Op::kTz:
      // The operand is a percentage and the state keeps a factor: "80 Tz" stores 0.8.
      if (Numbers(1, n)) state_.text.state.horizontalScale = n[0] / 100.0;
      break;
    case Op::kTL:
      if (Numbers(1, n)) state_.text.state.leading = n[0];
      break;
    case Op::kTr:
      if (Numbers(1, n)) state_.text.state.renderMode = ClampedChoice(n[0], 0, 7);
      break;
    case Op::kTs:
      if (Numbers(1, n)) state_.text.state.rise = n[0];
      break;
    case Op::kTf:
      // A missing font is reported, but SetFont still runs so that the following text has a font
      // and size of its own and not those of the font before. The else branch repeats the count
      // test because Need has already reported too few operands.
      if (Need(2) && Arg(2, 0).IsName() && Arg(2, 1).IsNumber()) {
        const std::string& fname = Arg(2, 0).text;
        CosObj dict = LookupResource("Font", fname);
        if (!dict.IsDictionary()) Diag("missing font " + fname.substr(0, 32));
        SetFont(dict, fname, Arg(2, 1).number);
      } else if (operandCount_ >= 2) {
        Diag("bad Tf operands");
      }
      break;
    case Op::kTd:
      // Based on the line matrix, not the text matrix: after a line of text, "0 -14 Td" goes back
      // to where that line began and 14 units down.
      if (Numbers(2, n)) tm_ = tlm_ = Concat(Translate(n[0], n[1]), tlm_);
      break;
    case Op::kTD:
      if (Numbers(2, n)) {
        // The leading is the negated vertical move, so after "0 -14 TD" it is 14 and each T* moves
        // down by the same 14 again.
        state_.text.state.leading = -n[1];
        tm_ = tlm_ = Concat(Translate(n[0], n[1]), tlm_);
      }
      break;
    case Op::kTm:
      if (Numbers(6, n)) {
        FloatMatrix m{n[0], n[1], n[2], n[3], n[4], n[5]};
        if (IsFinite(m)) tm_ = tlm_ = m;
      }
      break;
    case Op::kTStar: tm_ = tlm_ = Concat(Translate(0, -state_.text.state.leading), tlm_); break;
    case Op::kTj:
      if (Need(1)) Show(TextShowOp::kTj, Arg(1, 0));
      break;
    case Op::kTJ:
      if (Need(1)) Show(TextShowOp::kTJ, Arg(1, 0));
      break;
    case Op::kQuote:
      if (Need(1)) {
        // The move to the next line comes before the text, as if T* had been run first.
        tm_ = tlm_ = Concat(Translate(0, -state_.text.state.leading), tlm_);
        Show(TextShowOp::kQuote, Arg(1, 0));
      }
      break;
    case Op::kDoubleQuote:
      if (Need(3) && Arg(3, 0).IsNumber() && Arg(3, 1).IsNumber()) {
        // Word spacing comes first and character spacing second. Both are written to the text
        // state, so they stay in force for the text that follows.
        state_.text.state.wordSpacing = Arg(3, 0).number;
        state_.text.state.charSpacing = Arg(3, 1).number;
        tm_ = tlm_ = Concat(Translate(0, -state_.text.state.leading), tlm_);
        Show(TextShowOp::kDoubleQuote, Arg(3, 2));
      }
      break;
    case Op::kd0:
    case Op::kd1:
      // Glyph metrics of Type3 procedures; this interpreter does not run
      // those, so the operators mean nothing here.
      break;
    case Op::kDo: DoXObject(); break;
    case Op::ksh: DoShading(); break;
    case Op::kBI: DoInlineImage(lexer); break;
    case Op::kID:
    case Op::kEI: Diag(name + " without BI"); break;
    case Op::kBMC: BeginMarked(false); break;
    case Op::kBDC: BeginMarked(true); break;
    case Op::kEMC: EndMarked(); break;
    case Op::kMP:
    case Op::kDP:
      // Only the place is recorded, as an element without content. DP's properties are either a
      // name to look up in the resources or a dictionary written in the stream; a tag that is not
      // a name becomes an empty one.
      if (Need(op == Op::kDP ? 2 : 1)) {
        size_t count = op == Op::kDP ? 2 : 1;
        const Operand& tag = Arg(count, 0);
        CosObj props;
        if (op == Op::kDP) {
          const Operand& p = Arg(2, 1);
          if (p.IsName()) props = LookupResource("Properties", p.text);
          else if (p.type == Operand::Type::kDict)
            props = MakeCosObj(context_->core, ToPopplerObject(p, context_->core ? context_->core->xref() : nullptr));
        }
        AddElement(std::make_shared<PlaceElement>(tag.IsName() ? tag.text : std::string(), props));
      }
      break;
    case Op::kBX: ++compatibility_; break;
    case Op::kEX:
      // A surplus EX must not take the count below zero, or the next BX would bring it to zero
      // only and unknown operators inside it would be reported.
      if (compatibility_ > 0) --compatibility_;
      break;
    case Op::kUnknown: break;
  }
}

// ---- graphic state ----

void Interpreter::DoDash(const Operand& array, const Operand& phase, GraphicState& gs) {
  if (array.type != Operand::Type::kArray || !phase.IsNumber()) {
    Diag("bad dash");
    return;
  }
  // Collected in a local record and assigned as a whole, so a dash that is refused above leaves
  // the old one in place. Items that are not numbers are skipped and do not count as zero lengths.
  DashPattern dash;
  dash.phase = FloatToFixed(phase.number);
  for (const auto& item : array.items) {
    if (!item.IsNumber()) continue;
    if (dash.count >= kMaxDashes) break;  // the record holds kMaxDashes lengths
    dash.lengths[dash.count++] = FloatToFixed(item.number);
  }
  gs.dash = dash;
  gs.setFlags |= kSetDash;
}

void Interpreter::DoExtGState() {
  if (!Need(1) || !Arg(1, 0).IsName()) return;
  CosObj dict = LookupResource("ExtGState", Arg(1, 0).text);
  if (!dict.IsDictionary()) {
    Diag("missing ExtGState " + Arg(1, 0).text.substr(0, 32));
    return;
  }
  // Only the entries present in the dictionary change the state; the rest keeps its value. The
  // comma expressions below put the value and its flag under the same if, so one is not set
  // without the other.
  GraphicState& gs = MutableGS();
  if (auto v = dict.Get("LW").AsReal()) gs.lineWidth = FloatToFixed(*v), gs.setFlags |= kSetLineWidth;
  if (auto v = dict.Get("LC").AsInteger()) gs.lineCap = std::clamp(*v, 0, 2), gs.setFlags |= kSetCap;
  if (auto v = dict.Get("LJ").AsInteger()) gs.lineJoin = std::clamp(*v, 0, 2), gs.setFlags |= kSetJoin;
  if (auto v = dict.Get("ML").AsReal()) gs.miterLimit = FloatToFixed(*v), gs.setFlags |= kSetMiter;
  if (auto v = dict.Get("FL").AsReal()) gs.flatness = FloatToFixed(*v), gs.setFlags |= kSetFlatness;
  if (auto v = dict.Get("RI").AsName()) gs.renderingIntent = *v, gs.setFlags |= kSetIntent;
  CosObj d = dict.Get("D");
  if (d.IsArray() && d.Size() == 2 && d.At(0).IsArray()) {
    // The array is turned into operands so that DoDash treats this entry and the d operator alike,
    // including the limit on the number of lengths.
    Operand arr, ph;
    arr.type = Operand::Type::kArray;
    for (int32_t i = 0; i < d.At(0).Size() && i < kMaxDashes; ++i) {
      Operand item;
      if (auto r = d.At(0).At(i).AsReal()) item.type = Operand::Type::kReal, item.number = *r;
      arr.items.push_back(item);
    }
    if (auto r = d.At(1).AsReal()) ph.type = Operand::Type::kReal, ph.number = *r;
    DoDash(arr, ph, gs);
  }
  CosObj font = dict.Get("Font");
  // The entry holds the font itself and a size, so there is no resource name to pass on. SetFont
  // writes to the text state and not to gs, so the reference stays good.
  if (font.IsArray() && font.Size() == 2 && font.At(0).IsDictionary())
    SetFont(font.At(0), std::string(), font.At(1).GetReal(0));

  // Starts from the values in force, so a dictionary that sets only ca leaves the stroke opacity,
  // blend mode and the others as an earlier gs left them.
  ExtGraphicState ext = gs.extGState.value_or(ExtGraphicState{});
  if (auto v = dict.Get("ca").AsFixed()) ext.opacityFill = *v;
  if (auto v = dict.Get("CA").AsFixed()) ext.opacityStroke = *v;
  std::optional<bool> opStroke = dict.Get("OP").AsBoolean();
  // OP alone governs both painting kinds, and op overrides it for fills. With OP true and no op,
  // fills overprint too; with OP true and op false, only strokes do.
  if (opStroke) ext.overprintStroke = *opStroke;
  if (auto v = dict.Get("op").AsBoolean()) ext.overprintFill = *v;
  else if (opStroke) ext.overprintFill = *opStroke;
  CosObj bm = dict.Get("BM");
  // Where an array of blend modes is given, its first name is taken.
  if (bm.IsName()) ext.blendMode = bm.GetName();
  else if (bm.IsArray() && bm.At(0).IsName()) ext.blendMode = bm.At(0).GetName();
  CosObj smask = dict.Get("SMask");
  // Only the presence of a mask is recorded. The name None switches it off, and a missing entry
  // leaves the earlier setting.
  if (!smask.IsNull()) ext.hasSoftMask = !smask.IsName("None");
  gs.extGState = ext;
  gs.setFlags |= kSetExtGState;
}

// ---- colour ----

std::shared_ptr<const ColorSpace> Interpreter::ResolveColorSpace(const CosObj& obj, int depth) {
  // Null means that the space could not be resolved. Callers begin at depth 0 and each step to a
  // resource or base space adds one, so a circular chain ends here with a null base instead of
  // running on.
  if (depth > kMaxColorSpaceNesting) return nullptr;
  if (obj.IsName()) {
    std::string name = obj.GetName();
    if (name == "DeviceGray" || name == "G" || name == "CalGray") return std::make_shared<ColorSpace>(name == "G" ? "DeviceGray" : name, 1, obj);
    if (name == "DeviceRGB" || name == "RGB") return std::make_shared<ColorSpace>("DeviceRGB", 3, obj);
    if (name == "DeviceCMYK" || name == "CMYK") return std::make_shared<ColorSpace>("DeviceCMYK", 4, obj);
    if (name == "Pattern") return std::make_shared<ColorSpace>("Pattern", 0, obj);
    CosObj res = LookupResource("ColorSpace", name);
    // A resource that maps a name to itself can lead nowhere, so it is refused at once. Longer
    // circles are left to the depth limit.
    if (res.IsNull() || res.IsName(name)) return nullptr;
    return ResolveColorSpace(res, depth + 1);
  }
  if (!obj.IsArray() || obj.Size() < 1 || !obj.At(0).IsName()) return nullptr;
  // Arrays are cached in the shared context by their object, so a space used by several contents
  // is built once. Names do not come this far, because the same name can mean something else under
  // other resources.
  auto cached = context_->colorSpaces.find(obj);
  if (cached != context_->colorSpaces.end()) return cached->second;
  std::string family = ExpandInlineName(obj.At(0).GetName());
  std::shared_ptr<const ColorSpace> base;
  int comps = 0;
  if (family == "DeviceGray" || family == "CalGray") {
    comps = 1;
  } else if (family == "DeviceRGB" || family == "CalRGB" || family == "Lab") {
    comps = 3;
  } else if (family == "DeviceCMYK") {
    comps = 4;
  } else if (family == "ICCBased") {
    CosObj s = obj.At(1);
    // N comes from the file, so it is held to the room there is in a colour value. Without an
    // entry, three components are assumed.
    comps = std::clamp(s.GetInteger("N", 3), 1, kMaxColorComponents);
    if (!s.Get("Alternate").IsNull()) base = ResolveColorSpace(s.Get("Alternate"), depth + 1);
  } else if (family == "Indexed") {
    comps = 1;
    base = ResolveColorSpace(obj.At(1), depth + 1);
  } else if (family == "Pattern") {
    if (obj.Size() > 1) base = ResolveColorSpace(obj.At(1), depth + 1);
    // A pattern space with a base is for patterns that take their colour from the operands:
    // [/Pattern /DeviceRGB] has three components. Without a base there are none.
    comps = base ? base->components() : 0;
  } else if (family == "Separation") {
    comps = 1;
    base = ResolveColorSpace(obj.At(2), depth + 1);
  } else if (family == "DeviceN") {
    // The second item is the list of colorant names, so its length is the number of components,
    // held to the range a colour value can store.
    comps = std::clamp(obj.At(1).Size(), 1, kMaxColorComponents);
    base = ResolveColorSpace(obj.At(2), depth + 1);
  } else {
    return nullptr;
  }
  auto space = std::make_shared<const ColorSpace>(family, comps, obj, base);
  context_->colorSpaces.emplace(obj, space);
  return space;
}

std::shared_ptr<const ColorSpace> Interpreter::ColorSpaceByName(const std::string& name) {
  // The plain device names use the shared instances. Other names are wrapped in a name object, so
  // that ResolveColorSpace can handle Pattern and the resources' own spaces.
  if (name == "DeviceGray") return ColorSpace::DeviceGray();
  if (name == "DeviceRGB") return ColorSpace::DeviceRGB();
  if (name == "DeviceCMYK") return ColorSpace::DeviceCMYK();
  Object nameObj(objName, name.c_str());
  return ResolveColorSpace(MakeCosObj(context_->core, std::move(nameObj)), 0);
}

void Interpreter::InitialColor(ColorSpec& spec) {
  // A new space starts with its own initial colour and no pattern, whatever was set before.
  // DeviceCMYK begins as 0 0 0 1, which is black, and Separation and DeviceN begin at full tint in
  // every component. A null space keeps the plain default value.
  spec.value = ColorValue{};
  spec.pattern = CosObj();
  if (!spec.space) return;
  const std::string& f = spec.space->family();
  if (f == "DeviceCMYK") spec.value.components[3] = kFixedOne;
  if (f == "Separation" || f == "DeviceN")
    for (int i = 0; i < spec.space->components() && i < kMaxColorComponents; ++i) spec.value.components[i] = kFixedOne;
}

void Interpreter::DoColorSpace(bool stroke) {
  if (!Need(1) || !Arg(1, 0).IsName()) return;
  auto space = ColorSpaceByName(Arg(1, 0).text);
  if (!space) Diag("unknown colour space " + Arg(1, 0).text.substr(0, 32));
  GraphicState& gs = MutableGS();
  ColorSpec& spec = stroke ? gs.stroke : gs.fill;
  // An unknown space is stored as null all the same and the colour is reset, so later elements do
  // not go on with the space that was replaced.
  spec.space = space;
  InitialColor(spec);
  gs.setFlags |= stroke ? kSetStroke : kSetFill;
}

void Interpreter::DoColor(bool stroke, bool withPattern) {
  GraphicState& gs = MutableGS();
  ColorSpec& spec = stroke ? gs.stroke : gs.fill;
  // The number of components is not fixed, so all operands are used from the first one on, instead
  // of the last n through Arg.
  size_t count = operandCount_;
  size_t numbers = count;
  if (withPattern && count > 0 && operands_[count - 1].IsName()) {
    const std::string& pname = operands_[count - 1].text;
    CosObj pattern = LookupResource("Pattern", pname);
    if (pattern.IsNull()) Diag("missing pattern " + pname.substr(0, 32));
    spec.pattern = pattern;
    // Zero stands for no pattern, so the lowest bit is set to keep a real pattern's value from
    // being zero: a hash of 6 gives 7.
    spec.value.colorObject = pattern.IsNull() ? 0 : static_cast<uint64_t>(pattern.Hash()) | 1;
    numbers = count - 1;
  }
  // Worked on as a copy, so a component that is not a number leaves the old components untouched.
  ColorValue v = spec.value;
  int k = 0;
  for (size_t i = 0; i < numbers && k < kMaxColorComponents; ++i) {
    if (!operands_[i].IsNumber()) {
      Diag("colour component is not a number");
      return;
    }
    v.components[k++] = FloatToFixed(operands_[i].number);
  }
  // Clears what a longer colour left behind: after "0.1 0.2 0.3 sc", "0.5 sc" gives 0.5 followed
  // by zeros.
  for (; k < kMaxColorComponents; ++k) v.components[k] = 0;
  spec.value = v;
  gs.setFlags |= stroke ? kSetStroke : kSetFill;
}

void Interpreter::SetDeviceColor(bool stroke, const std::shared_ptr<const ColorSpace>& space, size_t n) {
  // Room for CMYK, the largest device space, so n must not exceed 4. The operands are checked
  // before MutableGS, so a bad operator changes nothing and the snapshot stays in use.
  double c[4];
  if (!Numbers(n, c)) return;
  GraphicState& gs = MutableGS();
  ColorSpec& spec = stroke ? gs.stroke : gs.fill;
  spec.space = space;
  spec.pattern = CosObj();
  spec.value = ColorValue{};
  for (size_t i = 0; i < n; ++i) spec.value.components[i] = FloatToFixed(c[i]);
  gs.setFlags |= stroke ? kSetStroke : kSetFill;
}

// ---- paths ----

void Interpreter::AddSegment(PathOp op, std::initializer_list<double> coords) {
  // Points are stored as written, in user space; Paint gives the element the matrix that goes with
  // them. The callers pass exactly as many coordinates as the operator has, since the list's
  // length is not checked here.
  PathSegment seg;
  seg.op = op;
  const double* c = coords.begin();
  switch (op) {
    case PathOp::kMoveTo:
      seg.points[0] = ToFixedPoint(c[0], c[1]);
      curX_ = startX_ = c[0];
      curY_ = startY_ = c[1];
      break;
    case PathOp::kLineTo:
      seg.points[0] = ToFixedPoint(c[0], c[1]);
      curX_ = c[0], curY_ = c[1];
      break;
    case PathOp::kCurveTo:
      for (int i = 0; i < 3; ++i) seg.points[i] = ToFixedPoint(c[2 * i], c[2 * i + 1]);
      curX_ = c[4], curY_ = c[5];
      break;
    case PathOp::kCurveToV:
    case PathOp::kCurveToY:
      // v and y write only two of a curve's three points. The operator kept in the segment tells
      // which control point is left out: for v the first equals the current point, for y the
      // second equals the end point. Either way the curve ends at the last pair.
      seg.points[0] = ToFixedPoint(c[0], c[1]);
      seg.points[1] = ToFixedPoint(c[2], c[3]);
      curX_ = c[2], curY_ = c[3];
      break;
    case PathOp::kRect:
      seg.points[0] = ToFixedPoint(c[0], c[1]);
      // The second point holds width and height, not the opposite corner: "10 20 30 40 re" stores
      // (10, 20) and (30, 40).
      seg.points[1] = ToFixedPoint(c[2], c[3]);
      curX_ = startX_ = c[0];
      curY_ = startY_ = c[1];
      break;
    case PathOp::kClosePath:
      // Closing needs something to close, so a path never starts with this segment.
      if (path_.empty()) return;
      curX_ = startX_, curY_ = startY_;
      break;
  }
  path_.push_back(seg);
}

void Interpreter::Paint(int32_t paintOp, bool close) {
  if (close) AddSegment(PathOp::kClosePath, {});
  // Taken and cleared at once, so a W counts for one painting operator only.
  ClipOp clipOp = pendingClip_;
  pendingClip_ = ClipOp::kNone;
  // The element gets a copy of just the right size; path_ keeps its
  // capacity for the paths that follow.
  auto element = std::make_shared<PathElement>(state_.ctm, Snapshot(), state_.clip,
                                               std::vector<PathSegment>(path_.begin(), path_.end()), paintOp, clipOp);
  // Cleared only now, after the element has copied the segments. clear() leaves the capacity as it
  // was.
  path_.clear();
  if (clipOp != ClipOp::kNone) {
    // The clip takes effect after the painting, for the elements that follow.
    std::vector<std::shared_ptr<const Element>> entries;
    if (state_.clip) entries = state_.clip->entries();
    // The element was built with the old clip and so is not clipped by itself. The existing Clip
    // is shared with earlier elements, so a new one is made from its entries plus this path
    // instead of changing it.
    entries.push_back(element);
    state_.clip = std::make_shared<const Clip>(std::move(entries));
  }
  AddElement(std::move(element));
}

// ---- text ----

void Interpreter::SetFont(const CosObj& fontDict, const std::string& name, double size) {
  TextStateRec& t = state_.text;
  t.state.font = fontDict;
  t.state.fontName = name;
  // A size that is not finite would spread through every text matrix, so it becomes 0.
  t.state.fontSize = std::isfinite(size) ? size : 0;
  if (!fontDict.IsDictionary()) {
    t.font = InterpreterFont::Make(CosObj(), name);
  } else if (const CosRef ref = fontDict.ref(); ref.num != 0 && context_->core && CoreOf(fontDict) == context_->core) {
    // An indirect font is the same font on every page: made once for the
    // document.
    DocumentCore& core = *context_->core;
    // Object number in the upper half, generation in the lower. The cast to uint32_t keeps a
    // negative generation from spreading its sign bits into the upper half.
    const int64_t key = (static_cast<int64_t>(ref.num) << 32) | static_cast<uint32_t>(ref.gen);
    std::unique_lock<std::mutex> lock(core.interpreterFontsMutex);
    auto it = core.interpreterFonts.find(key);
    if (it == core.interpreterFonts.end()) {
      // The font is made without the lock, so other threads are not held up meanwhile. Two threads
      // may then build the same font; emplace keeps the first one stored, and both go on with that
      // through it->second.
      lock.unlock();
      std::shared_ptr<InterpreterFont> made = InterpreterFont::Make(fontDict, name.empty() ? "F" : name);
      lock.lock();
      it = core.interpreterFonts.emplace(key, std::move(made)).first;
    }
    t.font = it->second;
  } else {
    // Direct dictionaries have no object number, and a reference into another document would mean
    // something else here. Both are kept in the context instead, by their dictionary.
    auto it = context_->fonts.find(fontDict);
    if (it == context_->fonts.end())
      it = context_->fonts.emplace(fontDict, InterpreterFont::Make(fontDict, name.empty() ? "F" : name)).first;
    t.font = it->second;
  }
  t.state.writingMode = t.font ? t.font->writingMode() : 0;
}

void Interpreter::Show(TextShowOp op, const Operand& strings) {
  if (!(op == TextShowOp::kTJ ? strings.type == Operand::Type::kArray : strings.IsString())) {
    Diag("bad text operand");
    return;
  }
  if (!inText_) {
    // Showing text outside BT/ET: run it as if a text object were open.
    Diag("text shown outside a text object");
    inText_ = true;
  }
  // An element has one matrix and one clip, so a change of either starts a new one. A new colour
  // or font does not, because each run carries its own graphic and text state.
  if (!text_ || !(text_->floatMatrix() == state_.ctm) || text_->clip() != state_.clip) {
    text_ = std::make_shared<TextElement>(state_.ctm, Snapshot(), state_.clip);
    AddElement(text_);
  }
  const TextState& ts = state_.text.state;
  const InterpreterFont* font = state_.text.font.get();
  TextRun run;
  run.op = op;
  run.state = ts;
  run.gstate = Snapshot();
  run.textMatrix = tm_;
  const bool vertical = ts.writingMode == 1;
  const double size = ts.fontSize, th = ts.horizontalScale;
  const double ascent = font ? font->ascent() : 0.75, descent = font ? font->descent() : -0.25;

  auto showString = [&](const std::string& s, double adjustment, bool first) {
    if (!first || op == TextShowOp::kTJ) {
      // A TJ number moves the text position against the writing direction.
      if (adjustment != 0) {
        // The number is in thousandths of the font size, and a positive one moves back. At size
        // 12, 250 gives a shift of -3, scaled by the horizontal scale in horizontal writing.
        double shift = -adjustment * 0.001 * size;
        tm_ = Concat(vertical ? Translate(0, shift) : Translate(shift * th, 0), tm_);
      }
    }
    run.codes += s;
    if (font) {
      font->Decode(s, &glyphs_);
    } else {
      glyphs_.clear();
      // Without a font each byte counts as one glyph, so the codes are still recorded.
      for (unsigned char ch : s) glyphs_.push_back({ch, ch, 1, 0, 0});
    }
    bool firstGlyph = true;
    for (const auto& g : glyphs_) {
      TextChar tc;
      tc.code = g.code;
      tc.cid = g.cid;
      // Held to 255 so that the count fits its one-byte field instead of wrapping.
      tc.byteCount = static_cast<uint8_t>(std::min(g.byteCount, 255));
      tc.textMatrix = tm_;
      // Word spacing applies to the one-byte code 32 only; a longer code with the value 32 gets
      // none.
      bool space = g.byteCount == 1 && g.code == 32;
      double x0, x1, y0, y1;
      if (vertical) {
        tc.width = g.dy;
        tc.advance = g.dy * size + ts.charSpacing + (space ? ts.wordSpacing : 0);
        x0 = -0.5, x1 = 0.5;
        y0 = std::min(0.0, g.dy), y1 = std::max(0.0, g.dy);
      } else {
        tc.width = g.dx;
        // With a width of 0.5, size 12 and character spacing 1 the advance is 7. A space with word
        // spacing 2 gets 9, and a horizontal scale of 0.5 halves either. Vertical writing leaves
        // the scale out, as it acts on x only.
        tc.advance = (g.dx * size + ts.charSpacing + (space ? ts.wordSpacing : 0)) * th;
        x0 = 0, x1 = g.dx;
        y0 = descent, y1 = ascent;
      }
      // Takes glyph units to user space: first size, horizontal scale and rise, then the text
      // matrix. The ctm is left out because the element keeps it, so the quads are in the
      // element's own space.
      FloatMatrix trm = Concat(FloatMatrix{size * th, 0, 0, size, 0, ts.rise}, tm_);
      const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
      for (int i = 0; i < 4; ++i) {
        double x, y;
        Transform(trm, corners[i][0], corners[i][1], &x, &y);
        tc.quad[i] = ToFixedPoint(x, y);
      }
      // For TJ, adjustments runs parallel to chars, one entry for each glyph. The number before a
      // string goes to its first glyph and the others get 0.
      if (op == TextShowOp::kTJ) run.adjustments.push_back(firstGlyph ? adjustment : 0);
      firstGlyph = false;
      run.chars.push_back(tc);
      // Moved on only after the glyph is stored, so tc.textMatrix is the position where this glyph
      // starts.
      tm_ = Concat(vertical ? Translate(0, tc.advance) : Translate(tc.advance, 0), tm_);
    }
  };

  // A glyph takes one byte at least: room for all of them at once.
  size_t bytes = strings.text.size();
  if (op == TextShowOp::kTJ) {
    bytes = 0;
    for (const auto& item : strings.items)
      if (item.IsString()) bytes += item.text.size();
  }
  run.chars.reserve(bytes);
  if (op == TextShowOp::kTJ) run.adjustments.reserve(bytes);
  if (op == TextShowOp::kTJ) {
    double pending = 0;
    for (const auto& item : strings.items) {
      if (item.IsNumber()) {
        // Numbers in a row add up until the next string: in [(A) 100 20 (B)], B is moved by 120.
        if (std::isfinite(item.number)) pending += item.number;
      } else if (item.IsString()) {
        showString(item.text, pending, true);
        pending = 0;
      }
    }
    // Numbers after the last string have no glyph to belong to, but they still move the position
    // where the next text starts. The empty string applies just that shift.
    if (pending != 0) showString(std::string(), pending, true);
  } else {
    showString(strings.text, 0, true);
  }
  // Huge operands can overflow the matrix while glyphs are added up. Going back to the line's
  // start keeps that from reaching the text that follows.
  if (!IsFinite(tm_)) tm_ = tlm_;
  // Modes 4 to 7 add the text to the clip. Each element is noted once however many such runs it
  // has, and the clip itself changes only in EndText.
  if (ts.renderMode >= 4 &&
      std::find(clipTexts_.begin(), clipTexts_.end(), text_) == clipTexts_.end())
    clipTexts_.push_back(text_);
  text_->mutableRuns().push_back(std::move(run));
}

void Interpreter::EndText() {
  inText_ = false;
  // The next text object starts an element of its own. The tree and clipTexts_ hold their own
  // references, so this does not free an element that is still needed.
  text_.reset();
  if (!clipTexts_.empty()) {
    // Text with a clipping render mode adds itself to the clip at ET.
    std::vector<std::shared_ptr<const Element>> entries;
    if (state_.clip) entries = state_.clip->entries();
    for (auto& t : clipTexts_) entries.push_back(t);
    state_.clip = std::make_shared<const Clip>(std::move(entries));
    clipTexts_.clear();
  }
}

// ---- XObjects, shadings, images ----

ImageElement::Attributes Interpreter::ReadImageAttributes(const CosObj& dict, bool isInline) {
  ImageElement::Attributes a;
  a.isInline = isInline;
  a.width = dict.GetInteger("Width", 0);
  a.height = dict.GetInteger("Height", 0);
  a.imageMask = dict.GetBoolean("ImageMask", false);
  a.interpolate = dict.GetBoolean("Interpolate", false);
  // A stencil mask has one bit per pixel by definition, whatever its dictionary says. It has no
  // colour space either, so that entry is not read below.
  a.bitsPerComponent = a.imageMask ? 1 : dict.GetInteger("BitsPerComponent", 0);
  a.filter = dict.Get("Filter");
  a.mask = dict.Get("Mask");
  a.softMask = dict.Get("SMask");
  CosObj decode = dict.Get("Decode");
  // Bounded by two numbers for each possible component plus two, so an overlong array cannot fill
  // memory.
  for (int32_t i = 0; i < decode.Size() && i < 2 * kMaxColorComponents + 2; ++i) a.decode.push_back(decode.At(i).GetReal(0));
  if (!a.imageMask) {
    a.colorSpaceObj = dict.Get("ColorSpace");
    if (a.colorSpaceObj.IsName()) {
      CosObj res = LookupResource("ColorSpace", a.colorSpaceObj.GetName());
      // A name the resources do not define, such as DeviceRGB, stays as it is and is resolved as a
      // name below.
      if (!res.IsNull()) a.colorSpaceObj = res;
    }
    if (!a.colorSpaceObj.IsNull()) a.colorSpace = ResolveColorSpace(a.colorSpaceObj, 0);
  }
  return a;
}

void Interpreter::DoXObject() {
  if (!Need(1) || !Arg(1, 0).IsName()) return;
  const std::string name = Arg(1, 0).text;
  CosObj xobj = LookupResource("XObject", name);
  if (!xobj.IsStream()) {
    Diag("missing XObject " + name.substr(0, 32));
    return;
  }
  std::string subtype = xobj.GetNameOf("Subtype");
  if (subtype == "Image") {
    AddElement(std::make_shared<ImageElement>(state_.ctm, Snapshot(), state_.clip, ReadImageAttributes(xobj, false),
                                              xobj, name));
  } else if (subtype == "Form") {
    // The form's stream is not run here. The element gets a copy of the state at this Do, so later
    // operators do not affect it, along with the shared context and the chain of forms. The
    // resources handed on are this content's own, or the fallback if it has none.
    auto inherited = std::make_shared<InheritedState>();
    inherited->gstate = state_.gs;
    inherited->text = state_.text;
    inherited->resources = resources_.IsDictionary() ? resources_ : fallback_;
    inherited->formChain = formChain_;
    AddElement(std::make_shared<FormElement>(state_.ctm, Snapshot(), state_.clip, xobj, name, context_,
                                             std::move(inherited)));
  }
  // PostScript XObjects draw nothing.
}

void Interpreter::DoShading() {
  if (!Need(1) || !Arg(1, 0).IsName()) return;
  CosObj shading = LookupResource("Shading", Arg(1, 0).text);
  // Both are valid: mesh shadings carry their data in a stream, the other types are plain
  // dictionaries.
  if (!shading.IsDictionary() && !shading.IsStream()) {
    Diag("missing shading " + Arg(1, 0).text.substr(0, 32));
    return;
  }
  AddElement(std::make_shared<ShadingElement>(state_.ctm, Snapshot(), state_.clip, shading));
}

void Interpreter::DoInlineImage(ContentLexer& lexer) {
  // BI has no operands; the dictionary follows up to ID.
  Operand dict;
  dict.type = Operand::Type::kDict;
  Operand obj;
  std::string word;
  // Empty while a key is expected, set while its value is. A stray operator is skipped without
  // touching it, so the pairs stay in step.
  std::optional<std::string> key;
  bool sawID = false;
  for (;;) {
    ContentLexer::Token t = lexer.Next(&obj, &word);
    if (t == ContentLexer::Token::kEnd) break;
    if (t == ContentLexer::Token::kOperator) {
      if (word == "ID") {
        sawID = true;
        break;
      }
      Diag("operator inside an inline image dictionary");
      continue;
    }
    if (!key) {
      if (obj.IsName()) key = ExpandInlineKey(obj.text);
      else Diag("bad inline image key");
    } else {
      ExpandInlineValue(obj);
      // Pairs beyond the limit are dropped but still read, as the loop has to reach ID to find the
      // data.
      if (dict.entries.size() < static_cast<size_t>(kMaxOperands)) dict.entries.emplace_back(std::move(*key), std::move(obj));
      key.reset();
    }
  }
  if (!sawID) {
    Diag("inline image without ID");
    return;
  }
  XRef* xref = context_->core ? context_->core->xref() : nullptr;
  // Keys and names were expanded while reading, so ReadImageAttributes can treat this dictionary
  // like that of an image XObject.
  CosObj cosDict = MakeCosObj(context_->core, ToPopplerObject(dict, xref));
  ImageElement::Attributes attrs = ReadImageAttributes(cosDict, true);
  std::optional<size_t> expected;
  // Unfiltered data has a length that follows from the dictionary, and it may contain the bytes
  // "EI" itself. With a filter the length is unknown, and expected stays empty.
  if (attrs.filter.IsNull() && attrs.width > 0 && attrs.height > 0) {
    int comps = attrs.imageMask ? 1 : (attrs.colorSpace ? attrs.colorSpace->components() : 0);
    int bpc = attrs.bitsPerComponent;
    if (comps > 0 && bpc > 0 && bpc <= 16) {
      // Rows are padded to whole bytes: 10 pixels of one bit take 2 bytes, 10 RGB pixels of 8 bits
      // take 30. Widening before the multiplication keeps a large width from overflowing int.
      uint64_t row = (static_cast<uint64_t>(attrs.width) * comps * bpc + 7) / 8;
      uint64_t total = row * static_cast<uint64_t>(attrs.height);
      if (total <= kMaxContentBytes) expected = static_cast<size_t>(total);
    }
  }
  std::vector<uint8_t> data;
  // Reads on from right behind ID, so no token may be taken from the lexer in between. If EI is
  // missing, the image is still added with the data that was read.
  if (!lexer.ReadInlineImageData(expected, &data)) Diag("inline image without EI");
  AddElement(std::make_shared<ImageElement>(state_.ctm, Snapshot(), state_.clip, std::move(attrs), cosDict,
                                            std::move(data)));
}

// ---- marked content ----

void Interpreter::BeginMarked(bool withProperties) {
  size_t count = withProperties ? 2 : 1;
  if (!Need(count)) return;
  // The root is one of the levels, so the limit counts only containers. Ignored ones are counted
  // so that their EMCs do not close an outer container; what they enclose goes to the level that
  // is open.
  if (levels_.size() > static_cast<size_t>(kMaxMarkedContentDepth)) {
    if (ignoredMarked_ == 0) Diag("marked content nested too deep");
    ++ignoredMarked_;
    return;
  }
  const Operand& tag = Arg(count, 0);
  CosObj props;
  if (withProperties) {
    const Operand& p = Arg(2, 1);
    if (p.IsName()) {
      props = LookupResource("Properties", p.text);
    } else if (p.type == Operand::Type::kDict) {
      props = MakeCosObj(context_->core, ToPopplerObject(p, context_->core ? context_->core->xref() : nullptr));
    }
  }
  // What is shown inside belongs to the container, also when the text
  // object began before it.
  text_.reset();
  auto content = std::make_unique<Content>();
  // Taken before content is moved into the Level, where the local pointer would already be null.
  Content* raw = content.get();
  levels_.push_back(Level{raw, std::move(content), tag.IsName() ? tag.text : std::string(), props});
}

void Interpreter::EndMarked() {
  if (ignoredMarked_ > 0) {
    --ignoredMarked_;
    return;
  }
  if (levels_.size() <= 1) {
    Diag("EMC without BMC");
    return;
  }
  // A text element does not continue across the container's edge.
  text_.reset();
  // Popped before anything is added, so that current() below is the parent. The container enters
  // the parent's list only now, when its content is complete.
  Level level = std::move(levels_.back());
  levels_.pop_back();
  int problems = level.owned->problems();
  for (int i = 0; i < problems; ++i) current()->AddProblem();
  AddElement(std::make_shared<ContainerElement>(std::move(level.tag), std::move(level.properties),
                                                std::move(level.owned)));
}

void Interpreter::CloseLevels() {
  if (levels_.size() > 1) Diag("BMC without EMC");
  while (levels_.size() > 1) {
    // Otherwise EndMarked would only count down ignored containers and close no level.
    ignoredMarked_ = 0;
    EndMarked();
  }
}

}  // namespace

// Builds a Poppler object that owns copies of the operand's data. Arrays and dictionaries at the
// nesting limit come out empty instead of failing, which also bounds the recursion.
Object ToPopplerObject(const Operand& op, XRef* xref, int depth) {
  switch (op.type) {
    case Operand::Type::kNull: return Object(objNull);
    case Operand::Type::kBool: return Object(op.number != 0);
    case Operand::Type::kInteger: return Object(static_cast<int>(op.number));
    case Operand::Type::kReal: return Object(op.number);
    case Operand::Type::kName: return Object(objName, op.text.c_str());
    // Built with an explicit length, as a string may contain zero bytes. Names go as C strings and
    // end at the first one.
    case Operand::Type::kString: return Object(new GooString(op.text.data(), op.text.size()));
    case Operand::Type::kArray: {
      auto* array = new Array(xref);
      if (depth < kMaxOperandNesting)
        for (const auto& item : op.items) array->add(ToPopplerObject(item, xref, depth + 1));
      return Object(array);
    }
    case Operand::Type::kDict: {
      auto* dict = new Dict(xref);
      if (depth < kMaxOperandNesting)
        for (const auto& [k, v] : op.entries) dict->add(k.c_str(), ToPopplerObject(v, xref, depth + 1));
      return Object(dict);
    }
  }
  return Object(objNull);
}

std::unique_ptr<Content> Interpret(std::span<const uint8_t> data, bool truncated,
                                   const std::shared_ptr<InterpreterContext>& context, const CosObj& resources,
                                   const CosObj& fallbackResources, const InheritedState* inherited,
                                   std::vector<CosObj> formChain) {
  auto content = std::make_unique<Content>();
  // The caller's data was already cut short, so this is recorded before running and counted as a
  // problem of the root. What is there is still interpreted.
  if (truncated) {
    content->SetTruncated();
    content->AddProblem();
  }
  Interpreter interpreter(context, resources, fallbackResources, inherited, std::move(formChain), content.get());
  interpreter.Run(data);
  return content;
}

}  // namespace pdfl::internal
