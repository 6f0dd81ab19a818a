/*
 * Passes the test-side call on to KeepDriverLoaded in driver_residency.h.
 */
#include "platform/gfx/pin_gl_driver.h"

#include "platform/gfx/driver_residency.h"

namespace kelvo::gfx::testing {

void PinGlDriver() {
  KeepDriverLoaded();
}

}  // namespace kelvo::gfx::testing
