// Decoding an asset root ahead of need, a few milliseconds at a time, for a target where a
// long decode would freeze the page (the browser: everything runs on its one main thread).
// Plan lists the root's pictures and clips, those under the "first" prefixes (what the
// intro shows and plays) at the front. Step decodes in order until its time is used up and
// puts each result into the resource store, where a later load finds it.
//
// A clip outside the first prefixes is put into the store at once as an empty clip (no
// frames), so a scene that loads it gets its handle straight away; a voice of an empty
// clip does not start. Step fills that very clip in when its turn comes, so each key is
// playable from the moment its clip is decoded. (Filling a clip in place is safe because
// the mixer runs on the same thread as Step there.) A picture is put into the store only
// once it is decoded; a scene that needs it earlier decodes it itself, as usual.
#pragma once

#include <string>
#include <vector>

#include "engine/resources/resources.h"

namespace app {

class Prefetch {
public:
    void Plan(engine::Resources& resources, const std::vector<std::string>& first);
    // Decodes until `budgetMs` milliseconds have passed (at least one item).
    void Step(engine::Resources& resources, double budgetMs);
    // Decodes what is left of the first items at once.
    void FinishFirst(engine::Resources& resources);

    bool Done() const { return next_ >= items_.size(); }
    int Decoded() const { return (int)next_; }
    int Total() const { return (int)items_.size(); }

private:
    struct Item {
        std::string path;  // resource path: relative to the root, without the extension
        bool clip = false;
        bool first = false;
        engine::AudioClipHandle placeholder;  // the empty clip already in the store
    };
    void DecodeOne(engine::Resources& resources, Item& item);

    std::vector<Item> items_;
    size_t next_ = 0;
};

}  // namespace app
