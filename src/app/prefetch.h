// Decoding an asset root ahead of need, a little at a time, for a target where a long
// decode would freeze the page (the browser: everything of ours runs on its one main
// thread, the audio callback too). Plan lists the root's pictures and clips, those under
// the "first" prefixes (what the intro shows and plays) at the front. Step decodes in order
// until its time is used up and puts each result into the resource store, where a later
// load finds it.
//
// A clip outside the first prefixes is put into the store at once as an empty clip (no
// frames), so a scene that loads it gets its handle straight away; a voice of an empty
// clip does not start. Its decoding fills that very clip in, so each key is playable from
// the moment its clip is decoded. (Filling a clip in place is safe because the mixer runs
// on the same thread there.) A picture is put into the store only once it is decoded, with
// the smaller copies the build made of it ("<path>@1.png" and on) as its levels, from the
// level the surface needs on, as the store's own load gives it; a scene that needs it
// earlier loads it itself, as usual.
//
// Where the platform decodes elsewhere (its OffloadDecode: in the browser, its own
// decoders, which work off the main thread; a large picture takes tens of milliseconds to
// decode here, a clip ten, longer than the audio callback may wait), the items go there.
// They answer later, on this thread; what they could not decode after all is decoded here
// then.
#pragma once

#include <string>
#include <vector>

#include "engine/platform/platform.h"
#include "engine/resources/resources.h"

namespace app {

class Prefetch {
public:
    // The decoders beyond this thread (Platform::OffloadDecode); null: none, everything is
    // decoded here. They must outlive the prefetch's work.
    void SetOffload(engine::OffloadDecoder* offload) { offload_ = offload; }

    void Plan(engine::Resources& resources, const std::vector<std::string>& first);
    // Decodes (or hands to a decoder) until `budgetMs` milliseconds have passed, at least
    // one item.
    void Step(engine::Resources& resources, double budgetMs);
    // Decodes what is left of the first items at once, here.
    void FinishFirst(engine::Resources& resources);

    // Every item decoded, none still with a decoder.
    bool Done() const { return next_ >= items_.size() && away_ == 0; }
    int Decoded() const { return (int)next_ - away_; }
    int Away() const { return away_; }
    int Total() const { return (int)items_.size(); }

private:
    struct Item {
        std::string path;  // resource path: relative to the root, without the extension
        std::string file;  // the file under the root
        std::vector<std::string> levels;  // a picture's smaller copies, "@1" first
        bool clip = false;
        bool first = false;
        engine::AudioClipHandle placeholder;  // the empty clip already in the store
    };
    // Decodes here, or hands the item to its decoder unless `here`.
    void Decode(engine::Resources& resources, const Item& item, bool here);
    // Which levels of a picture are decoded: from `first` on, of one made width x height.
    struct Levels {
        int width = 0, height = 0, first = 0;
    };
    // A picture from a decoder, its first level and the chain after it: into the store as
    // its own load would have made it, or loaded here where the decoder failed.
    static void Store(engine::Resources& resources, const Item& item, const Levels& from, engine::TextureHandle picture,
                      std::vector<engine::TextureHandle>& levels);
    static void Store(engine::Resources& resources, const Item& item, engine::AudioClipHandle clip);

    std::vector<Item> items_;
    size_t next_ = 0;
    int away_ = 0;          // items with a decoder
    int picturesAway_ = 0;  // pictures among them
    static constexpr int kPicturesAway = 2;
    engine::OffloadDecoder* offload_ = nullptr;
};

}  // namespace app
