// Object domains: growth, purge, transform, clone order and chains.
#include "pagemodel/PDFObjectDomain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pagemodel/PDFImage.h"
#include "pagemodel/PDFShape.h"
#include "pagemodel/PDFTextRun.h"

namespace {

// A domain with named text runs, so that clone order can be read back.
class DomainFixture : public ::testing::Test {
 protected:
  PDFTextRun* Add(const char16_t* name) {
    auto run = std::make_unique<PDFTextRun>();
    run->text = name;
    PDFTextRun* raw = run.get();
    EXPECT_TRUE(domain.AddObject(run));
    return raw;
  }
  static void Link(PDFObject* a, PDFObject* b) {
    a->next = b;
    b->prev = a;
  }
  static std::u16string Names(const PDFObjectDomain& d) {
    std::u16string out;
    for (int32_t i = 0; i < d.GetCount(); ++i) {
      const PDFObject* o = d.GetObjectAt(i);
      out += o->GetType() == PDFOBJ_TEXTRUN ? static_cast<const PDFTextRun*>(o)->text : u"?";
    }
    return out;
  }
  // The chain from the object at index, as names.
  static std::u16string Chain(const PDFObjectDomain& d, int32_t index) {
    std::u16string out;
    const PDFObject* prev = nullptr;
    for (const PDFObject* o = d.GetObjectAt(index); o != nullptr; o = o->next) {
      EXPECT_EQ(o->prev, prev);
      EXPECT_EQ(o->parent, &d);
      out += static_cast<const PDFTextRun*>(o)->text;
      prev = o;
    }
    return out;
  }

