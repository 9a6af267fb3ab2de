// The property-set streams the binary Office writers (DocWriter,
// ExcelWriter) store beside their main stream: the document properties set
// through MSWordWriter in "\005SummaryInformation", and the
// "\005DocumentSummaryInformation" stream.
#pragma once

#include <optional>
#include <string>

#include "platform/storage/PropertySet.h"

namespace storage {
class Storage;
}

// The document properties a writer keeps; an unset one is stored empty.
struct OfficeDocumentProperties {
  const std::optional<std::string>& title;
  const std::optional<std::string>& subject;
  const std::optional<std::string>& author;
  const std::optional<std::string>& keywords;
  const std::optional<std::string>& creator;  // the creating application
  storage::FileTime created = 0;              // also the last-saved time
};

// A SummaryInformation set with the properties both writers store: title,
// subject, author, keywords, the application name, no editing time, the
// creation and last-saved times, and no security flags. The caller adds the
// properties of its own format.
storage::PropertySet SummaryInformation(const OfficeDocumentProperties& properties);

// Writes the two sets as the root streams "\005SummaryInformation" and
// "\005DocumentSummaryInformation" of root. A stream that cannot be created
// is left out.
void WritePropertySetStreams(storage::Storage& root, const storage::PropertySet& summary,
                             const storage::PropertySet& docSummary);
