// Template dialogs on GTK 3: pictures across the top, groups in columns, the buttons in a
// row at the bottom (the cancel and default buttons at the right, the others at the left).
#include <gtk/gtk.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "platform/window/dialog.h"

namespace kelvo::window {
namespace {

constexpr int kSpacing = 6;

// The dialog on top: one opened from its handler (the About box) belongs to it.
GtkWindow* g_top_dialog = nullptr;
constexpr int kBorder = 10;

// How often an open dialog asks whether it must end.
constexpr guint kEndPollMs = 100;

// The picture as a pixbuf the caller owns; null for an empty picture.
GdkPixbuf* PixbufOf(const Picture& picture) {
  // The product is taken in size_t, so large sizes do not overflow an int. A picture with fewer
  // pixels than its size promises counts as empty, or the loop below would read past its end.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() < static_cast<size_t>(picture.width) * picture.height)
    return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, picture.width, picture.height);
  if (pixbuf == nullptr) return nullptr;
  // Rows of a pixbuf may be padded, so a row starts at y * stride and not at y * width * 3. The
  // alpha byte is dropped: 0xFF336699 is stored as 0x33, 0x66, 0x99.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* bytes = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t argb = picture.pixels[static_cast<size_t>(y) * picture.width + x];
      guchar* p = bytes + y * stride + x * 3;
      p[0] = static_cast<guchar>(argb >> 16);
      p[1] = static_cast<guchar>(argb >> 8);
      p[2] = static_cast<guchar>(argb);
    }
  }
  return pixbuf;
}

// Holds the widgets of one dialog and turns GTK signals into DialogEvents. Run builds the window,
// sends kInit and runs the main loop; what the user does then reaches the handler through Send.
// Calls by id do nothing, or return false, 0 or -1, when the id has no widget or one of the wrong
// kind. Template, handler and end check are kept by reference and must outlive the object.
class GtkDialogControls : public DialogControls {
 public:
  GtkDialogControls(const DialogTemplate& dialog, const DialogHandler& handler,
                    const EndCheck& should_end)
      : template_(dialog), handler_(handler), should_end_(should_end) {}
  ~GtkDialogControls() override {
    // Destroying the window takes the widgets in it along, so the raw pointers in the maps need no
    // freeing of their own.
    if (window_ != nullptr) gtk_widget_destroy(window_);
  }

  int Run();

