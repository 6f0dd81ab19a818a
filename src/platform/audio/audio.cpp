/*
 * Plays decoded samples and decoder-fed streams through OpenAL Soft, either on the default device
 * or into a caller's buffer. A single Engine, reached through E(), owns the device, context,
 * samples and channels, and its state mutex guards them. PumpAll refills the streams and collects
 * the end callbacks that are due, driven by PumpThread on a device and by Render, before each
 * chunk, on loopback. RunSyncs then makes those callbacks with state released, so they can call
 * back into the layer. Where both mutexes are needed, dispatch is taken before state. Init must
 * succeed before anything can be loaded or created.
 */
#include "platform/audio/audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/decoder.h"

namespace kelvo::audio {
namespace {

// Four buffers of 4096 frames hold 16384 frames, about 370 ms at 44.1 kHz and normal pitch, so a
// few late pump passes do not starve a stream.
constexpr int kStreamBuffers = 4;
constexpr size_t kStreamBufferFrames = 4096;
// Also the longest handover lead on loopback, because Render passes its chunk size to PumpAll.
constexpr size_t kRenderChunkFrames = 512;
// Ten minutes of stereo at 48 kHz: the largest sample held in memory.
constexpr size_t kMaxSampleFrames = 48000u * 600u;
constexpr auto kPumpPeriod = std::chrono::milliseconds(10);
// A stream's end callback runs this many output frames before the stream runs dry, so a
// stream the callback starts can follow on the very next sample (Handover below). On the
// device it covers the pump's period and the mixer's; on the loopback output one chunk.
constexpr size_t kDeviceHandoverFrames = 4096;

struct Sync {
  Handle id;
  SyncProc proc;
  void* user;
};

// One playback: a sample channel that borrows its Sample's buffer, or a stream that owns its
// decoder and four buffers. It has no destructor for the OpenAL objects, so DestroyChannel must
// run before an entry is erased, unless its source has been handed on as SampleGetChannel does.
struct Channel {
  Handle id = 0;
  Handle sample = 0;  // 0 for a stream
  ALuint source = 0;
  int native_rate = 44100;
  // Playback rate in Hz; 0 stands for native_rate.
  int frequency = 0;
  int volume = 100;
  int pan = 0;
  bool loop = false;
  bool positional = false;
  int mode = k3DNormal;
  float min_distance = 1.0f;
  float max_distance = 10000.0f;
  int inner_angle = 360;
  int outer_angle = 360;
  int outer_volume = 100;
  Vec3 position{0, 0, 0};
  Vec3 orientation{0, 0, 0};
  Vec3 velocity{0, 0, 0};
  // Streams.
  std::vector<uint8_t> owned;  // the file's bytes for streams made from a file
  // Reads from owned or from the caller's memory. It is declared after owned so that it is
  // destroyed first, while the bytes still exist.
  std::unique_ptr<Decoder> decoder;
  int stream_channels = 0;
  // The stream buffers not queued on the source; each of the four is either here or in the
  // source's queue.
  std::vector<ALuint> idle_buffers;
  ALuint buffers[kStreamBuffers] = {};
  std::deque<size_t> queued_frames;  // the frames of each queued buffer, oldest first
  // Streams only: says that the stream should be sounding, whatever the source's momentary state.
  // PumpStream skips a stream without it and restarts a stalled source with it.
  bool playing = false;
  bool ended = false;  // the decoder has given its last frame
  bool synced = false;  // the end callbacks of this play have run
  std::vector<Sync> syncs;
};

// The decoded sound in one OpenAL buffer shared by its channels. The info values are copied into a
// channel when it is handed out, so later changes do not reach channels already given away.
struct Sample {
  Handle id = 0;
  ALuint buffer = 0;
  int native_rate = 44100;
  SampleInfo info;
  std::vector<Handle> channels;
};

// A copy of what a callback needs, so that it can run after state is released, even if the channel
// has been erased by then.
struct PendingSync {
  Sync sync;
  Handle channel;
  size_t lead = 0;  // output frames the stream still plays after its callback runs
};

using LoopbackOpen = LPALCLOOPBACKOPENDEVICESOFT;
using RenderSamples = LPALCRENDERSAMPLESSOFT;

struct Engine {
  // Not recursive: code that holds it must not call a public function that locks it again.
  std::mutex state;
  // Recursive so that a callback, whose thread already holds it, can call StreamFree.
  std::recursive_mutex dispatch;  // held while end callbacks run
  bool open = false;
  Output output = Output::kDevice;
  int frequency = 44100;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  RenderSamples render = nullptr;
  int stream_volume = 100;
  int sample_volume = 100;
  float rolloff = 1.0f;
  // One counter serves samples, channels and end callbacks, so a number never names two kinds of
  // object. Free does not reset it, which keeps handles from an earlier session from matching new
  // objects.
  Handle next_handle = 1;
  // While an end callback runs: the thread running it and the frames its stream has left.
  std::thread::id handover_thread;
  size_t handover_frames = 0;
  std::map<Handle, Sample> samples;
  std::map<Handle, Channel> channels;
  // Runs for device output only. Free has to join it before the process exits, because destroying
  // a joinable std::thread terminates the program.
  std::thread pump;
  std::condition_variable wake;
  bool quit = false;
};

// The function-local static is built on first use, and the language makes that construction
// thread-safe.
Engine& E() {
  static Engine engine;
  return engine;
}

// Kept outside Engine's locking and reset by neither Init nor Free; Init applies the stored value
// to each new context.
std::atomic<int> g_output_volume{100};

void ApplyListenerGain() { alListenerf(AL_GAIN, g_output_volume.load() / 100.0f); }

// Scene coordinates are left-handed; OpenAL's are right-handed.
void SetVector(ALuint source, ALenum what, const Vec3& v) {
  // With OpenAL's default listener looking along -z, a scene point 5 units ahead, (0, 0, 5),
  // becomes (0, 0, -5) and stays in front.
  alSource3f(source, what, v.x, v.y, -v.z);
}

// Multiplies the channel's volume by the global one of its kind: volume 50 under a global 40 gives
// 0.5 * 0.4 = 0.2. The output volume is applied separately on the listener.
void ApplyGain(const Engine& e, const Channel& c) {
  const int global = c.sample != 0 ? e.sample_volume : e.stream_volume;
  alSourcef(c.source, AL_GAIN, (c.volume / 100.0f) * (global / 100.0f));
}

float Pitch(const Channel& c);

void ApplyPitch(const Channel& c) { alSourcef(c.source, AL_PITCH, Pitch(c)); }

// Pushes the stored 3D values, or the pan for a channel that is not placed. A world position is
// the one case that is not relative to the listener.
void ApplyPlacement(const Engine& e, const Channel& c) {
  const bool placed = c.positional && c.mode != k3DOff;
  alSourcei(c.source, AL_SOURCE_RELATIVE, placed && c.mode == k3DNormal ? AL_FALSE : AL_TRUE);
  if (placed) {
    SetVector(c.source, AL_POSITION, c.position);
    SetVector(c.source, AL_VELOCITY, c.velocity);
    SetVector(c.source, AL_DIRECTION, c.orientation);
    // The distances are stored as given and made consistent here: the reference stays above zero,
    // and the maximum is raised to the minimum, so 50 and 20 are sent as 50 and 50.
    alSourcef(c.source, AL_REFERENCE_DISTANCE, std::max(c.min_distance, 1e-6f));
    alSourcef(c.source, AL_MAX_DISTANCE, std::max(c.max_distance, c.min_distance));
    alSourcef(c.source, AL_ROLLOFF_FACTOR, e.rolloff);
    alSourcef(c.source, AL_CONE_INNER_ANGLE, static_cast<float>(c.inner_angle));
    alSourcef(c.source, AL_CONE_OUTER_ANGLE, static_cast<float>(c.outer_angle));
    alSourcef(c.source, AL_CONE_OUTER_GAIN, c.outer_volume / 100.0f);
    return;
  }
  // A pan places the sound on a half circle in front of the listener.
  const float a = c.pan / 100.0f * 1.5707964f;
  // Pan 50 gives an angle of about 0.785 and the point (0.707, 0, -0.707); pan -100 gives (-1, 0,
  // 0), fully left. The radius is always 1, and the zero rolloff below keeps distance out of the
  // level.
  alSource3f(c.source, AL_POSITION, std::sin(a), 0.0f, -std::cos(a));
  alSource3f(c.source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  alSourcef(c.source, AL_ROLLOFF_FACTOR, 0.0f);
}

void ApplyAll(const Engine& e, const Channel& c) {
  ApplyGain(e, c);
  ApplyPitch(c);
  ApplyPlacement(e, c);
  // Streams loop by rewinding their decoder in FillBuffer. AL_LOOPING on a stream's source would
  // repeat the queued buffers instead.
  if (c.sample != 0) alSourcei(c.source, AL_LOOPING, c.loop ? AL_TRUE : AL_FALSE);
}

// The pointer is into a map node, so it survives other insertions and erasures, but it is good
// only while state is held and the entry exists.
Channel* FindChannel(Engine& e, Handle h) {
  auto it = e.channels.find(h);
  return it == e.channels.end() ? nullptr : &it->second;
}

Sample* FindSample(Engine& e, Handle h) {
  auto it = e.samples.find(h);
  return it == e.samples.end() ? nullptr : &it->second;
}

// OpenAL refuses to delete a buffer still attached to a source, and a source must be stopped
// before its queue can be cleared, hence the order. A sample's buffer is left alone because the
// Sample owns it and other channels may use it.
void DestroyChannel(Channel& c) {
  alSourceStop(c.source);
  alSourcei(c.source, AL_BUFFER, 0);
  alDeleteSources(1, &c.source);
  if (c.sample == 0) alDeleteBuffers(kStreamBuffers, c.buffers);
}

// ---- streams ---------------------------------------------------------------------------

// Decodes the next block into buffer; false when there is nothing more to play.
bool FillBuffer(Channel& c, ALuint buffer) {
  std::vector<int16_t> pcm(kStreamBufferFrames * c.stream_channels);
  size_t got = 0;
  bool rewound = false;
  // Reads until the block is full, so a short file can loop inside one buffer: a looping file of
  // 3000 frames fills 4096 with all 3000 and then its first 1096. Without a loop the last block is
  // simply shorter.
  while (got < kStreamBufferFrames && !c.ended) {
    const size_t n = c.decoder->Read(pcm.data() + got * c.stream_channels, kStreamBufferFrames - got);
    got += n;
    if (n > 0) {
      rewound = false;
      continue;
    }
    // A loop goes on from the first frame; a file that gives nothing after a rewind ends.
    if (!c.loop || rewound || !c.decoder->Rewind()) {
      // Needed to leave the loop: a decoder that yields no frames even after a rewind would
      // otherwise be rewound forever.
      c.ended = true;
    } else {
      rewound = true;
    }
  }
  // Returning before anything is uploaded leaves the buffer idle and queued_frames untouched.
  if (got == 0) return false;
  const ALenum format = c.stream_channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
  alBufferData(buffer, format, pcm.data(),
               static_cast<ALsizei>(got * c.stream_channels * sizeof(int16_t)), c.native_rate);
  // queued_frames mirrors the source's queue entry for entry: PumpStream pops one for each buffer
  // it unqueues, and FramesLeft relies on the sum.
  c.queued_frames.push_back(got);
  return true;
}

void QueueIdleBuffers(Channel& c) {
  while (!c.idle_buffers.empty() && !c.ended) {
    const ALuint b = c.idle_buffers.back();
    if (!FillBuffer(c, b)) break;
    // Taken off the idle list only after a successful fill, so a buffer that got no data is not
    // lost.
    c.idle_buffers.pop_back();
    alSourceQueueBuffers(c.source, 1, &b);
  }
}

// Takes the stream back to its first frame with an empty queue. A failed rewind leaves ended set,
// so nothing is queued and the next pump pass treats the play as finished.
void ResetStream(Channel& c) {
  alSourceStop(c.source);
  // Detaches the whole queue at once, played or not, which is why all four buffers can be listed
  // as idle on the next line.
  alSourcei(c.source, AL_BUFFER, 0);
  c.idle_buffers.assign(std::begin(c.buffers), std::end(c.buffers));
  c.queued_frames.clear();
  c.ended = !c.decoder->Rewind();
  c.synced = false;
}

// The ratio of the wanted rate to the data's own: 22050 on 44100 Hz data gives 0.5, and 100000 on
// 8000 Hz data gives 12.5, held to 10. The frame conversions below use the same limited value as
// the source.
float Pitch(const Channel& c) {
  const float rate = c.frequency > 0 ? static_cast<float>(c.frequency) : c.native_rate;
  return std::clamp(rate / c.native_rate, 0.01f, 10.0f);
}

// Output frames a stream whose decoder has ended still plays.
size_t FramesLeft(const Engine& e, const Channel& c) {
  size_t left = 0;
  for (size_t f : c.queued_frames) left += f;
  ALint offset = 0;
  alGetSourcei(c.source, AL_SAMPLE_OFFSET, &offset);
  // The offset counts from the start of the queue, as queued_frames does. It is capped at the sum
  // because an unsigned subtraction would wrap.
  left -= std::min(left, static_cast<size_t>(std::max(offset, 0)));
  // For example, blocks of 4096 and 1000 frames at offset 3096 leave 2000 source frames; at 22050
  // Hz, normal pitch and 44100 Hz output that is 4000 output frames.
  const double out = static_cast<double>(left) * e.frequency / (c.native_rate * Pitch(c));
  return static_cast<size_t>(std::ceil(out));
}

// A stream started from an end callback plays first the frames of silence the ending
// stream has left, queued ahead of its sound on its own source: both sources run on the
// mixer's clock, so the new sound starts on the sample after the last of the old.
void QueueHandover(Engine& e, Channel& c) {
  // Only a play made on the callback's own thread is delayed. A play that another thread makes at
  // the same moment starts at once, as does a stream already marked as playing.
  if (e.handover_thread != std::this_thread::get_id() || e.handover_frames == 0 ||
      c.playing || c.idle_buffers.empty()) {
    return;
  }
  // The reverse of FramesLeft, using the new stream's rate and pitch: 4000 output frames at 44100
  // Hz become 2000 frames of silence for a 22050 Hz stream. The source plays the silence at that
  // stream's pitch too, so it lasts the same time.
  const auto frames = static_cast<size_t>(
      std::lround(static_cast<double>(e.handover_frames) * c.native_rate * Pitch(c) / e.frequency));
  if (frames == 0) return;
  const std::vector<int16_t> silence(frames * c.stream_channels, 0);
  const ALuint b = c.idle_buffers.back();
  c.idle_buffers.pop_back();
  alBufferData(b, c.stream_channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, silence.data(),
               static_cast<ALsizei>(silence.size() * sizeof(int16_t)), c.native_rate);
  // The silence is counted like sound, so the stream's own FramesLeft stays right while it is
  // still in the queue.
  c.queued_frames.push_back(frames);
  alSourceQueueBuffers(c.source, 1, &b);
}

// The end callbacks run once a play: just before the stream runs dry (within
// `handover` output frames), or when it has run dry.
void FireSyncs(Channel& c, size_t lead, std::vector<PendingSync>* fired) {
  if (c.synced) return;
  // Marked before the callbacks run, so the later pass that finds the queue empty does not fire
  // them again. ResetStream clears it for the next play.
  c.synced = true;
  for (const Sync& s : c.syncs) fired->push_back({s, c.id, lead});
}

// One refill pass: takes back played buffers, fills and queues them, then looks at the source. The
// checks must follow the refill, since an empty queue means the end only once the decoder has had
// its chance to add more.
void PumpStream(const Engine& e, Channel& c, size_t handover, std::vector<PendingSync>* fired) {
  if (!c.playing) return;
  ALint processed = 0;
  alGetSourcei(c.source, AL_BUFFERS_PROCESSED, &processed);
  for (; processed > 0; --processed) {
    ALuint b = 0;
    alSourceUnqueueBuffers(c.source, 1, &b);
    c.idle_buffers.push_back(b);
    if (!c.queued_frames.empty()) c.queued_frames.pop_front();
  }
  QueueIdleBuffers(c);
  ALint queued = 0;
  ALint state = AL_STOPPED;
  alGetSourcei(c.source, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(c.source, AL_SOURCE_STATE, &state);
  // Nothing is queued and nothing could be added, so the play is over. If the callbacks already
  // ran ahead of the end, FireSyncs does nothing here.
  if (queued == 0) {
    c.playing = false;
    FireSyncs(c, 0, fired);
    return;
  }
  if (state != AL_PLAYING) alSourcePlay(c.source);  // the start, or after running dry
  // The remaining length is known only once the decoder has ended; before that, more blocks may
  // follow.
  if (c.ended && !c.syncs.empty() && !c.synced) {
    const size_t left = FramesLeft(e, c);
    if (left <= handover) FireSyncs(c, left, fired);
  }
}

// Refills every stream and gathers the end callbacks due; state must be held.
std::vector<PendingSync> PumpAll(Engine& e, size_t handover) {
  std::vector<PendingSync> fired;
  for (auto& [h, c] : e.channels) {
    if (c.sample == 0) PumpStream(e, c, handover, &fired);
  }
  return fired;
}

// Calls the callbacks with state released but dispatch held by the caller. The thread and lead are
// published around each call so that ChannelPlay, when called from inside it, can line up the
// following stream.
void RunSyncs(Engine& e, const std::vector<PendingSync>& fired) {
  for (const PendingSync& p : fired) {
    {
      std::lock_guard<std::mutex> lock(e.state);
      e.handover_thread = std::this_thread::get_id();
      e.handover_frames = p.lead;
    }
    p.sync.proc(p.sync.id, p.channel, 0, p.sync.user);
    std::lock_guard<std::mutex> lock(e.state);
    // A default thread id matches no running thread, so later plays get no silence.
    e.handover_thread = {};
    e.handover_frames = 0;
  }
}

void PumpThread() {
  Engine& e = E();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(e.state);
      // Waits with state released and returns early when Free sets quit.
      if (e.wake.wait_for(lock, kPumpPeriod, [&] { return e.quit; })) return;
    }
    // Taken only after the wait has let go of state; locking dispatch while holding state could
    // deadlock with StreamFree, which takes them the other way round.
    std::lock_guard<std::recursive_mutex> calls(e.dispatch);
    std::vector<PendingSync> fired;
    {
      std::lock_guard<std::mutex> lock(e.state);
      // Free may have set quit while this thread was waiting for dispatch.
      if (e.quit) return;
      fired = PumpAll(e, kDeviceHandoverFrames);
    }
    RunSyncs(e, fired);
  }
}

// ALSA's error handler, as alsa-lib declares it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* format, ...);
using AlsaSetHandler = int (*)(AlsaErrorHandler handler);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA and OpenAL Soft each print their complaints to stderr; the
// caller says it in one line instead. A user's own ALSOFT_LOGLEVEL is kept. OpenAL loads
// the same libasound later, so the handler set here is the one it meets.
void QuietAudioLibraries() {
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (alsa == nullptr) return;
  auto set = reinterpret_cast<AlsaSetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set != nullptr) set(IgnoreAlsaError);
  // Kept loaded: closing it would drop the handler with the library.
}

bool OpenLoopback(Engine& e, int frequency, std::string* error) {
  // Looked up with a null device because the function that opens the device is itself one of them.
  auto open = reinterpret_cast<LoopbackOpen>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  e.render = reinterpret_cast<RenderSamples>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (open == nullptr || e.render == nullptr) {
    *error = "OpenAL has no loopback device";
    return false;
  }
  e.device = open(nullptr);
  if (e.device == nullptr) {
    *error = "the loopback device did not open";
    return false;
  }
  // Fixes the layout Render writes: two 16-bit values a frame at the requested rate.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,     ALC_SHORT_SOFT,
                               ALC_FREQUENCY,            frequency,
                               ALC_HRTF_SOFT,            ALC_FALSE,
                               0};
  // May be null; Init checks the context for both kinds of output.
  e.context = alcCreateContext(e.device, attributes);
  return true;
}

}  // namespace

