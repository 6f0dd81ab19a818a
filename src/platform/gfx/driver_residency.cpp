// Extra, never-closed references on the loaded driver libraries.
#include "platform/gfx/driver_residency.h"

#include <dlfcn.h>
#include <link.h>

#include <string>

namespace kelvo::gfx {

// Walks the shared objects loaded in the process and reopens those whose path contains one of
// three substrings; RTLD_NOLOAD makes dlopen find only what is already loaded, and RTLD_NODELETE
// keeps a later dlclose from unmapping it.
void KeepDriverLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        const bool driver = name.find("_dri.so") != std::string::npos ||
                            name.find("libLLVM") != std::string::npos ||
                            name.find("libgallium") != std::string::npos;
        if (driver) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

}  // namespace kelvo::gfx