  void SetCaption(const std::string& text) override {
    gtk_window_set_title(GTK_WINDOW(window_), text.c_str());
  }
  void SetText(int id, const std::string& text) override;
  void SetCheck(int id, bool checked) override {
    GtkWidget* w = Find(id);
    if (w == nullptr || !GTK_IS_TOGGLE_BUTTON(w)) return;
    Quiet quiet(this);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), checked);
  }
  bool IsChecked(int id) const override {
    GtkWidget* w = Find(id);
    return w != nullptr && GTK_IS_TOGGLE_BUTTON(w) &&
           gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
  }
  void Enable(int id, bool enabled) override {
    if (GtkWidget* w = Find(id)) gtk_widget_set_sensitive(w, enabled);
  }
  bool IsEnabled(int id) const override {
    GtkWidget* w = Find(id);
    return w != nullptr && gtk_widget_get_sensitive(w);
  }
  void ListClear(int id) override {
    GtkWidget* w = Find(id);
    if (w == nullptr || !GTK_IS_COMBO_BOX_TEXT(w)) return;
    Quiet quiet(this);
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(w));
    // The list's entries and list_data_ run in parallel: ListAdd appends to both and this empties
    // both, so that the active position can index the data.
    list_data_[id].clear();
  }
  void ListAdd(int id, const std::string& text, int data) override {
    GtkWidget* w = Find(id);
    if (w == nullptr || !GTK_IS_COMBO_BOX_TEXT(w)) return;
    Quiet quiet(this);
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), text.c_str());
    list_data_[id].push_back(data);
  }
  void ListSelect(int id, int position) override {
    GtkWidget* w = Find(id);
    if (w == nullptr || !GTK_IS_COMBO_BOX(w)) return;
    Quiet quiet(this);
    gtk_combo_box_set_active(GTK_COMBO_BOX(w), position < 0 ? -1 : position);
  }
  int ListCurrentData(int id) const override {
    GtkWidget* w = Find(id);
    if (w == nullptr || !GTK_IS_COMBO_BOX(w)) return -1;
    const int active = gtk_combo_box_get_active(GTK_COMBO_BOX(w));
    auto it = list_data_.find(id);
    // An entry whose own data is -1 cannot be told from having no current item.
    if (active < 0 || it == list_data_.end() || active >= static_cast<int>(it->second.size()))
      return -1;
    return it->second[active];
  }
  void TrackbarSetup(int id, int min, int max, int position, int page) override {
    GtkWidget* w = Find(id);
    if (w == nullptr || !GTK_IS_RANGE(w)) return;
    Quiet quiet(this);
    // GTK refuses a maximum below the minimum, so such a range shrinks to min alone. The range
    // must come before the value, which GTK clamps to the range in force: with the initial 0 to
    // 100, a position of 150 would end up as 100.
    gtk_range_set_range(GTK_RANGE(w), min, max < min ? min : max);
    gtk_range_set_increments(GTK_RANGE(w), 1, page);
    gtk_range_set_value(GTK_RANGE(w), position);
  }
  int TrackbarPosition(int id) const override {
    GtkWidget* w = Find(id);
    // The range holds a double; adding 0.5 before the cast rounds it, so 41.6 gives 42 and not 41.
    return w != nullptr && GTK_IS_RANGE(w)
               ? static_cast<int>(gtk_range_get_value(GTK_RANGE(w)) + 0.5)
               : 0;
  }
  void SetPicture(int id, const Picture& picture) override;
  // Only notes the result. Send or OnDelete quits the loop after the handler has returned, so the
  // handler may still use the controls after this call; a second End in the same handler replaces
  // the result.
  void End(int result) override {
    result_ = result;
    ended_ = true;
  }

 private:
  // Changes made by the program are not the user's: no events while one lasts.
  struct Quiet {
    // A counter rather than a flag, so that when one Quiet ends inside another, events stay held
    // back until the outer one ends too.
    explicit Quiet(GtkDialogControls* c) : controls(c) { ++controls->quiet_; }
    ~Quiet() { --controls->quiet_; }
    GtkDialogControls* controls;
  };

  GtkWidget* Find(int id) const {
    auto it = widgets_.find(id);
    return it == widgets_.end() ? nullptr : it->second;
  }
  void Build();
  GtkWidget* MakeControl(const DialogItem& item, GtkWidget* row);
  GtkWidget* ContainerOf(const DialogItem& item);
  void Send(const DialogEvent& event);
  void Connect(GtkWidget* w, const DialogItem& item);

  static void OnClicked(GtkWidget* w, gpointer self);
  static void OnToggled(GtkToggleButton* w, gpointer self);
  static void OnChanged(GtkComboBox* w, gpointer self);
  static void OnValue(GtkRange* w, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnKey(GtkWidget*, GdkEventKey* key, gpointer self);
  static gboolean OnEndPoll(gpointer self);

  const DialogTemplate& template_;
  const DialogHandler& handler_;
  const EndCheck& should_end_;
  GtkWidget* window_ = nullptr;
  GtkWidget* pictures_ = nullptr;
  GtkWidget* columns_ = nullptr;
  GtkWidget* buttons_left_ = nullptr;
  GtkWidget* buttons_right_ = nullptr;
  std::map<int, GtkWidget*> widgets_;
  std::map<int, GtkWidget*> group_rows_;  // (group << 8 | row) -> row box
  std::map<int, GtkWidget*> column_boxes_;
  std::map<int, GtkWidget*> group_boxes_;
  // The current GTK list of the radio buttons under each parent; GTK owns the lists.
  std::map<int, GSList*> radio_groups_;
  std::map<int, std::vector<int>> list_data_;
  int quiet_ = 0;
  bool ended_ = false;
  int result_ = 0;
};

// Check boxes and radio buttons are GtkButtons too, so the last branch sets their labels as well.
// Drop-down lists, trackbars and pictures match no branch and stay as they are.
void GtkDialogControls::SetText(int id, const std::string& text) {
  GtkWidget* w = Find(id);
  if (w == nullptr) return;
  if (GTK_IS_FRAME(w)) {
    gtk_frame_set_label(GTK_FRAME(w), text.c_str());
  } else if (GTK_IS_LABEL(w)) {
    gtk_label_set_text(GTK_LABEL(w), text.c_str());
  } else if (GTK_IS_BUTTON(w)) {
    gtk_button_set_label(GTK_BUTTON(w), text.c_str());
  }
}