// Closes a previous session first, so it can be called again to change output or rate. The rate is
// held to 8000-192000 Hz, and error must point to a string because failures write to it.
bool Init(Output output, int frequency, std::string* error) {
  Engine& e = E();
  // Must come before the lock below, since Free locks state itself.
  Free();
  QuietAudioLibraries();
  std::lock_guard<std::mutex> lock(e.state);
  frequency = std::clamp(frequency, 8000, 192000);
  if (output == Output::kLoopback) {
    if (!OpenLoopback(e, frequency, error)) return false;
  } else {
    e.device = alcOpenDevice(nullptr);
    if (e.device == nullptr) {
      *error = "no audio output device could be opened";
      return false;
    }
    const ALCint attributes[] = {ALC_FREQUENCY, frequency, 0};
    e.context = alcCreateContext(e.device, attributes);
  }
  if (e.context == nullptr || alcMakeContextCurrent(e.context) == ALC_FALSE) {
    *error = "the audio context could not be made";
    if (e.context != nullptr) alcDestroyContext(e.context);
    alcCloseDevice(e.device);
    e.context = nullptr;
    e.device = nullptr;
    return false;
  }
  e.open = true;
  e.output = output;
  e.frequency = frequency;
  e.stream_volume = e.sample_volume = 100;
  e.rolloff = 1.0f;
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  // A new context starts with its own listener gain, so the kept output volume is applied again.
  ApplyListenerGain();
  if (output == Output::kDevice) {
    // Cleared before the thread starts; Free left it set, and the pump would return at once.
    e.quit = false;
    e.pump = std::thread(PumpThread);
  }
  return true;
}

