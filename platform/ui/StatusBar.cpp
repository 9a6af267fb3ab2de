/*
 * Builds a status bar as one horizontal GTK box and keeps a record for each pane, progress bar,
 * button and slider, found again by id. Adding an element creates its widget, records it and then
 * packs it into the box; later calls look up the record and change the widget or the stored
 * values. Button clicks go to the command target, while slider movements go to the onSlider
 * callback. Calls with an unknown id do nothing, or return zero, false, empty text or an empty
 * rectangle.
 */
#include "platform/ui/StatusBar.h"

#include <algorithm>
#include <map>

#include "platform/ui/UiInternal.h"

namespace ui {
namespace {

class GtkStatusBar : public StatusBar {
 public:
  explicit GtkStatusBar(CommandTarget& target) : target_(target) {
    root_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    // Turns the floating reference into one owned here, so the box outlives removal from a parent
    // container until the destructor releases it.
    g_object_ref_sink(root_);
    gtk_container_set_border_width(GTK_CONTAINER(root_), 2);
    gtk_style_context_add_class(gtk_widget_get_style_context(root_), "quarnel-status-bar");
    gtk_widget_show(root_);
  }
  ~GtkStatusBar() override { g_object_unref(root_); }

  void AddPane(unsigned id, const std::string& text, bool extended) override {
    GtkWidget* label = gtk_label_new(text.c_str());
    // Ellipsizing lets a long text shrink with the bar instead of forcing the window wider.
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    Pack(Add(id, label, Item::kPane), extended);
  }

  void AddProgressBar(unsigned id, int width, int height) override {
    GtkWidget* bar = gtk_progress_bar_new();
    gtk_widget_set_size_request(bar, width, -1);
    gtk_widget_set_valign(bar, GTK_ALIGN_CENTER);
    (void)height;
    Item& item = Add(id, bar, Item::kProgress);
    // An item's range starts as 0 to 0, which draws as empty whatever the position, so a bar needs
    // a maximum before SetPos can show anything.
    item.maximum = 100;
    Pack(item, false);
  }

  void AddButton(unsigned id, const std::string& text, const std::string& label, const std::string& tooltip) override {
    GtkWidget* button = gtk_button_new_with_label(label.empty() ? text.c_str() : label.c_str());
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_widget_set_tooltip_text(button, tooltip.c_str());
    Item& item = Add(id, button, Item::kButton);
    // The handler keeps the item's address, which stays valid as more elements are added because
    // each item has its own heap allocation. The null second argument sends the command itself;
    // UpdateCommands passes a state object to ask about it instead.
    g_signal_connect(button, "clicked", internal::Callback([](GtkButton*, gpointer data) {
                       auto* i = static_cast<Item*>(data);
                       i->owner->target_.OnCmdMsg(i->id, nullptr);
                     }),
                     &item);
    Pack(item, false);
  }