void GtkDialogControls::SetPicture(int id, const Picture& picture) {
  GtkWidget* w = Find(id);
  if (w == nullptr || !GTK_IS_IMAGE(w)) return;
  GdkPixbuf* pixbuf = PixbufOf(picture);
  // An empty picture leaves the one already shown in place.
  if (pixbuf == nullptr) return;
  gtk_image_set_from_pixbuf(GTK_IMAGE(w), pixbuf);
  // The image has taken its own reference; without this one being dropped the pixbuf would leak.
  g_object_unref(pixbuf);
}

// Finds the box an item is packed into, making its column or row on first use. Columns and rows
// stand in the order in which they are first needed, not by number: if column 1 is met before
// column 0, it stands to the left of it. Null when the parent is not a group that has been built.
GtkWidget* GtkDialogControls::ContainerOf(const DialogItem& item) {
  if (item.parent == 0) {
    if (item.kind == DialogItemKind::kPicture) return pictures_;
    if (item.kind == DialogItemKind::kButton) {
      const bool right = item.id == template_.default_button || item.id == template_.cancel_button;
      return right ? buttons_right_ : buttons_left_;
    }
    GtkWidget*& column = column_boxes_[item.column];
    if (column == nullptr) {
      column = gtk_box_new(GTK_ORIENTATION_VERTICAL, kSpacing * 2);
      gtk_box_pack_start(GTK_BOX(columns_), column, TRUE, TRUE, 0);
    }
    return column;
  }
  auto group = group_boxes_.find(item.parent);
  if (group == group_boxes_.end()) return nullptr;
  // Group id and the low 8 bits of the row form one key: group 3, row 2 gives 770. Rows 0 to 255
  // of a group stay apart; row 256 would share the box of row 0.
  GtkWidget*& row = group_rows_[(item.parent << 8) | (item.row & 0xFF)];
  if (row == nullptr) {
    row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kSpacing * 2);
    gtk_box_pack_start(GTK_BOX(group->second), row, FALSE, FALSE, 0);
  }
  return row;
}

// Makes the widget with an empty text or placeholder values and packs it. Labels, list entries and
// trackbar ranges come later from the handler, through the DialogControls calls.
GtkWidget* GtkDialogControls::MakeControl(const DialogItem& item, GtkWidget* container) {
  GtkWidget* w = nullptr;
  switch (item.kind) {
    case DialogItemKind::kGroup: {
      w = gtk_frame_new("");
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, kSpacing);
      gtk_container_set_border_width(GTK_CONTAINER(box), kSpacing);
      gtk_container_add(GTK_CONTAINER(w), box);
      // A GtkFrame takes a single child, so the group's rows go into this box, which ContainerOf
      // looks up by the group's id.
      group_boxes_[item.id] = box;
      break;
    }
    case DialogItemKind::kCheckBox:
      w = gtk_check_button_new_with_label("");
      break;
    case DialogItemKind::kRadio: {
      // The head of GTK's list changes as buttons join, so it is read back after each one. Radio
      // buttons with the same parent exclude one another even when they stand in different rows,
      // and those directly in the dialog form a set of their own.
      GSList*& group = radio_groups_[item.parent];
      w = gtk_radio_button_new_with_label(group, "");
      group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(w));
      break;
    }
    case DialogItemKind::kLabel:
      w = gtk_label_new("");
      gtk_label_set_xalign(GTK_LABEL(w), 0.0f);
      break;
    case DialogItemKind::kDropDown:
      w = gtk_combo_box_text_new();
      break;
    case DialogItemKind::kTrackbar:
      w = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
      gtk_scale_set_digits(GTK_SCALE(w), 0);
      gtk_scale_set_value_pos(GTK_SCALE(w), GTK_POS_RIGHT);
      gtk_widget_set_size_request(w, 200, -1);
      break;
    case DialogItemKind::kPicture:
      w = gtk_image_new();
      break;
    case DialogItemKind::kButton:
      w = gtk_button_new_with_label("");
      break;
  }
  const bool grows = item.kind == DialogItemKind::kTrackbar || item.kind == DialogItemKind::kDropDown ||
                     item.kind == DialogItemKind::kGroup;
  gtk_box_pack_start(GTK_BOX(container), w, grows, grows, 0);
  return w;
}