void Free() {
  Engine& e = E();
  {
    std::lock_guard<std::mutex> lock(e.state);
    // Set under the lock so that the pump cannot miss it between testing quit and going to sleep.
    e.quit = true;
  }
  e.wake.notify_all();
  // Joined with neither mutex held, because the pump may need both to finish its pass.
  if (e.pump.joinable()) e.pump.join();
  // On loopback there is no thread to join; this waits for a Render running on another thread.
  std::lock_guard<std::recursive_mutex> calls(e.dispatch);
  std::lock_guard<std::mutex> lock(e.state);
  // Nothing to release if Init was never called or failed; Init closes what it opened on failure.
  if (!e.open) return;
  // Channels go before samples because their sources still hold the samples' buffers.
  for (auto& [h, c] : e.channels) DestroyChannel(c);
  for (auto& [h, s] : e.samples) alDeleteBuffers(1, &s.buffer);
  e.channels.clear();
  e.samples.clear();
  // OpenAL does not destroy a context that is current, and the device can be closed only after its
  // contexts are gone.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(e.context);
  alcCloseDevice(e.device);
  e.context = nullptr;
  e.device = nullptr;
  e.render = nullptr;
  e.open = false;
}

bool IsOpen() {
  std::lock_guard<std::mutex> lock(E().state);
  return E().open;
}

