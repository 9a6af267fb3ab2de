/*
 * Builds the summary property set from a writer's document properties and stores two finished sets
 * as streams of a compound file. The caller fills in its own properties between the two calls.
 */
#include "writers/OfficePropertySets.h"

#include <string_view>
#include <utility>

#include "platform/storage/CompoundFile.h"

namespace {

// The view points into the optional's own string, which must outlive it; an unset value gives an
// empty view.
std::string_view OrEmpty(const std::optional<std::string>& s) {
  return s ? std::string_view(*s) : std::string_view();
}

}  // namespace

storage::PropertySet SummaryInformation(const OfficeDocumentProperties& properties) {
  storage::PropertySet summary(storage::kFmtidSummaryInformation);
  summary.SetString(2, OrEmpty(properties.title));
  summary.SetString(3, OrEmpty(properties.subject));
  summary.SetString(4, OrEmpty(properties.author));
  summary.SetString(5, OrEmpty(properties.keywords));
  summary.SetString(8, "");  // last saved by
  summary.SetString(18, OrEmpty(properties.creator));
  summary.SetFileTime(10, 0);  // editing time
  summary.SetFileTime(12, properties.created);
  summary.SetFileTime(13, properties.created);
  summary.SetInt32(19, 0);  // security
  return summary;
}

void WritePropertySetStreams(storage::Storage& root, const storage::PropertySet& summary,
                             const storage::PropertySet& docSummary) {
  for (auto [name, set] : {std::pair{storage::kSummaryInformationName, &summary},
                           std::pair{storage::kDocSummaryInformationName, &docSummary}}) {
    // Serialized before the stream is created, so the stream gets its complete bytes in one write.
    const std::vector<std::uint8_t> bytes = set->Serialize();
    if (storage::Stream* s = root.CreateStream(name)) s->Write(bytes.data(), bytes.size());
  }
}
