// The functions of tonvale_library.js (the page's side of the browser backend), as the
// backend's C++ calls them, and the C++ functions that the library calls back, which the
// link exports (web.cmake names them). Everything here is the backend's own: the program
// reaches the page through page.h and the decoders through Platform::OffloadDecode.
#pragma once

#include <cstdint>

extern "C" {

// Audio: the page's AudioContext, made in the tap that started the run.
int tonvale_audio_open(int frames);    // the script processor's period in frames, 0: no Web Audio
int tonvale_audio_state();             // 0 closed (or none), 1 suspended, 2 running
void tonvale_audio_suspend(int suspend);
void tonvale_audio_pull(float* out, int frames);  // called back for every period

// The browser's decoders: 0 when they do not take the file (at `name` in the bundle).
int tonvale_decode_picture(int id, const char* name);
int tonvale_decode_clip(int id, const char* name);
// Called back: where a decoded item's data goes, then that it is there (`ok`) or not.
uint8_t* tonvale_picture_pixels(int id, int width, int height);
int16_t* tonvale_clip_samples(int id, int channels, int frames, int rate);
void tonvale_picture_done(int id, int ok);
void tonvale_clip_done(int id, int ok);

// What the page shows and counts.
void tonvale_page_ready(int items);
void tonvale_page_failed(const char* message);
void tonvale_page_trace(const char* line);
void tonvale_page_decoded(int done, int total);
void tonvale_page_started();
void tonvale_page_context_lost();
void tonvale_page_frame(int frames, double ms);
void tonvale_start();  // called back by the start overlay's tap
}
