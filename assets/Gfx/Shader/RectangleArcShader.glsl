// Soft outline of a rounded rectangle. The mesh is the unit circle 33 times over (the
// outline and 32 fringe copies); each vertex names its quarter in the texture
// coordinates (the corner selector), and is placed around that corner's centre at the
// radius "Arc". "Width" and "Height" are the distances between the corner centres, so
// the segments that join two quarters become the straight sides. The normal holds the
// outward direction (x, y) and the fringe offset (z); copies fade with |offset|.
// @vertex
in vec3 a_Position;
in vec3 a_Normal;
in vec2 a_TexCoord;
uniform float X;
uniform float Y;
uniform float Width;
uniform float Height;
uniform float Arc;
uniform float AliasDistance;
uniform float Aspect;
uniform vec4 Color;
out vec4 v_Color;
void main() {
    vec2 corner = vec2(X + Arc + a_TexCoord.x * Width, Y + Arc + a_TexCoord.y * Height);
    vec2 p = corner + a_Position.xy * Arc + a_Normal.xy * a_Normal.z * AliasDistance;
    // The same fade as the circle outline's: the centre loop (no normal) at full strength,
    // the fringe copies fading with the square of 1 - |offset|.
    bool centre = dot(a_Normal, a_Normal) == 0.0;
    float fade = 1.0 - abs(a_Normal.z);
    float strength = centre ? 1.0 : 0.25 * fade * fade;
    v_Color = vec4(Color.rgb, Color.a * strength);
    gl_Position = vec4(p.x * Aspect, p.y, 0.0, 1.0);
}
// @fragment
in vec4 v_Color;
out vec4 fragColor;
void main() {
    fragColor = v_Color;
}
