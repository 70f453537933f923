// Soft circle outline: 33 loops of the unit circle. Loop 0 (normal 0, offset 0) is the
// outline at full strength; the fringe loops carry their offset f in texture u and the
// outward direction in the normal. A vertex lies at "Position" + "Matrix" (direction *
// "Size"), pushed outward by f * "AliasDistance" along the (transformed) normal; the
// copies fade with |f|, and together they give an edge of about three pixels.
// @vertex
in vec3 a_Position;
in vec3 a_Normal;
in vec2 a_TexCoord;
uniform float Size;
uniform vec4 Color;
uniform vec4 Position;
uniform float AliasDistance;
uniform float Aspect;
uniform mat4 Matrix;
out vec4 v_Color;
void main() {
    float f = a_TexCoord.x;
    vec2 local = (Matrix * vec4(a_Position.xy * Size, 0.0, 1.0)).xy;
    vec2 n = (Matrix * vec4(a_Normal.xy, 0.0, 0.0)).xy;
    float len = length(n);
    if (len > 0.0) n /= len;
    vec2 p = Position.xy + local + n * (f * AliasDistance);
    bool centre = dot(a_Normal, a_Normal) == 0.0;
    float fade = 1.0 - abs(f);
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
