// Message boxes: a modal GTK dialog when there is a display to show it on, else one line
// on stderr. KELVO_NO_DIALOGS=1 forces the line (unattended runs must never block).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/window/window_system.h"

namespace kelvo::window {
namespace {

bool HasEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

bool DialogsWanted() {
  const char* off = std::getenv("KELVO_NO_DIALOGS");
  if (off != nullptr && std::strcmp(off, "1") == 0) return false;
  return HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY");
}

void RunDialog(const char* text, const char* caption, bool error) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL,
                                             error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_OK, "%s", text);
  gtk_window_set_title(GTK_WINDOW(dialog), caption);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Let the window actually leave the screen before the caller goes on.
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace

void ShowMessageBox(const char* text, const char* caption, bool error) {
  if (text == nullptr) text = "";
  if (caption == nullptr) caption = "";
  if (DialogsWanted() && gtk_init_check(nullptr, nullptr)) {
    RunDialog(text, caption, error);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption, text);
}

}  // namespace kelvo::window
