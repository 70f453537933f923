// Soft line: the mesh holds 32 copies of a line from x = 0 to x = 1, each with its
// fringe offset f in y. A copy lies at "PositionStart" + x * ("PositionEnd" -
// "PositionStart"), pushed along "Normal" by f * "AliasDistance"; the copies at f = 0
// are the line at full strength, the others fade with |f|, so the edge falls off
// over about "AliasDistance" on either side.
// @vertex
in vec3 a_Position;
uniform vec4 PositionStart;
uniform vec4 PositionEnd;
uniform vec4 Normal;
uniform vec4 Color;
uniform float AliasDistance;
uniform float Aspect;
out vec4 v_Color;
void main() {
    float f = a_Position.y;
    vec2 p = mix(PositionStart.xy, PositionEnd.xy, a_Position.x) + Normal.xy * (f * AliasDistance);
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