  PDFObjectDomain domain;
};

TEST_F(DomainFixture, CapacityDoubles) {
  EXPECT_EQ(domain.GetCapacity(), 0);
  Add(u"a");
  EXPECT_EQ(domain.GetCapacity(), 1);
  for (int i = 0; i < 7; ++i) Add(u"b");
  EXPECT_EQ(domain.GetCapacity(), 8);
  Add(u"c");
  EXPECT_EQ(domain.GetCapacity(), 16);
  EXPECT_EQ(domain.GetObjectAt(8)->parent, &domain);
  EXPECT_EQ(domain.GetObjectAt(domain.GetCount()), nullptr);
  EXPECT_EQ(domain.GetObjectAt(-1), nullptr);
}

TEST_F(DomainFixture, PurgeKeepsOrderAndNonEmptyOrSpecialChildren) {
  PDFTextRun* a = Add(u"a");
  PDFTextRun* b = Add(u"b");
  Add(u"c");
  PDFTextRun* d = Add(u"d");
  Link(a, b);
  b->Remove();
  auto empty = std::make_unique<PDFObjectDomain>();
  PDFObjectDomain* emptyRaw = empty.get();
  auto textBox = std::make_unique<PDFObjectDomain>();
  textBox->isTextBox = 1;
  auto full = std::make_unique<PDFObjectDomain>();
  full->AddObject(std::make_unique<PDFImage>());
  domain.AddObject(empty);
  domain.AddObject(textBox);
  domain.AddObject(full);
  Link(d, emptyRaw);
  auto detached = domain.DetachObjectAt(2);  // "c" leaves a null entry
  EXPECT_EQ(detached->parent, nullptr);
  const int32_t capacity = domain.GetCapacity();

  domain.Purge();
  EXPECT_EQ(domain.GetCount(), 4);
  EXPECT_EQ(domain.GetCapacity(), capacity);
  EXPECT_EQ(domain.GetObjectAt(0), a);
  EXPECT_EQ(domain.GetObjectAt(1), d);
  EXPECT_EQ(domain.GetObjectAt(2)->GetType(), PDFOBJ_DOMAIN);
  EXPECT_EQ(static_cast<PDFObjectDomain*>(domain.GetObjectAt(2))->isTextBox, 1);
  EXPECT_EQ(static_cast<PDFObjectDomain*>(domain.GetObjectAt(3))->GetCount(), 1);
  // The empty domain was cut out of its chain before it was deleted.
  EXPECT_EQ(d->next, nullptr);
}

TEST_F(DomainFixture, RemovingDuringAPassThenPurgingKeepsTheRest) {
  for (const char16_t* n : {u"a", u"b", u"c", u"d", u"e", u"f"}) Add(n);
  // A pass that removes every second object while it walks the array.
  for (int32_t i = 0; i < domain.GetCount(); ++i)
    if (i % 2 == 1) domain.GetObjectAt(i)->Remove();
  EXPECT_EQ(domain.GetCount(), 6);
  domain.Purge();
  EXPECT_EQ(Names(domain), u"ace");
}

TEST_F(DomainFixture, GroupChainsRelistsChainByChainAndKeepsWhatNoHeadReaches) {
  // Enough runs that the address index has to grow past its first size.
  std::vector<PDFTextRun*> runs;
  for (int i = 0; i < 40; ++i) runs.push_back(Add(std::u16string(1, static_cast<char16_t>(u'A' + i)).c_str()));
  // A..E listed in order; chains C -> A and E -> B -> D.
  Link(runs[2], runs[0]);
  Link(runs[4], runs[1]);
  Link(runs[1], runs[3]);
  // F's chain leaves the domain: the walk stops at the outside run.
  PDFTextRun outside;
  outside.text = u"!";
  runs[5]->next = &outside;
  // G -> H -> G: a damaged chain that comes back to a run already relisted.
  Link(runs[6], runs[7]);
  runs[7]->next = runs[6];
  domain.GroupChains();
  std::u16string expected = u"CAEBDFGH";
  for (int i = 8; i < 40; ++i) expected += static_cast<char16_t>(u'A' + i);
  EXPECT_EQ(Names(domain), expected);
  EXPECT_EQ(domain.GetCount(), 40);
  runs[5]->next = nullptr;
  runs[7]->next = nullptr;
}

TEST_F(DomainFixture, TransformOnlyMovesTextBoxChildren) {
  PDFTextRun* r = Add(u"a");
  r->originX = 10 * pdfl::kFixedOne;
  const pdfl::ASFixedMatrix identity;
  domain.Transform(&identity, 1.0);
  EXPECT_EQ(r->originX, 10 * pdfl::kFixedOne);
  domain.isTextBox = 1;
  domain.pageWidth = domain.pageHeight = 12240;
  domain.Transform(&identity, 5.0);  // the domain's own scale applies
  EXPECT_EQ(r->originX, 200);
  EXPECT_EQ(r->sequenceId, 0);
}

TEST_F(DomainFixture, CloneKeepsChainsWholeAndInChainOrder) {
  struct Case {
    const char* name;
    std::u16string arrayOrder;  // the source's array
    std::u16string chain;       // chained in this order
    std::u16string removed;     // removed before cloning
    std::u16string wantOrder;
    std::u16string wantChain;  // chain from the clone's first object
  } cases[] = {
      {"chain then loose", u"abcd", u"abc", u"", u"abcd", u"abc"},
      {"loose object inside the array", u"adbc", u"abc", u"", u"abcd", u"abc"},
      {"chain head after its members", u"cbad", u"abc", u"", u"abcd", u"abc"},
      {"removed loose object", u"abcd", u"abc", u"d", u"abc", u"abc"},
      {"no chains", u"dcba", u"", u"", u"dcba", u"d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    domain.Clear();
    std::map<char16_t, PDFTextRun*> byName;
    for (char16_t n : c.arrayOrder) byName[n] = Add(std::u16string(1, n).c_str());
    for (size_t i = 0; i + 1 < c.chain.size(); ++i) Link(byName[c.chain[i]], byName[c.chain[i + 1]]);
    for (char16_t n : c.removed) byName[n]->Remove();
    auto copy = domain.Clone();
    ASSERT_NE(copy, nullptr);
    const auto& d = static_cast<const PDFObjectDomain&>(*copy);
    EXPECT_EQ(Names(d), c.wantOrder);
    EXPECT_EQ(Chain(d, 0), c.wantChain);
  }
}

TEST_F(DomainFixture, CloneOfARemovedChainHeadOmitsTheChain) {
  PDFTextRun* a = Add(u"a");
  PDFTextRun* b = Add(u"b");
  Add(u"c");
  Link(a, b);
  a->removed = 1;  // flagged by hand, links kept
  auto copy = domain.Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Names(static_cast<PDFObjectDomain&>(*copy)), u"c");
}

TEST_F(DomainFixture, CloneFailsWholeWhenAChildCannotBeCopied) {
  Add(u"a");
  // An image without data cannot be cloned; the copy must not come back
  // as an empty domain that could stand in for the page.
  domain.AddObject(std::make_unique<PDFImage>());
  EXPECT_EQ(domain.Clone(), nullptr);
  auto inner = std::make_unique<PDFObjectDomain>();
  inner->AddObject(std::make_unique<PDFImage>());
  PDFObjectDomain outer;
  outer.AddObject(inner);
  EXPECT_EQ(outer.Clone(), nullptr);
}

TEST_F(DomainFixture, CloneCopiesSettingsButNotLinksOrShapeId) {
  domain.shapeId = 7;
  domain.scale = 2.5;
  domain.pageWidth = 100;
  domain.pageLevel = 1;
  domain.isTextBox = 1;
  domain.margins = {1, 2, 3, 4};
  domain.continuousOrder = 1;
  domain.AddLink(0, 0, 10, 10, "http://example.com/");
  auto child = std::make_unique<PDFObjectDomain>();
  child->AddObject(std::make_unique<PDFShape>());
  domain.AddObject(child);
  auto copy = domain.Clone();
  ASSERT_NE(copy, nullptr);
  auto& d = static_cast<PDFObjectDomain&>(*copy);
  EXPECT_EQ(d.shapeId, -1);
  EXPECT_TRUE(d.links.empty());
  EXPECT_EQ(d.continuousOrder, 0);
  EXPECT_EQ(d.scale, 2.5);
  EXPECT_EQ(d.pageWidth, 100);
  EXPECT_EQ(d.isTextBox, 1);
  EXPECT_EQ(d.margins, (IntRect{1, 2, 3, 4}));
  EXPECT_EQ(d.root, &d);
  EXPECT_EQ(static_cast<PDFObjectDomain*>(d.GetObjectAt(0))->root, &d);
  EXPECT_EQ(d.GetObjectAt(0)->parent, &d);
}

TEST(DomainLinks, TargetsStayPutWhileTheListGrows) {
  PDFObjectDomain d;
  d.AddLink(0, 0, 1, 1, "bkm://bkmpage0");
  const char* first = d.links[0].Target();
  for (int i = 0; i < 100; ++i) d.AddLink(0, 0, 1, 1, "x");
  EXPECT_EQ(d.links[0].Target(), first);
  EXPECT_STREQ(first, "bkm://bkmpage0");
  d.Clear();
  EXPECT_TRUE(d.links.empty());
  EXPECT_EQ(d.GetCapacity(), 0);
}

TEST(DomainColour, CyclesThroughEightColours) {
  std::vector<int32_t> colours;
  for (int i = 0; i < 16; ++i) colours.push_back(PDFObjectDomain().fillColor);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(colours[i], colours[i + 8]);
  std::sort(colours.begin(), colours.begin() + 8);
  EXPECT_EQ(std::unique(colours.begin(), colours.begin() + 8), colours.begin() + 8);
}

}  // namespace