int Frequency() {
  std::lock_guard<std::mutex> lock(E().state);
  return E().frequency;
}

bool Start() { return IsOpen(); }

bool Stop() {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  if (!e.open) return false;
  for (auto& [h, c] : e.channels) {
    alSourceStop(c.source);
    // Without this the next pump pass would see a stopped source and start the stream again.
    c.playing = false;
  }
  return true;
}

int GetVolume() { return g_output_volume.load(); }

bool SetVolume(int percent) {
  if (percent < 0 || percent > 100) return false;
  g_output_volume = percent;
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  // OpenAL calls need a current context. While closed, the value is only stored and Init applies
  // it.
  if (e.open) ApplyListenerGain();
  return true;
}

namespace {
bool SetGlobalVolume(int percent, bool streams) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  if (!e.open || percent < 0 || percent > 100) return false;
  (streams ? e.stream_volume : e.sample_volume) = percent;
  // Gain is recomputed for both kinds of channel; those the change does not concern just get the
  // same value again.
  for (auto& [h, c] : e.channels) ApplyGain(e, c);
  return true;
}
}  // namespace

bool SetStreamVolume(int percent) { return SetGlobalVolume(percent, true); }
bool SetSampleVolume(int percent) { return SetGlobalVolume(percent, false); }

bool Set3DFactors(float distance, float rolloff, float doppler) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  if (!e.open) return false;
  // Scales the units through the speed of sound: a distance factor of 2 gives 343.3 / 2 = 171.65
  // units a second. Zero is skipped along with negatives because it would divide by zero.
  if (distance > 0) alSpeedOfSound(343.3f / distance);
  // Only stored; sources get it when ApplyPlacement next runs, for example from Apply3D. The other
  // two factors act at once.
  if (rolloff >= 0) e.rolloff = rolloff;
  if (doppler >= 0) alDopplerFactor(doppler);
  return true;
}

