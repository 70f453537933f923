// Rotator: a ring of 75 short dashes between "SizeStart" and "SizeEnd". The mesh holds
// 16 layers of the dashes, each a little longer and wider than the one before, with the
// layer in texture v; layer 0 is the dash at full strength and the outer layers fade,
// which softens the dash's four edges. The mesh lengthens the outer layers by enough to
// soften the dash's ends, but widens them by only a sliver of the band; so each layer is
// also pushed out across the dash's inner and outer edges by layer x "AliasDistance",
// which gives those edges the same few-pixel fade as the other outlines. "Matrix" turns
// the ring about its centre.
// @vertex
in vec3 a_Position;
in vec2 a_TexCoord;
uniform float SizeStart;
uniform float SizeEnd;
uniform vec4 Position;
uniform float AliasDistance;
uniform float Aspect;
uniform mat4 Matrix;
uniform vec4 Color;
out vec4 v_Color;
void main() {
    float layer = a_TexCoord.y;
    float radius = SizeStart + a_TexCoord.x * (SizeEnd - SizeStart);
    // Away from the band's middle: outwards at the outer edge (u > 1), inwards at the inner.
    float across = (a_TexCoord.x > 0.5 ? 1.0 : -1.0) * (SizeEnd < SizeStart ? -1.0 : 1.0);
    radius += across * layer * AliasDistance;
    vec2 local = (Matrix * vec4(a_Position.xy * radius, 0.0, 1.0)).xy;
    vec2 p = Position.xy + local;
    float strength = layer == 0.0 ? 1.0 : 0.35 * (1.0 - layer) * (1.0 - layer);
    v_Color = vec4(Color.rgb, Color.a * strength);
    gl_Position = vec4(p.x * Aspect, p.y, 0.0, 1.0);
}
// @fragment
in vec4 v_Color;
out vec4 fragColor;
void main() {
    fragColor = v_Color;
}
