/*
 * Colours the ribbon and the status bar of the whole process through one CSS provider on the
 * default screen. SetVisualStyle takes the rules from StyleSheet and loads them into that
 * provider, whereupon GTK restyles the widgets that carry the matching style classes. The chosen
 * style stays in g_style, where GetVisualStyle reads it.
 */
#include "platform/ui/Look.h"

#include "platform/ui/UiInternal.h"

namespace ui {
namespace {

VisualStyle g_style = VisualStyle::kSilver;
GtkCssProvider* g_provider = nullptr;

const char* StyleSheet(VisualStyle style) {
  switch (style) {
    case VisualStyle::kBlue:
      return ".quarnel-ribbon, .quarnel-status-bar { background-color: #c4d8f0; color: #15428b; }"
             ".quarnel-ribbon notebook > stack { background-color: #dbe8f7; }"
             ".quarnel-application-button { background-image: none; background-color: #3b6fb6; color: #ffffff; }";
    case VisualStyle::kBlack:
      return ".quarnel-ribbon, .quarnel-status-bar { background-color: #3c3c3c; color: #f0f0f0; }"
             ".quarnel-ribbon notebook > stack { background-color: #535353; }"
             ".quarnel-application-button { background-image: none; background-color: #1e1e1e; color: #ffffff; }";
    case VisualStyle::kSilver:
      return ".quarnel-ribbon, .quarnel-status-bar { background-color: #d6dbe3; color: #2b2b2b; }"
             ".quarnel-ribbon notebook > stack { background-color: #e9ecf0; }"
             ".quarnel-application-button { background-image: none; background-color: #7d8896; color: #ffffff; }";
    case VisualStyle::kAqua:
      return ".quarnel-ribbon, .quarnel-status-bar { background-color: #c4e3ea; color: #0d4d5e; }"
             ".quarnel-ribbon notebook > stack { background-color: #dff1f5; }"
             ".quarnel-application-button { background-image: none; background-color: #2d8fa8; color: #ffffff; }";
  }
  // Reached only with a value outside the enumerators; the empty sheet sets no colours.
  return "";
}

}  // namespace

void SetVisualStyle(VisualStyle style) {
  // Stored before the screen check, so GetVisualStyle reports the choice even without a display.
  g_style = style;
  GdkScreen* screen = gdk_screen_get_default();
  if (screen == nullptr) return;
  // The provider joins the screen once and is then reused. Loading new data replaces its old
  // rules, so going from kBlue to kBlack leaves no blue rule behind.
  if (g_provider == nullptr) {
    g_provider = gtk_css_provider_new();
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(g_provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_css_provider_load_from_data(g_provider, StyleSheet(style), -1, nullptr);
  // Written for each style, not just kBlack, so that leaving kBlack turns the dark variant off
  // again.
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_set(settings, "gtk-application-prefer-dark-theme", style == VisualStyle::kBlack, nullptr);
}

VisualStyle GetVisualStyle() { return g_style; }

}  // namespace ui
