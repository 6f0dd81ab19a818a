/* Preloaded into the sanitizer runs: dlclose leaves every library mapped until the
 * process ends. Mesa unloads its software driver before LeakSanitizer scans, which turns
 * the driver's own leftovers into reports without a module name that no suppression can
 * match. With the driver still mapped they are gone (or named, and so suppressible),
 * while leaks in our code are reported as before. Built without sanitizers so that
 * every program of the stage (X servers, shells) can load it. */

int dlclose(void* handle) {
  (void)handle;
  return 0;
}
