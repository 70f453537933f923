// The scene graph.
#include "engine/scene/scene.h"

#include <algorithm>

#include "engine/context.h"

namespace engine {

// Keeps two lists in step: each object owns its components, while the scene holds raw pointers to
// them in one flat list that the Start, Update and GUI sweeps walk. Removal during a frame only
// sets flags on an object and its descendants, which the sweeps and name lookup then skip.
// FlushRemovals later calls the Removed hooks and frees the memory, so it must run outside those
// sweeps.
Context& Component::Ctx() const { return object_->GetScene().Ctx(); }

void SceneObject::SetParent(SceneObject* parent) {
    if (parent_ == parent) return;
    if (parent_) {
        auto& c = parent_->children_;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
}

void SceneObject::Attach(std::unique_ptr<Component> c) {
    c->object_ = this;
    scene_->components_.push_back(c.get());
    components_.push_back(std::move(c));
}

Scene::Scene(Context& ctx, std::string name) : ctx_(ctx), name_(std::move(name)) {}

Scene::~Scene() { DestroyAll(); }

SceneObject* Scene::CreateObject(std::string_view name) {
    auto o = std::make_unique<SceneObject>();
    o->scene_ = this;
    o->name_ = std::string(name);
    objects_.push_back(std::move(o));
    return objects_.back().get();
}

SceneObject* Scene::Find(std::string_view name) const {
    for (auto& o : objects_)
        if (!o->removed_ && o->name_ == name) return o.get();
    return nullptr;
}

void Scene::MarkRemoved(SceneObject* o) {
    if (o->removed_) return;
    o->removed_ = true;
    for (auto& c : o->components_) c->destroyed_ = true;
    for (SceneObject* child : o->children_) MarkRemoved(child);
}

void Scene::Remove(SceneObject* object) {
    if (!object || object->scene_ != this) return;
    MarkRemoved(object);
    pendingRemovals_ = true;
}

// Indexing and rereading the size matter here, since a Start that adds a component may reallocate
// the vector.
void Scene::StartPending() {
    // Components added by a Start are started in the same sweep.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c->started_ || c->destroyed_) continue;
        c->started_ = true;
        c->Start();
    }
}

void Scene::UpdateAll() {
    // The count is taken once: with 5 components, a sixth added by an Update waits for
    // StartPending.
    size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        if (c->started_ && !c->destroyed_) c->Update();
    }
}

void Scene::GuiAll() {
    size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        if (c->started_ && !c->destroyed_) c->GuiPass();
    }
}

void Scene::FlushRemovals() {
    if (!pendingRemovals_) return;
    pendingRemovals_ = false;
    for (auto& o : objects_) {
        if (!o->removed_) continue;
        for (auto& c : o->components_) c->Removed();
    }
    // Drop the raw pointers while their components still exist, as the test reads destroyed_
    // through them.
    components_.erase(std::remove_if(components_.begin(), components_.end(),
                                     [](Component* c) { return c->destroyed_; }),
                      components_.end());
    // Only the top of a removed subtree is unlinked: if A stays and B with its child C goes, B
    // leaves A's list and C is skipped.
    for (auto& o : objects_) {
        if (!o->removed_ || !o->parent_ || o->parent_->removed_) continue;
        auto& siblings = o->parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), o.get()), siblings.end());
    }
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [](const std::unique_ptr<SceneObject>& o) { return o->removed_; }),
                   objects_.end());
}

void Scene::DestroyAll() {
    // Everything is marked before the first Removed runs, so Find returns nothing from inside
    // those hooks.
    for (auto& o : objects_) MarkRemoved(o.get());
    for (auto& o : objects_)
        for (auto& c : o->components_) c->Removed();
    components_.clear();
    objects_.clear();
}

}  // namespace engine
