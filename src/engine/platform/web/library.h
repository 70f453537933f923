// The functions of tonvale_library.js (the page's side of the browser backend), as the
// backend's C++ calls them, and the C++ functions that the library calls back, which the
// link exports (web.cmake names them). Everything here is the backend's own: the program
// reaches the page through page.h and the decoders through Platform::OffloadDecode.
#pragma once

#include <cstdint>

extern "C" {

// Audio: the page's AudioContext (web/audio_loader.js made it, and the mixer's worklet
// where the browser has one; the start tap resumed it).
int tonvale_audio_worklet();  // 0: no worklet; else 1, plus 2 to post each command, 4 to probe
// The worklet's path: linked as soon as the worklet is there (its reports land in `voices`,
// Mixer::kSlots x 4, and `window`, 512), then joined to the graph at the start tap.
void tonvale_audio_open_worklet(int32_t* voices, float* window);
void tonvale_audio_connect_worklet();
int tonvale_audio_open_script(int frames);  // the script processor's period in frames, 0: no Web Audio
int tonvale_audio_state();                  // 0 closed, none or failed, 1 suspended, 2 running
void tonvale_audio_suspend(int suspend);
void tonvale_audio_post(const double* commands, int count);  // a batch of commands for the worklet
void tonvale_audio_wake();  // the batch goes once this task is done (tonvale_audio_flush)
// Clip `id` for the worklet: its samples are copied out when this returns.
void tonvale_audio_send_clip(int id, const int16_t* samples, int channels, int frames, int rate);
void tonvale_audio_probe(int slot, int generation, int position);  // the tests' record of a read position
// Called back: for every script-processor period, with the worklet's reports, and to send
// the batch.
void tonvale_audio_pull(float* out, int frames);
void tonvale_audio_report(int count, int hasWindow);
void tonvale_audio_flush();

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
// Runs tonvale_input_frame (called back) right after the input handler that calls it.
void tonvale_frame_after_input();
void tonvale_input_frame();
void tonvale_start();  // called back by the start overlay's tap
}