  void AddSlider(unsigned id, int width, int minimum, int maximum, int position, bool zoomButtons,
                 bool extended) override {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, minimum, maximum, 1);
    gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
    gtk_widget_set_size_request(scale, width, -1);
    // Set before the signal is connected, so the starting position isn't reported through
    // onSlider.
    gtk_range_set_value(GTK_RANGE(scale), position);
    Item& item = Add(id, box, Item::kSlider);
    item.scale = scale;
    g_signal_connect(scale, "value-changed", internal::Callback([](GtkRange*, gpointer data) {
                       auto* i = static_cast<Item*>(data);
                       if (i->owner->onSlider) i->owner->onSlider(i->id);
                     }),
                     &item);
    // Both zoom buttons share one handler whose data pointer is already taken by the item, so the
    // step travels on the button itself. Changing the range value emits value-changed, so a click
    // reaches onSlider just as a drag does. GTK clamps the value: with a maximum of 400, a click
    // at 395 gives 400.
    auto step = [&](const char* icon, int delta) {
      GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_MENU);
      gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
      g_object_set_data(G_OBJECT(button), "delta", GINT_TO_POINTER(delta));
      g_signal_connect(button, "clicked", internal::Callback([](GtkButton* b, gpointer data) {
                         auto* i = static_cast<Item*>(data);
                         const int d = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "delta"));
                         gtk_range_set_value(GTK_RANGE(i->scale), gtk_range_get_value(GTK_RANGE(i->scale)) + d);
                       }),
                       &item);
      gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    };
    if (zoomButtons) step("zoom-out-symbolic", -10);
    gtk_box_pack_start(GTK_BOX(box), scale, FALSE, FALSE, 0);
    if (zoomButtons) step("zoom-in-symbolic", 10);
    Pack(item, extended);
  }

  void AddSeparator() override {
    GtkWidget* separator = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
    gtk_box_pack_start(GTK_BOX(root_), separator, FALSE, FALSE, 0);
    gtk_widget_show(separator);
    lastSeparator_ = separator;
    separators_[separator] = 0;
  }

  void ShowElement(unsigned id, bool show) override {
    if (Item* item = Find(id)) {
      gtk_widget_set_visible(item->widget, show);
      item->shown = show;
    }
  }
  // Reports what ShowElement last asked for, not whether the window is on screen.
  bool IsElementVisible(unsigned id) const override {
    const Item* item = Find(id);
    return item != nullptr && item->shown;
  }

  void SetPaneText(unsigned id, const std::string& text) override {
    if (Item* item = Find(id); item && item->kind == Item::kPane) gtk_label_set_text(GTK_LABEL(item->widget), text.c_str());
  }
  std::string PaneText(unsigned id) const override {
    const Item* item = Find(id);
    return item && item->kind == Item::kPane ? gtk_label_get_text(GTK_LABEL(item->widget)) : "";
  }

  // The range and position are stored for any kind of item, but only a progress bar draws them; a
  // slider's handle is read and moved through SliderPos and SetSliderPos.
  void SetRange(unsigned id, int minimum, int maximum) override {
    if (Item* item = Find(id)) {
      item->minimum = minimum;
      item->maximum = maximum;
      Draw(*item);
    }
  }
  void SetPos(unsigned id, int position, bool redraw) override {
    if (Item* item = Find(id)) {
      item->position = position;
      Draw(*item);
      if (redraw) gtk_widget_queue_draw(item->widget);
    }
  }
  int GetPos(unsigned id) const override { return Find(id) ? Find(id)->position : 0; }
  int GetRangeMin(unsigned id) const override { return Find(id) ? Find(id)->minimum : 0; }
  int GetRangeMax(unsigned id) const override { return Find(id) ? Find(id)->maximum : 0; }
  void SetInfiniteMode(unsigned id, bool on) override {
    if (Item* item = Find(id)) item->infinite = on;
  }
  bool IsInfiniteMode(unsigned id) const override { return Find(id) && Find(id)->infinite; }

  int SliderPos(unsigned id) const override {
    const Item* item = Find(id);
    // Adding 0.5 before the cast rounds a positive value to the nearest integer, so 99.6 gives 100
    // rather than 99.
    return item && item->scale ? static_cast<int>(gtk_range_get_value(GTK_RANGE(item->scale)) + 0.5) : 0;
  }
  void SetSliderPos(unsigned id, int position) override {
    // A value that differs from the current one also fires onSlider, so a callback that calls this
    // must expect to be entered again.
    if (Item* item = Find(id); item && item->scale) gtk_range_set_value(GTK_RANGE(item->scale), position);
  }

  void RecalcLayout() override { gtk_widget_queue_resize(root_); }

  void UpdateCommands() override {
    for (auto& item : items_) {
      if (item->kind != Item::kButton) continue;
      CommandUI state(item->id);
      // A button whose command nobody handles is greyed out; otherwise the target's answer in
      // state decides.
      if (!target_.OnCmdMsg(item->id, &state)) state.Enable(false);
      gtk_widget_set_sensitive(item->widget, state.enabled());
    }
  }

  ScreenRect ElementRect(unsigned id) const override {
    const Item* item = Find(id);
    if (item == nullptr) return {};
    // A slider's widget is the box that also holds the zoom buttons, so the scale is measured
    // alone.
    return WidgetScreenRect(item->kind == Item::kSlider ? item->scale : item->widget);
  }

  void* native() override { return root_; }

 private:
  struct Item {
    GtkStatusBar* owner;
    unsigned id;
    GtkWidget* widget;
    enum Kind { kPane, kProgress, kButton, kSlider } kind;
    bool shown = true;
    int minimum = 0, maximum = 0, position = 0;
    bool infinite = false;
    GtkWidget* scale = nullptr;
  };

  Item& Add(unsigned id, GtkWidget* widget, Item::Kind kind) {
    auto item = std::make_unique<Item>();
    item->owner = this;
    item->id = id;
    item->widget = widget;
    item->kind = kind;
    items_.push_back(std::move(item));
    return *items_.back();
  }

  // Extended items are packed from the right edge inwards, so the first one added ends up
  // rightmost. Among the others, only panes with a non-zero id take up spare width.
  void Pack(Item& item, bool extended) {
    if (extended)
      gtk_box_pack_end(GTK_BOX(root_), item.widget, FALSE, FALSE, 0);
    else
      gtk_box_pack_start(GTK_BOX(root_), item.widget, item.kind == Item::kPane && item.id != 0, item.kind == Item::kPane, 0);
    gtk_widget_show_all(item.widget);
  }

  void Draw(Item& item) {
    if (item.kind != Item::kProgress) return;
    const int span = item.maximum - item.minimum;
    // With a range of 50 to 250 and position 100 the fraction is 50 / 200 = 0.25. Positions
    // outside the range are clamped to an empty or full bar, and an empty or reversed range draws
    // as empty, which also avoids dividing by zero.
    const double fraction = span > 0 ? std::clamp(static_cast<double>(item.position - item.minimum) / span, 0.0, 1.0) : 0.0;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(item.widget), fraction);
  }

  // Returns the first item added with this id, so later ones sharing it, such as several panes
  // with id 0, can't be reached by id.
  Item* Find(unsigned id) {
    for (auto& item : items_)
      if (item->id == id) return item.get();
    return nullptr;
  }
  const Item* Find(unsigned id) const {
    for (const auto& item : items_)
      if (item->id == id) return item.get();
    return nullptr;
  }

  CommandTarget& target_;
  GtkWidget* root_;
  GtkWidget* lastSeparator_ = nullptr;
  std::map<GtkWidget*, int> separators_;
  std::vector<std::unique_ptr<Item>> items_;
};

}  // namespace

std::unique_ptr<StatusBar> StatusBar::Create(CommandTarget& target) { return std::make_unique<GtkStatusBar>(target); }

}  // namespace ui
