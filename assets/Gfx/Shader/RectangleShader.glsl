// Soft rectangle outline. The mesh is the unit square 32 times over, each copy with its
// fringe offset f in z; a copy is the rectangle grown by f x "AliasDistance" on every
// side (shrunk for f < 0), and the copies fade with |f|, so that together they give an
// edge that runs out over a few pixels on both sides of the outline.
// @vertex
in vec3 a_Position;
uniform float X;
uniform float Y;
uniform float Width;
uniform float Height;
uniform float AliasDistance;
uniform float Aspect;
uniform vec4 Color;
out vec4 v_Color;
void main() {
    float f = a_Position.z;
    // Outward from the rectangle's middle, also when a width or height is negative.
    vec2 outward = vec2((a_Position.x * 2.0 - 1.0) * (Width < 0.0 ? -1.0 : 1.0),
                        (a_Position.y * 2.0 - 1.0) * (Height < 0.0 ? -1.0 : 1.0));
    vec2 p = vec2(X + a_Position.x * Width, Y + a_Position.y * Height) + outward * f * AliasDistance;
    // The same fade as the soft line's: the copies at offset 0 are the outline at full
    // strength, the others fade with the square of 1 - |f|.
    float fade = 1.0 - abs(f);
    float strength = f == 0.0 ? 1.0 : 0.25 * fade * fade;
    v_Color = vec4(Color.rgb, Color.a * strength);
    gl_Position = vec4(p.x * Aspect, p.y, 0.0, 1.0);
}
// @fragment
in vec4 v_Color;
out vec4 fragColor;
void main() {
    fragColor = v_Color;
}
