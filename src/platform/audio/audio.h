#pragma once
// The audio layer: samples held decoded in memory and played on channels, streams played
// from compressed data in memory, positional sound, volumes and an end-of-stream callback,
// over OpenAL Soft. Handles are small numbers (0 = none); a handle that does not name a live
// object makes a call fail (false, 0 or -1) and change nothing.
//
// Coordinates are left-handed as the scene's are: x right, y up, z forward; the listener
// stays at the origin looking along +z.
//
// The output is either the machine's default device, mixed by OpenAL's thread with a pump
// thread of ours feeding the streams, or a loopback renderer driven by Render() on the
// caller's thread, which makes the output repeatable to the sample. The output volume is
// our own gain on the mix: the system mixer is never touched.
//
// Threads: every call may come from any thread. End-of-stream callbacks run on the pump
// thread (or inside Render) with no lock of this layer held, so they may call back in; Free
// and StreamFree wait for a running callback to finish.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvo::audio {

using Handle = uint32_t;

// Sample and stream flags.
inline constexpr uint32_t kLoop = 0x4;
inline constexpr uint32_t k3D = 0x8;

// 3D modes.
inline constexpr int k3DNormal = 0;    // positioned in the world
inline constexpr int k3DRelative = 1;  // positioned relative to the listener
inline constexpr int k3DOff = 2;       // not positioned

enum class Output { kDevice, kLoopback };

// Opens the output; false (and the layer stays closed) when no device can be opened.
bool Init(Output output, int frequency, std::string* error);
// Stops and frees everything and closes the output. The output volume is kept.
void Free();
bool IsOpen();
int Frequency();
// Pause and resume of the whole output.
bool Start();
bool Stop();

// The output gain in percent (0-100). Process-wide; it outlives Init and Free as a system
// volume would.
int GetVolume();
bool SetVolume(int percent);
// Global volumes of streams and of sample channels, 0-100.
bool SetStreamVolume(int percent);
bool SetSampleVolume(int percent);
// Factors below 0 leave the value unchanged.
bool Set3DFactors(float distance, float rolloff, float doppler);
bool Apply3D();

struct SampleInfo {
  int frequency = 0;  // default playback rate
  int volume = 100;   // 0-100
  int pan = 0;        // -100 (left) to 100 (right)
  uint32_t flags = 0;
  int max = 1;  // simultaneous playbacks
  float min_distance = 1.0f;
  float max_distance = 10000.0f;
};

// Decodes the data into a new sample; max is the number of simultaneous playbacks.
Handle SampleLoad(const uint8_t* data, size_t size, int max, uint32_t flags);
Handle SampleLoadFile(const std::string& path, int max, uint32_t flags);
bool SampleFree(Handle sample);
bool SampleStop(Handle sample);
bool SampleGetInfo(Handle sample, SampleInfo* info);
bool SampleSetInfo(Handle sample, const SampleInfo& info);
// A channel for the sample, set up from its defaults; 0 when all of its playbacks run.
Handle SampleGetChannel(Handle sample);

// A stream that plays from the data, which must stay valid until StreamFree.
Handle StreamCreate(const uint8_t* data, size_t size, uint32_t flags);
// A stream from a file, read into memory the stream keeps.
Handle StreamCreateFile(const std::string& path, uint32_t flags);
bool StreamFree(Handle stream);

// Channels: sample channels and streams.
bool ChannelPlay(Handle channel, bool restart);
bool ChannelStop(Handle channel);
// 1 while playing, 0 otherwise.
int ChannelIsActive(Handle channel);
// Replaces the channel's kLoop flag.
bool ChannelSetFlags(Handle channel, uint32_t flags);
// -1 leaves a value unchanged; frequency 0 means the data's own rate.
bool ChannelSetAttributes(Handle channel, int frequency, int volume, int pan);
bool ChannelGetAttributes(Handle channel, int* frequency, int* volume, int* pan);
// mode, angles and outer volume below 0 and distances below 0 leave values unchanged.
bool ChannelSet3DAttributes(Handle channel, int mode, float min, float max, int inner_angle,
                            int outer_angle, int outer_volume);
// Null pointers leave a value unchanged.
struct Vec3 {
  float x, y, z;
};
bool ChannelSet3DPosition(Handle channel, const Vec3* position, const Vec3* orientation,
                          const Vec3* velocity);

using SyncProc = void (*)(Handle sync, Handle channel, uint32_t data, void* user);
// Calls proc once each time the stream plays to its end (not when it loops).
Handle ChannelSetEndSync(Handle channel, SyncProc proc, void* user);

// Loopback output only: mixes the next frames into out (interleaved stereo, 16-bit).
// Returns the frames written (0 when not a loopback output).
size_t Render(int16_t* out, size_t frames);

}  // namespace kelvo::audio