bool Apply3D() {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  if (!e.open) return false;
  for (auto& [h, c] : e.channels) ApplyPlacement(e, c);
  return true;
}

// ---- samples ---------------------------------------------------------------------------

Handle SampleLoad(const uint8_t* data, size_t size, int max, uint32_t flags) {
  Pcm pcm;
  std::string error;
  // Decoding and the mixdown run before state is locked, so a long file does not hold up the pump.
  if (!DecodeAll(data, size, kMaxSampleFrames, &pcm, &error)) return 0;
  if ((flags & k3D) && pcm.channels == 2) {
    // Only a single channel can be placed in space.
    const size_t frames = pcm.frames();
    for (size_t i = 0; i < frames; ++i) {
      // Works in place because the write index never passes the reads: frame 3 reads values 6 and
      // 7 and writes value 3. The sum is an int, so two loud values do not overflow.
      pcm.samples[i] = static_cast<int16_t>((pcm.samples[2 * i] + pcm.samples[2 * i + 1]) / 2);
    }
    pcm.samples.resize(frames);
    pcm.channels = 1;
  }
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  if (!e.open || max < 1) return 0;
  Sample s;
  // Clears any older error, so that the checks below report only these calls.
  alGetError();
  alGenBuffers(1, &s.buffer);
  if (alGetError() != AL_NO_ERROR) return 0;
  alBufferData(s.buffer, pcm.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
               pcm.samples.data(), static_cast<ALsizei>(pcm.samples.size() * sizeof(int16_t)),
               pcm.rate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &s.buffer);
    return 0;
  }
  s.id = e.next_handle++;
  s.native_rate = pcm.rate;
  s.info.frequency = pcm.rate;
  s.info.flags = flags;
  s.info.max = max;
  const Handle id = s.id;
  e.samples.emplace(id, std::move(s));
  return id;
}