void GtkDialogControls::Build() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  // A dialog opened from another one's handler is tied to it, so that the window manager keeps it
  // above its parent.
  if (g_top_dialog != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(window_), g_top_dialog);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  }
  gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
  GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, kSpacing * 2);
  gtk_container_set_border_width(GTK_CONTAINER(outer), kBorder);
  gtk_container_add(GTK_CONTAINER(window_), outer);
  pictures_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kSpacing);
  gtk_widget_set_halign(pictures_, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(outer), pictures_, FALSE, FALSE, 0);
  columns_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kSpacing * 2);
  gtk_box_pack_start(GTK_BOX(outer), columns_, TRUE, TRUE, 0);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kSpacing);
  buttons_left_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kSpacing);
  buttons_right_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kSpacing);
  gtk_box_pack_start(GTK_BOX(row), buttons_left_, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(row), buttons_right_, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(outer), row, FALSE, FALSE, 0);

  // Groups first, so that controls find their group whatever the order of the template.
  for (int pass = 0; pass < 2; ++pass) {
    for (const DialogItem& item : template_.items) {
      if ((item.kind == DialogItemKind::kGroup) != (pass == 0)) continue;
      GtkWidget* container = ContainerOf(item);
      // An item whose parent has not been built gets no widget, and later calls with its id do
      // nothing. A group inside another group must therefore come after its parent in the
      // template.
      if (container == nullptr) continue;
      GtkWidget* w = MakeControl(item, container);
      widgets_[item.id] = w;
      Connect(w, item);
    }
  }
  // The right-hand buttons read cancel, then the default one at the far right.
  if (GtkWidget* ok = Find(template_.default_button)) {
    gtk_box_reorder_child(GTK_BOX(buttons_right_), ok, -1);
    // GTK accepts a widget as the window's default only once it is marked as able to be one.
    gtk_widget_set_can_default(ok, TRUE);
    gtk_window_set_default(GTK_WINDOW(window_), ok);
  }
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
}

void GtkDialogControls::Connect(GtkWidget* w, const DialogItem& item) {
  // The callbacks are shared by the controls of a kind, so the id travels with the widget. It is
  // stored in the pointer value itself and needs no freeing.
  g_object_set_data(G_OBJECT(w), "kelvo-id", GINT_TO_POINTER(item.id));
  switch (item.kind) {
    case DialogItemKind::kButton:
      g_signal_connect(w, "clicked", G_CALLBACK(OnClicked), this);
      break;
    case DialogItemKind::kCheckBox:
    case DialogItemKind::kRadio:
      g_signal_connect(w, "toggled", G_CALLBACK(OnToggled), this);
      break;
    case DialogItemKind::kDropDown:
      g_signal_connect(w, "changed", G_CALLBACK(OnChanged), this);
      break;
    case DialogItemKind::kTrackbar:
      g_signal_connect(w, "value-changed", G_CALLBACK(OnValue), this);
      break;
    default:
      break;
  }
}

int IdOf(gpointer widget) {
  return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "kelvo-id"));
}

// The way from a GTK signal to the handler. It drops what the program's own changes cause and what
// arrives after End, such as events handled while Run empties the queue. The loop is quit only
// after the handler returns, so nothing runs on a dialog whose loop has gone.
void GtkDialogControls::Send(const DialogEvent& event) {
  if (quiet_ > 0 || ended_) return;
  handler_(*this, event);
  if (ended_) gtk_main_quit();
}

void GtkDialogControls::OnClicked(GtkWidget* w, gpointer self) {
  static_cast<GtkDialogControls*>(self)->Send({DialogEventKind::kCommand, IdOf(w), DialogNotify::kClicked});
}

void GtkDialogControls::OnToggled(GtkToggleButton* w, gpointer self) {
  // A radio button that lets go of its check is not a click.
  if (GTK_IS_RADIO_BUTTON(w) && !gtk_toggle_button_get_active(w)) return;
  static_cast<GtkDialogControls*>(self)->Send({DialogEventKind::kCommand, IdOf(w), DialogNotify::kClicked});
}

