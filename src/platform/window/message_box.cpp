// Message boxes: a modal GTK dialog when there is a display to show it on, else one line
// on stderr. KELVO_NO_DIALOGS=1 forces the line (unattended runs must never block). A box
// never waits for ever: it closes by itself after kMessageBoxSeconds
// (KELVO_MESSAGE_BOX_SECONDS changes that, for tests), and at once on an end signal.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sys/end_signal.h"
#include "platform/window/window_system.h"

namespace kelvo::window {
namespace {

constexpr int kEndPollMs = 50;

bool HasEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

bool DialogsWanted() {
  const char* off = std::getenv("KELVO_NO_DIALOGS");
  if (off != nullptr && std::strcmp(off, "1") == 0) return false;
  return HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY");
}

unsigned BoxSeconds() {
  const char* text = std::getenv("KELVO_MESSAGE_BOX_SECONDS");
  if (text == nullptr) return kMessageBoxSeconds;
  char* end = nullptr;
  const unsigned long seconds = std::strtoul(text, &end, 10);
  return end != text && *end == '\0' && seconds > 0 && seconds <= kMessageBoxSeconds
             ? static_cast<unsigned>(seconds)
             : kMessageBoxSeconds;
}

gboolean CloseBox(gpointer dialog) {
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  return G_SOURCE_REMOVE;
}

gboolean CloseOnEndSignal(gpointer dialog) {
  if (!sys::EndSignalled()) return G_SOURCE_CONTINUE;
  return CloseBox(dialog);
}

void RemovePending(guint id) {
  if (GSource* source = g_main_context_find_source_by_id(nullptr, id)) g_source_destroy(source);
}

void RunDialog(const char* text, const char* caption, bool error) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL,
                                             error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_OK, "%s", text);
  gtk_window_set_title(GTK_WINDOW(dialog), caption);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  const guint timeout = g_timeout_add_seconds(BoxSeconds(), CloseBox, dialog);
  const guint poll = g_timeout_add(kEndPollMs, CloseOnEndSignal, dialog);
  if (!sys::EndSignalled()) gtk_dialog_run(GTK_DIALOG(dialog));
  // Either may be gone already: each removes itself when it closes the box.
  RemovePending(poll);
  RemovePending(timeout);
  gtk_widget_destroy(dialog);
  // Let the window actually leave the screen before the caller goes on.
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace

void ShowMessageBox(const char* text, const char* caption, bool error) {
  if (text == nullptr) text = "";
  if (caption == nullptr) caption = "";
  // Whoever can see the box gets the line too: stderr goes to the session's log.
  std::fprintf(stderr, "%s: %s\n", caption, text);
  if (DialogsWanted() && gtk_init_check(nullptr, nullptr)) RunDialog(text, caption, error);
}

}  // namespace kelvo::window
