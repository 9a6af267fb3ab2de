// The persisted form of a hyperlink for the pihlShape property of an
// OfficeArt shape: the class id of the standard hyperlink object followed by
// a Hyperlink Object with the target as both target and display name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Longest target (bytes) that gets a hyperlink property.
inline constexpr std::size_t kMaxShapeHyperlinkBytes = 2047;

// A target with a scheme ("http://...", "mailto:...") becomes a URL moniker,
// "bkm://name" a location inside the document, anything else a file moniker.
// Empty when the target is empty or too long. The 8-bit target is
// Windows-1252.
std::optional<std::vector<std::uint8_t>> PersistShapeHyperlink(std::string_view target);