void GtkDialogControls::OnChanged(GtkComboBox* w, gpointer self) {
  static_cast<GtkDialogControls*>(self)->Send(
      {DialogEventKind::kCommand, IdOf(w), DialogNotify::kSelectionEnd});
}

void GtkDialogControls::OnValue(GtkRange* w, gpointer self) {
  static_cast<GtkDialogControls*>(self)->Send({DialogEventKind::kScroll, IdOf(w), DialogNotify::kThumbTrack});
}

// Serves the close button, Escape and the end poll alike. The handler first hears of a click on
// the cancel button, so its usual cancel work is done and it may choose the result. If it does not
// call End, the dialog ends anyway with the cancel button's id; if it does, Send has already quit
// the loop and a second quit must not follow.
gboolean GtkDialogControls::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* c = static_cast<GtkDialogControls*>(self);
  c->Send({DialogEventKind::kCommand, c->template_.cancel_button, DialogNotify::kClicked});
  if (!c->ended_) {
    c->End(c->template_.cancel_button);
    gtk_main_quit();
  }
  return TRUE;  // the window goes with the object, not here
}

gboolean GtkDialogControls::OnKey(GtkWidget* window, GdkEventKey* key, gpointer self) {
  if (key->keyval == GDK_KEY_Escape) return OnDelete(nullptr, nullptr, self);
  if (key->keyval != GDK_KEY_Return && key->keyval != GDK_KEY_KP_Enter) return FALSE;
  // Enter chooses the default button, unless another push button has the focus.
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  // FALSE lets GTK hand the key to the focused button, which then sends its own click. Check boxes
  // and radio buttons are GtkButtons as well, hence the second test: on them Enter still means the
  // default button.
  if (focus != nullptr && GTK_IS_BUTTON(focus) && !GTK_IS_TOGGLE_BUTTON(focus)) return FALSE;
  auto* c = static_cast<GtkDialogControls*>(self);
  c->Send({DialogEventKind::kCommand, c->template_.default_button, DialogNotify::kClicked});
  return TRUE;
}

// Only the dialog on top ends itself: one below it waits until the top one has gone.
gboolean GtkDialogControls::OnEndPoll(gpointer self) {
  auto* c = static_cast<GtkDialogControls*>(self);
  // Timers of the dialogs below also fire inside the top one's loop, and gtk_main_quit ends the
  // innermost loop, which would not be theirs. Once the top dialog has gone, g_top_dialog names
  // the next one and its next poll can end it.
  if (!c->ended_ && g_top_dialog == GTK_WINDOW(c->window_) && c->should_end_()) {
    OnDelete(nullptr, nullptr, self);
  }
  return G_SOURCE_CONTINUE;
}

int GtkDialogControls::Run() {
  Build();
  // Called directly and not through Send, which would call gtk_main_quit after an End although no
  // loop runs yet. The window is still hidden, so the user does not see the controls being filled
  // in.
  handler_(*this, {DialogEventKind::kInit, 0, DialogNotify::kClicked});
  // Ended during kInit: the window is never shown, and the destructor takes it away.
  if (ended_) return result_;
  gtk_widget_show_all(window_);
  if (GtkWidget* ok = Find(template_.default_button)) gtk_widget_grab_focus(ok);
  gtk_window_present(GTK_WINDOW(window_));
  // The previous top dialog is kept on the stack, so nested dialogs restore one another in reverse
  // order.
  GtkWindow* below = g_top_dialog;
  g_top_dialog = GTK_WINDOW(window_);
  // The timer holds a pointer to this object and must be removed before the object goes. Its id
  // stays valid until then because OnEndPoll keeps returning G_SOURCE_CONTINUE.
  const guint poll = should_end_ ? g_timeout_add(kEndPollMs, OnEndPoll, this) : 0;
  gtk_main();
  if (poll != 0) g_source_remove(poll);
  g_top_dialog = below;
  // Handling the pending events lets the window vanish from the screen before the caller goes on.
  gtk_widget_hide(window_);
  while (gtk_events_pending()) gtk_main_iteration();
  return result_;
}

bool HasDisplayVariable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && x[0] != '\0') || (w != nullptr && w[0] != '\0');
}

}  // namespace

