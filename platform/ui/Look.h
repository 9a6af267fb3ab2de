// The visual styles of the window model, the stand-in for the framework's
// Office 2007 visual manager and its four colour schemes: a style sheet for
// the ribbon and the status bar of every window, and the toolkit's dark
// variant for the black scheme.
#pragma once

namespace ui {

enum class VisualStyle { kBlue, kBlack, kSilver, kAqua };

// Applies a style to every window of the process.
void SetVisualStyle(VisualStyle style);
VisualStyle GetVisualStyle();

}  // namespace ui
