// The scene graph: named objects with a parent, children in creation order, a world
// position and components. Removal and scene loads are deferred to the end of the
// frame, so that no walk over children or components is ever disturbed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace engine {

class Context;
class Scene;
class SceneObject;

// A behaviour attached to a scene object. The engine calls Start once before the
// component's first Update, Update once every frame, and GuiPass once in every GUI pass.
class Component {
public:
    virtual ~Component() = default;
    virtual void Start() {}
    virtual void Update() {}
    virtual void GuiPass() {}
    // The component's object is being removed (end of frame, or the scene ends).
    virtual void Removed() {}

    SceneObject& Object() const { return *object_; }
    Context& Ctx() const;

private:
    friend class Scene;
    friend class SceneObject;
    SceneObject* object_ = nullptr;
    bool started_ = false;
    bool destroyed_ = false;
};

class SceneObject {
public:
    const std::string& Name() const { return name_; }
    SceneObject* Parent() const { return parent_; }
    void SetParent(SceneObject* parent);
    Vec3 Position() const { return position_; }
    void SetPosition(const Vec3& p) { position_ = p; }

    // Children in the order they were attached; removed children are counted until
    // the end of the frame in which they were removed.
    int ChildCount() const { return (int)children_.size(); }
    SceneObject* Child(int i) const { return children_[i]; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }

    bool IsRemoved() const { return removed_; }
    Scene& GetScene() const { return *scene_; }

private:
    friend class Scene;
    void Attach(std::unique_ptr<Component> c);

    Scene* scene_ = nullptr;
    std::string name_;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    Vec3 position_;
    std::vector<std::unique_ptr<Component>> components_;
    bool removed_ = false;
};

class Scene {
public:
    Scene(Context& ctx, std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name_; }
    Context& Ctx() const { return ctx_; }

    SceneObject* CreateObject(std::string_view name);
    // First object with that name that has not been removed, or nullptr.
    SceneObject* Find(std::string_view name) const;
    // Removes the object, its children and their components at the end of the frame.
    void Remove(SceneObject* object);
    int ObjectCount() const { return (int)objects_.size(); }

    // Runtime hooks, in frame order.
    void StartPending();  // Start of components that have not started yet, in creation order
    void UpdateAll();
    void GuiAll();
    void FlushRemovals();  // end of frame

private:
    friend class SceneObject;
    void MarkRemoved(SceneObject* o);
    void DestroyAll();

    Context& ctx_;
    std::string name_;
    std::vector<std::unique_ptr<SceneObject>> objects_;  // creation order
    std::vector<Component*> components_;                 // creation order
    bool pendingRemovals_ = false;
};

// Scene definitions by name: a definition creates the scene's objects and components.
using SceneDefinition = std::function<void(Scene&)>;

}  // namespace engine
