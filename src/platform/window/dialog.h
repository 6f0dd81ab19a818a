#pragma once
// Modal dialogs described by a template of numbered controls, as dialog resources are:
// the caller lays out groups, check boxes, radio buttons, labels, drop-down lists,
// trackbars, pictures and push buttons, and handles what the user does through a
// handler that sees the controls by number. The toolkit (GTK 3) stays behind this header;
// a fake DialogControls drives the same handler in tests.
//
// Keys: Enter chooses the default button and Escape (or closing the window) the cancel
// button, as in every dialog of the desktop.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/window_system.h"

namespace kelvo::window {

enum class DialogItemKind { kGroup, kCheckBox, kRadio, kLabel, kDropDown, kTrackbar, kPicture, kButton };

struct DialogItem {
  int id = 0;
  DialogItemKind kind = DialogItemKind::kLabel;
  // The group the control sits in; 0 for the dialog itself (groups there form columns,
  // buttons there form the button row).
  int parent = 0;
  // Groups of the dialog: the column they stack in. Controls in a group: controls with the
  // same row stand side by side.
  int column = 0;
  int row = 0;
};

struct DialogTemplate {
  std::vector<DialogItem> items;
  int default_button = 0;  // Enter
  int cancel_button = 0;   // Escape and the window's close button
};

enum class DialogEventKind { kInit, kCommand, kScroll };
// Notifications of kCommand and kScroll.
enum class DialogNotify {
  kClicked,       // buttons, check boxes, radio buttons
  kSelectionEnd,  // a list's selection confirmed by the user
  kThumbTrack,    // a trackbar moved
};

struct DialogEvent {
  DialogEventKind kind = DialogEventKind::kInit;
  int id = 0;
  DialogNotify notify = DialogNotify::kClicked;
};

// The running dialog's controls, by number. Changes made here never come back as events.
class DialogControls {
 public:
  virtual ~DialogControls() = default;
  virtual void SetCaption(const std::string& text) = 0;
  virtual void SetText(int id, const std::string& text) = 0;
  virtual void SetCheck(int id, bool checked) = 0;
  virtual bool IsChecked(int id) const = 0;
  virtual void Enable(int id, bool enabled) = 0;
  virtual bool IsEnabled(int id) const = 0;
  virtual void ListClear(int id) = 0;
  virtual void ListAdd(int id, const std::string& text, int data) = 0;
  // position < 0: no current item.
  virtual void ListSelect(int id, int position) = 0;
  // The current item's data, or -1 when there is none.
  virtual int ListCurrentData(int id) const = 0;
  virtual void TrackbarSetup(int id, int min, int max, int position, int page) = 0;
  virtual int TrackbarPosition(int id) const = 0;
  virtual void SetPicture(int id, const Picture& picture) = 0;
  // Closes the dialog once the handler returns.
  virtual void End(int result) = 0;
};

using DialogHandler = std::function<void(DialogControls& controls, const DialogEvent& event)>;

// Asked a few times a second while a dialog is open: once it says true, the dialog ends as
// its cancel button would (the host ends its settings this way on SIGTERM).
using EndCheck = std::function<bool()>;

// Shows the dialog and returns the value given to End (the cancel button's id when the
// window is closed). -1 when no dialog can be shown (no display).
int RunModalDialog(const DialogTemplate& dialog, const DialogHandler& handler,
                   const EndCheck& should_end = {});

// The toolkit's own About box, over the dialog that opens it.
struct AboutBox {
  std::string title;  // the window's caption
  std::string program_name;
  std::string version;
  std::string comments;  // a few lines under the name
  std::string copyright;
  // "MIT" gives the toolkit's MIT licence notice; any other text is shown as it stands.
  std::string licence;
  std::string close_label;  // empty: the toolkit's own word
  // Sections of the credits: a heading, and the people or works under it, one a line.
  std::vector<std::pair<std::string, std::vector<std::string>>> credits;
  Picture logo;
};

// Shows the box until it is closed (or should_end says so). Nothing without a display.
void ShowAboutBox(const AboutBox& box, const EndCheck& should_end = {});

// True when RunModalDialog can show a dialog here.
bool DialogsAvailable();

}  // namespace kelvo::window
