// The vector-shape renderer: soft-edged lines, circles, bands, discs, slices, rotators
// and rectangles in shape space (origin at the centre of the render target, y up, the
// target's height spanning -1 to 1), drawn at once with shaders over meshes that are
// built on first use and kept for the rest of the process.
#pragma once

#include <list>
#include <vector>

#include "engine/context.h"
#include "engine/math.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace Ostra {

using engine::Color;
using engine::Mat4;
using engine::MaterialHandle;
using engine::MeshHandle;
using engine::Rect;
using engine::RenderTargetHandle;
using engine::TextureHandle;
using engine::Vec3;

class GFX {
public:
    GFX() {}

    // Material slots, empty until the first call that needs them.
    static MaterialHandle ClearMaterial;
    static MaterialHandle LineMaterial;
    static MaterialHandle CircleMaterial;
    static MaterialHandle CircleBarMaterial;
    static MaterialHandle CircleFillMaterial;
    static MaterialHandle CircleSliceMaterial;
    static MaterialHandle RotatorMaterial;
    static MaterialHandle RectangleMaterial;
    static MaterialHandle RectangleArcMaterial;
    static MaterialHandle Material;  // the general-purpose slot ("Gfx/Shader/GfxShader")
    static MaterialHandle PolygonMaterial;

    // Mesh slots, each filled by the builder of the same name.
    static MeshHandle LineMesh;
    static MeshHandle CircleMesh;
    static MeshHandle CircleBarMesh;
    static MeshHandle CircleFillMesh;
    static MeshHandle CircleSliceMesh;
    static MeshHandle RotatorMesh;
    static MeshHandle RectangleMesh;
    static MeshHandle RectangleArcMesh;

    static void ClearScreen(Color color);
    static void ClearScreen(const RenderTargetHandle& renderTexture, Color color);

    static void DrawLine(Vec3 positionStart, Vec3 positionEnd, Color color, float blur);
    static void DrawCircle(Vec3 position, Color color, float size);
    static void DrawCircle(Vec3 position, Color color, float size, const Mat4& matrix);
    static void DrawCircleBar(Vec3 position, Color color, float sizeStart, float sizeEnd);
    static void DrawCircleFill(Vec3 position, Color color, float size);
    static void DrawCircleFill(Vec3 position, Color color, float size, const Mat4& matrix);

    static void DrawCircleSlice(Vec3 position, Color color, float sliceStart, float sliceEnd, float sizeStart,
                                float sizeEnd);
    static void DrawCircleSliceFill(Vec3 position, Color color, float sliceStart, float sliceEnd, float sizeStart,
                                    float sizeEnd);
    static void DrawCircleSliceFill(Vec3 position, Color color, float sliceStart, float sliceEnd, float sizeStart,
                                    float sizeEnd, const Mat4& matrix);
    static void DrawRotator(Vec3 position, Color color, float sizeStart, float sizeEnd);
    static void DrawRotator(Vec3 position, Color color, float sizeStart, float sizeEnd, const Mat4& matrix);

    static void DrawRectangle(Rect rectangle, Color color);
    static void DrawRectangleArc(Rect rectangle, Color color, float arc);
    static void DrawRectangleFill(Rect rectangle, Color color);
    static void DrawRectangleArcFill(Rect rectangle, Color color, float arc);

    static void DrawMesh(const MeshHandle& mesh, Color color, const Mat4& matrix);

    // A texture `size` texels wide and 1 high, 32-bit ARGB texels (0xAARRGGBB).
    static TextureHandle CreateTextureFromArray(const std::vector<uint32_t>& array, int size);
    static TextureHandle CreateTextureFromList(const std::list<uint32_t>& list, int size);

    // Empties every slot (tests that count what a first call makes).
    static void ResetSlots();

private:
    // Shared by the shapes (gfx.cpp).
    static float Aspect();
    static float AliasDistance(float blur);
    static void FillSlot(MaterialHandle& slot, const char* shaderPath);
    static void DrawStoredMesh(const MaterialHandle& material, const MeshHandle& mesh);

    // Mesh builders, one per mesh slot.
    static MeshHandle CreateLineMesh();         // gfx_circles.cpp
    static MeshHandle CreateCircleMesh();       // gfx_circles.cpp
    static MeshHandle CreateCircleBarMesh();    // gfx_circles.cpp
    static MeshHandle CreateCircleFillMesh();   // gfx_circles.cpp
    static MeshHandle CreateCircleSliceMesh();  // gfx_slices.cpp
    static MeshHandle CreateRotatorMesh();      // gfx_slices.cpp
    static MeshHandle CreateRectangleMesh();    // gfx_rectangles.cpp
    static MeshHandle CreateRectangleArcMesh(); // gfx_rectangles.cpp
};

}  // namespace Ostra