Handle SampleLoadFile(const std::string& path, int max, uint32_t flags) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return SampleLoad(bytes.data(), bytes.size(), max, flags);
}

bool SampleFree(Handle sample) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  Sample* s = FindSample(e, sample);
  if (s == nullptr) return false;
  // Erasing from e.channels leaves this list intact; the list goes away with the sample below.
  for (Handle ch : s->channels) {
    if (Channel* c = FindChannel(e, ch)) {
      DestroyChannel(*c);
      e.channels.erase(ch);
    }
  }
  alDeleteBuffers(1, &s->buffer);
  e.samples.erase(sample);
  return true;
}

bool SampleStop(Handle sample) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  Sample* s = FindSample(e, sample);
  if (s == nullptr) return false;
  for (Handle ch : s->channels) {
    if (Channel* c = FindChannel(e, ch)) alSourceStop(c->source);
  }
  return true;
}

bool SampleGetInfo(Handle sample, SampleInfo* info) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  Sample* s = FindSample(e, sample);
  if (s == nullptr || info == nullptr) return false;
  *info = s->info;
  return true;
}

bool SampleSetInfo(Handle sample, const SampleInfo& info) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  Sample* s = FindSample(e, sample);
  if (s == nullptr) return false;
  s->info.frequency = std::clamp(info.frequency, 100, 100000);
  s->info.volume = std::clamp(info.volume, 0, 100);
  s->info.pan = std::clamp(info.pan, -100, 100);
  // k3D stays as loaded, since it decided the mixdown. With k3D loaded, passing kLoop gives 0x8 |
  // 0x4 = 0xC. The max field is not taken over either.
  s->info.flags = (s->info.flags & k3D) | (info.flags & kLoop);
  s->info.min_distance = info.min_distance;
  s->info.max_distance = info.max_distance;
  return true;
}

// Reuses the source of a channel that is not playing, or makes a new one while fewer than max
// exist. Any state but playing counts as idle, including a channel that was handed out and not yet
// started.
Handle SampleGetChannel(Handle sample) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  Sample* s = FindSample(e, sample);
  if (s == nullptr) return 0;
  // An idle channel of the sample is taken over under a new handle, so the old handle no
  // longer reaches the new playback.
  Channel c;
  for (auto it = s->channels.begin(); it != s->channels.end(); ++it) {
    Channel* old = FindChannel(e, *it);
    ALint state = AL_STOPPED;
    if (old != nullptr) alGetSourcei(old->source, AL_SOURCE_STATE, &state);
    if (old == nullptr || state == AL_PLAYING) continue;
    // The source moves to the new channel with the sample's buffer still attached, so the old
    // entry is erased without DestroyChannel.
    c.source = old->source;
    e.channels.erase(*it);
    s->channels.erase(it);
    // The erase has invalidated the iterator, so the loop must not go on.
    break;
  }
  if (c.source == 0) {
    if (static_cast<int>(s->channels.size()) >= s->info.max) return 0;
    alGetError();
    alGenSources(1, &c.source);
    if (alGetError() != AL_NO_ERROR) return 0;
    alSourcei(c.source, AL_BUFFER, static_cast<ALint>(s->buffer));
  }
  c.id = e.next_handle++;
  c.sample = s->id;
  c.native_rate = s->native_rate;
  c.frequency = s->info.frequency;
  c.volume = s->info.volume;
  c.pan = s->info.pan;
  c.loop = (s->info.flags & kLoop) != 0;
  c.positional = (s->info.flags & k3D) != 0;
  c.min_distance = s->info.min_distance;
  c.max_distance = s->info.max_distance;
  // A reused source may be paused or stopped partway; this puts it back at the first frame.
  alSourceRewind(c.source);
  ApplyAll(e, c);
  s->channels.push_back(c.id);
  const Handle id = c.id;
  e.channels.emplace(id, std::move(c));
  return id;
}

