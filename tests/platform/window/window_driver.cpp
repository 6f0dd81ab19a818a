// A small program that makes windows through the SDL window system and prints every
// message it receives, one line each, so tests can drive it from outside (xdotool, Xlib)
// and read what arrived. Commands on stdin: "destroy <handle>", "ping", "quit".
//
//   window_driver test-window | popup | child <xid> | adopt <xid> [gl] | msgbox
#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/window/window_system.h"

namespace {

using namespace kelvo::window;

// A picture the tests can recognise: red top half, (0, 255, 128) bottom half.
Picture TwoBands(int width, int height) {
  Picture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Pixels are 0xAARRGGBB, row by row from the top. For the 64x48 picture, rows 0 to 23 are
      // red and rows 24 to 47 are green.
      picture.pixels.push_back(y < height / 2 ? 0xFFFF0000u : 0xFF00FF80u);
    }
  }
  return picture;
}

Picture Solid(int width, int height, uint32_t argb) {
  // The cast comes before the multiplication, so the pixel count is computed in size_t and not in
  // int.
  return {width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, argb)};
}

// Holds the window system, the main window and an optional GL context, and alternates between
// window messages and stdin commands on one thread. Replies share stdout with the message log, so
// their order tells a test what happened first.
struct Driver {
  std::unique_ptr<WindowSystem> system;
  WindowHandle main = 0;
  bool child_mode = false;
  SDL_GLContext gl = nullptr;
  bool running = true;

  int64_t Handle(const Message& m) {
    std::printf("msg 0x%x window %u wparam 0x%llx lparam 0x%llx\n", m.message, m.window,
                static_cast<unsigned long long>(m.wparam),
                static_cast<unsigned long long>(m.lparam));
    if (m.message == kMsgPaint && child_mode) Paint(m.window);
    // The sizes follow the message's own line, so a test can wait for the size message first and
    // then for "client" and "drawable".
    if (m.message == kMsgSize) PrintSizes(m.window);
    // Output to a pipe is block buffered; without the flush a test would time out waiting for a
    // line that was already printed.
    std::fflush(stdout);
    return 0;
  }

  // The picture at (8, 6), and a blue one hanging over the bottom-right corner.
  void Paint(WindowHandle window) {
    int width = 0, height = 0;
    system->ClientSize(window, &width, &height);
    system->PaintPicture(window, 8, 6, TwoBands(64, 48));
    // In a 200x150 client area this starts at (184, 134), so only a 16x16 corner of the 64x48
    // picture fits inside.
    system->PaintPicture(window, width - 16, height - 16, Solid(64, 48, 0xFF0000FFu));
  }

  void PrintSizes(WindowHandle window) {
    int width = 0, height = 0;
    system->ClientSize(window, &width, &height);
    std::printf("client %d %d\n", width, height);
    // A window without a native SDL window gets no "drawable" line.
    if (auto* sdl = static_cast<SDL_Window*>(system->NativeWindow(window))) {
      SDL_GL_GetDrawableSize(sdl, &width, &height);
      std::printf("drawable %d %d\n", width, height);
    }
  }

  void Command(const std::string& line) {
    unsigned handle = 0;
    if (std::sscanf(line.c_str(), "destroy %u", &handle) == 1) {
      // The context has to go before the window it draws on. Clearing the pointer stops the
      // swapping in Loop and keeps the context from being deleted twice.
      if (gl != nullptr && handle == main) {
        SDL_GL_DeleteContext(gl);
        gl = nullptr;
      }
      system->DestroyWindow(handle);
      std::printf("destroyed %u\n", handle);
    } else if (line == "ping") {
      std::printf("pong\n");
    } else if (line == "quit") {
      running = false;
    }
    std::fflush(stdout);
  }

  void ReadCommands() {
    pollfd fd = {STDIN_FILENO, POLLIN, 0};
    // The zero timeout keeps the message loop from blocking when no command waits. POLLHUP is let
    // through so that a closed pipe reaches fgets, whose null result ends the program; that is how
    // DriverProcess's destructor stops it.
    while (poll(&fd, 1, 0) > 0 && (fd.revents & (POLLIN | POLLHUP)) != 0) {
      char buffer[256];
      if (std::fgets(buffer, sizeof buffer, stdin) == nullptr) {
        running = false;
        return;
      }
      buffer[std::strcspn(buffer, "\n")] = '\0';
      Command(buffer);
    }
  }

