// The glTF reader's implementation, compiled once. Images are not decoded here: our own
// loader keeps their encoded bytes (gltf_load.cpp) and the texture step decodes them with
// stb_image from libstb, so no stb implementation is built into this file (the library
// defines TINYGLTF_NO_STB_IMAGE and TINYGLTF_NO_STB_IMAGE_WRITE for every user).
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