// The variables are looked at first, so without them GTK is not initialised at all. gtk_init_check
// reports a failure to open the display, where gtk_init would end the process.
bool DialogsAvailable() { return HasDisplayVariable() && gtk_init_check(nullptr, nullptr); }

int RunModalDialog(const DialogTemplate& dialog, const DialogHandler& handler,
                   const EndCheck& should_end) {
  if (!DialogsAvailable()) return -1;
  GtkDialogControls controls(dialog, handler, should_end);
  return controls.Run();
}

namespace {

// What the About box's poll needs. It lives on the stack of ShowAboutBox, so the timer has to be
// removed before that returns.
struct AboutRun {
  GtkDialog* dialog;
  const EndCheck* should_end;
};

gboolean OnAboutEndPoll(gpointer data) {
  auto* run = static_cast<AboutRun*>(data);
  // Any response makes gtk_dialog_run return; which one it was is not looked at.
  if ((*run->should_end)()) gtk_dialog_response(run->dialog, GTK_RESPONSE_CANCEL);
  return G_SOURCE_CONTINUE;
}

void SetCredits(GtkAboutDialog* about, const AboutBox& box) {
  for (const auto& [heading, lines] : box.credits) {
    // GTK expects an array closed by a null pointer. The pointers borrow the strings of the box
    // and need to last only for the call, as GTK keeps copies.
    std::vector<const gchar*> people;
    for (const std::string& line : lines) people.push_back(line.c_str());
    people.push_back(nullptr);
    gtk_about_dialog_add_credit_section(about, heading.c_str(), people.data());
  }
}

}  // namespace

// Fills GTK's About dialog and runs it in a loop of its own, returning once it is closed. It takes
// its place in g_top_dialog as Run does, so it can be opened from a dialog's handler.
void ShowAboutBox(const AboutBox& box, const EndCheck& should_end) {
  if (!DialogsAvailable()) return;
  GtkWidget* window = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(window);
  gtk_window_set_title(GTK_WINDOW(window), box.title.c_str());
  gtk_about_dialog_set_program_name(about, box.program_name.c_str());
  gtk_about_dialog_set_version(about, box.version.c_str());
  gtk_about_dialog_set_comments(about, box.comments.c_str());
  gtk_about_dialog_set_copyright(about, box.copyright.empty() ? nullptr : box.copyright.c_str());
  gtk_about_dialog_set_website(about, nullptr);
  if (box.licence == "MIT") {
    gtk_about_dialog_set_license_type(about, GTK_LICENSE_MIT_X11);
  } else if (!box.licence.empty()) {
    gtk_about_dialog_set_license(about, box.licence.c_str());
    // A licence given as text may have long lines; without wrapping they would have to be scrolled
    // sideways.
    gtk_about_dialog_set_wrap_license(about, TRUE);
  }
  SetCredits(about, box);
  if (GdkPixbuf* logo = PixbufOf(box.logo)) {
    gtk_about_dialog_set_logo(about, logo);
    g_object_unref(logo);
  }
  GtkWidget* close = gtk_dialog_get_widget_for_response(GTK_DIALOG(window), GTK_RESPONSE_DELETE_EVENT);
  // The lookup gives null when the box has no button for that response, and then the label has
  // nowhere to go.
  if (!box.close_label.empty() && close != nullptr && GTK_IS_BUTTON(close)) {
    gtk_button_set_label(GTK_BUTTON(close), box.close_label.c_str());
  }
  gtk_window_set_modal(GTK_WINDOW(window), TRUE);
  if (g_top_dialog != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(window), g_top_dialog);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
  }
  AboutRun run{GTK_DIALOG(window), &should_end};
  const guint poll = should_end ? g_timeout_add(kEndPollMs, OnAboutEndPoll, &run) : 0;
  GtkWindow* below = g_top_dialog;
  // While this box is on top, the end poll of the dialog below holds still. Both polls may see the
  // same end request: this one closes the box, and after g_top_dialog is restored the other closes
  // its dialog.
  g_top_dialog = GTK_WINDOW(window);
  gtk_dialog_run(GTK_DIALOG(window));
  g_top_dialog = below;
  if (poll != 0) g_source_remove(poll);
  gtk_widget_destroy(window);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace kelvo::window