  void Loop() {
    while (running) {
      Message message;
      // Pending messages are drained before commands are read, so a "pong" comes after the lines
      // of the messages that were waiting by then.
      while (running && system->PeekMessage(&message)) {
        system->DispatchMessage(message);
        if (message.message == kMsgQuit) running = false;
      }
      ReadCommands();
      // The swapping goes on each round even after someone else destroyed an adopted window, until
      // a destroy command for it arrives.
      if (gl != nullptr) SDL_GL_SwapWindow(static_cast<SDL_Window*>(system->NativeWindow(main)));
      SDL_Delay(5);
    }
    // Runs while the window system still exists; main resets that only after Loop returns.
    if (gl != nullptr) SDL_GL_DeleteContext(gl);
  }
};

WindowHandle CreatePopups(Driver* driver) {
  for (const MonitorInfo& m : driver->system->Monitors()) {
    std::printf("monitor %s %d %d %d %d%s\n", m.adapter.c_str(), m.rect.left, m.rect.top,
                m.rect.right, m.rect.bottom, m.primary ? " primary" : "");
  }
  // Needs at least one monitor, as front() on an empty list is undefined.
  const Rect whole = driver->system->Monitors().front().rect;
  const WindowHandle main = driver->system->CreatePopup(whole, 0, false, "Kelvo 3D Saver");
  // Rectangles are left, top, right, bottom, so the owned popup is 200x100. Passing main makes it
  // the owner.
  if (main != 0) driver->system->CreatePopup({100, 100, 300, 200}, main, false, "Kelvo owned");
  return main;
}

WindowHandle CreateWindows(Driver* driver, int argc, char** argv) {
  const std::string mode = argv[1];
  uint64_t xid = 0;
  if (mode == "test-window") {
    const WindowHandle window =
        driver->system->CreateTestWindow({50, 50, 650, 450}, "Kelvo 3D Saver");
    driver->system->SetTimer(window, 7, 200);
    return window;
  }
  if (mode == "popup") return CreatePopups(driver);
  // The remaining modes need a window id. Here 0 means failure throughout, and main turns it into
  // "failed" and exit status 1.
  if (argc < 3 || !ParseWindowId(argv[2], &xid)) return 0;
  if (mode == "child") {
    driver->child_mode = true;
    return driver->system->CreateChild(xid, "Kelvo 3D Saver");
  }
  if (mode != "adopt") return 0;
  const WindowHandle window = driver->system->AdoptForeign(xid);
  if (window != 0 && argc > 3 && std::strcmp(argv[3], "gl") == 0) {
    driver->gl =
        SDL_GL_CreateContext(static_cast<SDL_Window*>(driver->system->NativeWindow(window)));
    // A missing context is reported but does not fail the adoption; the tests look for this line
    // in the transcript.
    if (driver->gl == nullptr) std::printf("no gl: %s\n", SDL_GetError());
  }
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: window_driver test-window | popup | child <xid> | adopt <xid> [gl]\n");
    return 2;
  }
  // Handled before any window system is created, and "closed" is printed only once the box has
  // returned.
  if (std::strcmp(argv[1], "msgbox") == 0) {
    ShowMessageBox("Could not find any compatible Direct3D\ndevices.", "Error!", true);
    std::printf("closed\n");
    return 0;
  }
  Driver driver;
  std::string error;
  driver.system = CreateSdlWindowSystem(&error);
  if (!driver.system) {
    std::printf("no display: %s\n", error.c_str());
    return 1;
  }
  // Set before the windows are made, so that messages sent during creation can be logged too. The
  // lambda refers to driver, which must stay in place while the system lives.
  driver.system->SetWindowProc([&driver](const Message& m) { return driver.Handle(m); });
  driver.main = CreateWindows(&driver, argc, argv);
  if (driver.main == 0) {
    std::printf("failed\n");
    return 1;
  }
  int width = 0, height = 0;
  driver.system->ClientSize(driver.main, &width, &height);
  // Tests wait for this line before acting. Anything printed during creation comes before it.
  std::printf("ready %u title %s size %dx%d\n", driver.main,
              driver.system->Title(driver.main).c_str(), width, height);
  std::fflush(stdout);
  driver.Loop();
  driver.system.reset();
  std::printf("exit\n");
  return 0;
}