// ---- streams ---------------------------------------------------------------------------

namespace {
Handle MakeStream(std::vector<uint8_t> owned, const uint8_t* data, size_t size, uint32_t flags) {
  Channel c;
  c.owned = std::move(owned);
  if (!c.owned.empty()) {
    // Taken after the move into c. Moving the vector into the map later keeps its heap block, so
    // the decoder's data does not change address.
    data = c.owned.data();
    size = c.owned.size();
  }
  std::string error;
  c.decoder = OpenDecoder(data, size, &error);
  if (!c.decoder) return 0;
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  if (!e.open) return 0;
  alGetError();
  alGenSources(1, &c.source);
  if (alGetError() != AL_NO_ERROR) return 0;
  alGenBuffers(kStreamBuffers, c.buffers);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteSources(1, &c.source);
    return 0;
  }
  c.id = e.next_handle++;
  c.native_rate = c.decoder->rate();
  c.stream_channels = c.decoder->channels();
  c.loop = (flags & kLoop) != 0;
  // A stereo stream given k3D plays unplaced; unlike SampleLoad, nothing here mixes it down.
  c.positional = (flags & k3D) != 0 && c.stream_channels == 1;
  c.idle_buffers.assign(std::begin(c.buffers), std::end(c.buffers));
  ApplyAll(e, c);
  const Handle id = c.id;
  e.channels.emplace(id, std::move(c));
  return id;
}
}  // namespace

Handle StreamCreate(const uint8_t* data, size_t size, uint32_t flags) {
  if (data == nullptr) return 0;
  return MakeStream({}, data, size, flags);
}

Handle StreamCreateFile(const std::string& path, uint32_t flags) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // MakeStream reads an empty vector as "use the caller's data", which is null here.
  if (bytes.empty()) return 0;
  return MakeStream(std::move(bytes), nullptr, 0, flags);
}

bool StreamFree(Handle stream) {
  Engine& e = E();
  // Waits for a callback on another thread to return, so the caller can release the stream's data
  // or the callback's user data afterwards. Inside a callback it passes straight through.
  std::lock_guard<std::recursive_mutex> calls(e.dispatch);
  std::lock_guard<std::mutex> lock(e.state);
  Channel* c = FindChannel(e, stream);
  if (c == nullptr || c->sample != 0) return false;
  DestroyChannel(*c);
  e.channels.erase(stream);
  return true;
}

// ---- channels --------------------------------------------------------------------------

bool ChannelPlay(Handle channel, bool restart) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  Channel* c = FindChannel(e, channel);
  if (c == nullptr) return false;
  if (c->sample != 0) {
    if (restart) alSourceRewind(c->source);
    alSourcePlay(c->source);
    return true;
  }
  // Once the decoder has ended there is nothing further to queue, so the stream starts over even
  // without restart.
  if (restart || c->ended) ResetStream(*c);
  // The silence has to be queued before the first sound block, or it would play after it.
  QueueHandover(e, *c);
  QueueIdleBuffers(*c);
  // Set even when nothing could be queued: the next pump pass then finds the queue empty, ends the
  // play and fires its callbacks.
  c->playing = true;
  alSourcePlay(c->source);
  return true;
}

bool ChannelStop(Handle channel) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  Channel* c = FindChannel(e, channel);
  if (c == nullptr) return false;
  // A stream stays paused with its queue, so a later play without restart can go on from there. A
  // sample channel is also stopped and begins again from its first frame.
  alSourcePause(c->source);
  if (c->sample != 0) alSourceStop(c->source);
  c->playing = false;
  return true;
}

int ChannelIsActive(Handle channel) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  Channel* c = FindChannel(e, channel);
  if (c == nullptr) return 0;
  // The flag is used because a stream's source can stop for a moment when it runs dry, before the
  // pump restarts it.
  if (c->sample == 0) return c->playing ? 1 : 0;
  ALint state = AL_STOPPED;
  alGetSourcei(c->source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING ? 1 : 0;
}

