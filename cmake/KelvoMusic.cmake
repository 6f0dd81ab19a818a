# The music: the nocturne's notation (ABC) compiled to MIDI by abc2midi (Debian's abcmidi),
# rendered by FluidSynth with the FluidR3 General MIDI SoundFont (fluid-soundfont-gm), then
# cut into its opening and its seamless loop, levelled and encoded by kelvo-music. The
# result is cached under a hash of the notation, the SoundFont, the programs and these
# settings (tools/kelvo-music/render_music.cmake), so only a change renders it again.

find_program(KELVO_ABC2MIDI abc2midi DOC "abc2midi from Debian's abcmidi")
find_program(KELVO_FLUIDSYNTH fluidsynth DOC "FluidSynth, to render the music")
find_file(KELVO_SOUNDFONT FluidR3_GM.sf2 PATHS /usr/share/sounds/sf2 /usr/share/soundfonts
          DOC "The FluidR3 General MIDI SoundFont (Debian's fluid-soundfont-gm)")
if(NOT KELVO_ABC2MIDI OR NOT KELVO_FLUIDSYNTH OR NOT KELVO_SOUNDFONT)
  message(FATAL_ERROR "The music needs abc2midi, fluidsynth and FluidR3_GM.sf2 (install "
                      "abcmidi, fluidsynth and fluid-soundfont-gm, or set KELVO_ABC2MIDI, "
                      "KELVO_FLUIDSYNTH and KELVO_SOUNDFONT)")
endif()
set(KELVO_MUSIC_CACHE "${CMAKE_BINARY_DIR}/music-cache" CACHE PATH
    "Where rendered music is kept by the hash of its notation, SoundFont and settings")

set(KELVO_MUSIC_NOTATION "${CMAKE_SOURCE_DIR}/tools/kelvo-music/nocturne.abc")
set(KELVO_MUSIC_DIR "${CMAKE_BINARY_DIR}/music")
set(KELVO_MUSIC_STAMP "${CMAKE_BINARY_DIR}/music.stamp")
# Reverb of a quiet hall; chorus off: its sweep would not line up from one pass of the loop
# to the next. The gain leaves headroom in the float rendering; the cutter levels it.
set(kelvo_fluid_settings
  synth.gain=0.5 synth.chorus.active=0 synth.reverb.active=1 synth.reverb.room-size=0.7
  synth.reverb.damp=0.35 synth.reverb.width=0.9 synth.reverb.level=0.7 synth.polyphony=256)
# Eight bars of opening, rising from silence over its first 3 s, and forty of loop; the loop
# at -15.5 LUFS, its true peak at most -1.5 dBTP; Vorbis quality 5; a half-second cross-fade
# where each part runs into the loop.
set(kelvo_cut_args
  --start-bars 8 --loop-bars 40 --loudness -15.5 --ceiling -1.5 --quality 0.5 --crossfade 0.5
  --fade-in 3)
list(JOIN kelvo_fluid_settings "|" kelvo_fluid_joined)
list(JOIN kelvo_cut_args "|" kelvo_cut_joined)

# What to render and how, in one file: the build reads it, and so does the test that
# renders the piece again from scratch.
set(KELVO_MUSIC_RECIPE "${CMAKE_BINARY_DIR}/music-recipe.cmake")
file(GENERATE OUTPUT "${KELVO_MUSIC_RECIPE}" CONTENT
"set(ABC [[${KELVO_MUSIC_NOTATION}]])
set(SOUNDFONT [[${KELVO_SOUNDFONT}]])
set(ABC2MIDI [[${KELVO_ABC2MIDI}]])
set(FLUIDSYNTH [[${KELVO_FLUIDSYNTH}]])
set(CUTTER [[$<TARGET_FILE:kelvo-music>]])
set(START_NAME nocturne_start.ogg)
set(LOOP_NAME nocturne_loop.ogg)
set(RATE 44100)
set(FLUID_SETTINGS [[${kelvo_fluid_joined}]])
set(CUT_ARGS [[${kelvo_cut_joined}]])
")

add_custom_command(
  OUTPUT "${KELVO_MUSIC_STAMP}"
  COMMAND "${CMAKE_COMMAND}"
          "-DRECIPE=${KELVO_MUSIC_RECIPE}"
          "-DCACHE_DIR=${KELVO_MUSIC_CACHE}"
          "-DWORK_DIR=${CMAKE_BINARY_DIR}/music-work"
          "-DOUT_DIR=${KELVO_MUSIC_DIR}/Data/Sound"
          "-DSTAMP=${KELVO_MUSIC_STAMP}"
          -P "${CMAKE_SOURCE_DIR}/tools/kelvo-music/render_music.cmake"
  DEPENDS "${KELVO_MUSIC_NOTATION}" "${KELVO_SOUNDFONT}" kelvo-music "${KELVO_MUSIC_RECIPE}"
          "${CMAKE_SOURCE_DIR}/tools/kelvo-music/render_music.cmake"
  COMMENT "Rendering the music (or taking it from the cache)"
  VERBATIM)