bool ChannelSetFlags(Handle channel, uint32_t flags) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  Channel* c = FindChannel(e, channel);
  if (c == nullptr) return false;
  c->loop = (flags & kLoop) != 0;
  if (c->sample != 0) {
    alSourcei(c->source, AL_LOOPING, c->loop ? AL_TRUE : AL_FALSE);
  } else if (c->loop && c->ended) {
    // The last block is queued already: carry on from the first frame behind it.
    c->ended = !c->decoder->Rewind();
    // After a successful rewind the stream has a new end ahead, so its callbacks may run again. If
    // the rewind failed, the mark keeps its value.
    c->synced = c->ended && c->synced;
  }
  return true;
}

bool ChannelSetAttributes(Handle channel, int frequency, int volume, int pan) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  Channel* c = FindChannel(e, channel);
  if (c == nullptr) return false;
  // Zero is kept as the mark for the data's own rate instead of being raised to 100.
  if (frequency != -1) c->frequency = frequency == 0 ? 0 : std::clamp(frequency, 100, 100000);
  if (volume != -1) c->volume = std::clamp(volume, 0, 100);
  if (pan != -1) c->pan = std::clamp(pan, -100, 100);
  ApplyGain(e, *c);
  ApplyPitch(*c);
  ApplyPlacement(e, *c);
  return true;
}

bool ChannelGetAttributes(Handle channel, int* frequency, int* volume, int* pan) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  Channel* c = FindChannel(e, channel);
  if (c == nullptr) return false;
  // Reports the rate actually meant, so a channel set to 0 returns the data's own rate.
  if (frequency != nullptr) *frequency = c->frequency > 0 ? c->frequency : c->native_rate;
  if (volume != nullptr) *volume = c->volume;
  if (pan != nullptr) *pan = c->pan;
  return true;
}

// Only stores the values; Apply3D sends them to the sources, so several changes can take effect
// together. Angles above 360 and an outer volume above 100 are cut to those limits.
bool ChannelSet3DAttributes(Handle channel, int mode, float min, float max, int inner_angle,
                            int outer_angle, int outer_volume) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  Channel* c = FindChannel(e, channel);
  if (c == nullptr || !c->positional) return false;
  if (mode >= k3DNormal && mode <= k3DOff) c->mode = mode;
  if (min >= 0 && std::isfinite(min)) c->min_distance = min;
  if (max >= 0 && std::isfinite(max)) c->max_distance = max;
  if (inner_angle >= 0) c->inner_angle = std::min(inner_angle, 360);
  if (outer_angle >= 0) c->outer_angle = std::min(outer_angle, 360);
  if (outer_volume >= 0) c->outer_volume = std::min(outer_volume, 100);
  return true;
}

bool ChannelSet3DPosition(Handle channel, const Vec3* position, const Vec3* orientation,
                          const Vec3* velocity) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  Channel* c = FindChannel(e, channel);
  if (c == nullptr || !c->positional) return false;
  // A vector with a NaN or infinite part is dropped whole and the old one kept; the other vectors
  // are still taken and the call succeeds.
  const auto finite = [](const Vec3* v) {
    return std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z);
  };
  if (position != nullptr && finite(position)) c->position = *position;
  if (orientation != nullptr && finite(orientation)) c->orientation = *orientation;
  if (velocity != nullptr && finite(velocity)) c->velocity = *velocity;
  return true;
}

Handle ChannelSetEndSync(Handle channel, SyncProc proc, void* user) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.state);
  Channel* c = FindChannel(e, channel);
  if (c == nullptr || c->sample != 0 || proc == nullptr) return 0;
  const Handle id = e.next_handle++;
  // Adds to the callbacks already set, and they run in the order they were added. One added after
  // the current play has fired waits for the next play.
  c->syncs.push_back({id, proc, user});
  return id;
}

// Mixes in chunks, pumping the streams before each: 1200 frames are done as 512, 512 and 176.
// Dispatch is held throughout, so Free and StreamFree on other threads wait for the whole call.
size_t Render(int16_t* out, size_t frames) {
  Engine& e = E();
  std::lock_guard<std::recursive_mutex> calls(e.dispatch);
  size_t done = 0;
  while (done < frames) {
    const size_t chunk = std::min(kRenderChunkFrames, frames - done);
    // Streams that a callback starts get their first blocks before the mix; a callback
    // that keeps restarting an empty stream cannot hold the mix up.
    for (int round = 0; round < 4; ++round) {
      std::vector<PendingSync> fired;
      {
        std::lock_guard<std::mutex> lock(e.state);
        if (!e.open || e.render == nullptr) return done;
        // The chunk is the handover window, so the callbacks run before the mix in which their
        // stream ends, and a stream they start can sound within that same chunk.
        fired = PumpAll(e, chunk);
      }
      // With no callbacks run, nothing can have been started that needs another pass.
      if (fired.empty()) break;
      RunSyncs(e, fired);
    }
    std::lock_guard<std::mutex> lock(e.state);
    // Checked again because state was released and a callback may have closed the layer; the
    // frames already mixed are still reported.
    if (!e.open || e.render == nullptr) return done;
    e.render(e.device, out + done * 2, static_cast<ALCsizei>(chunk));
    done += chunk;
  }
  return done;
}

}  // namespace kelvo::audio
