// Soft outline of one arc of a circle slice: the circle outline mesh (the outline and 32
// fringe copies, fringe offset in texture u, outward direction in the normal), with the
// start of each segment as a turn fraction in texture v. Only the part of the circle
// between "SliceStart" and "SliceEnd" is drawn: a segment wholly outside is dropped, and
// a segment that straddles a bound is cut at the bound, so the arc meets the slice's
// straight edges exactly. Bounds in either order, and beyond 0..1, are taken modulo a
// turn; a span of a whole turn or more shows the full circle.
// @vertex
in vec3 a_Position;
in vec3 a_Normal;
in vec2 a_TexCoord;
uniform float Size;
uniform float SliceStart;
uniform float SliceEnd;
uniform vec4 Position;
uniform float AliasDistance;
uniform float Aspect;
uniform vec4 Color;
out vec4 v_Color;
out float v_Keep;
const float TWO_PI = 6.2831855;
const float SEGMENT = 1.0 / 255.0;
void main() {
    vec2 dir = a_Position.xy;
    float keep = 1.0;
    float lo = min(SliceStart, SliceEnd);
    float span = abs(SliceEnd - SliceStart);
    if (span < 1.0) {
        lo = fract(lo);
        float hi = lo + span;
        // This vertex's own turn fraction: the segment's start, or its end.
        float a = a_TexCoord.y;
        float turn = atan(dir.x, dir.y) / TWO_PI;
        turn = turn - floor(turn);
        bool second = turn > a + 0.5 * SEGMENT || turn < a - 0.5;
        float t = second ? a + SEGMENT : a;
        // The segment [a, a + SEGMENT], or its copy one turn on, against [lo, hi].
        float shift = (a < hi && a + SEGMENT > lo) ? 0.0 : 1.0;
        if (a + shift < hi && a + SEGMENT + shift > lo) {
            float c = clamp(t + shift, lo, hi);
            if (c != t + shift) dir = vec2(sin(c * TWO_PI), cos(c * TWO_PI));
        } else {
            keep = 0.0;
        }
    }
    float f = a_TexCoord.x;
    vec2 p = Position.xy + dir * Size + dir * f * AliasDistance;
    // The same fade as the circle outline's, so that a slice's arcs match a circle.
    bool centre = dot(a_Normal, a_Normal) == 0.0;
    float fade = 1.0 - abs(f);
    float strength = centre ? 1.0 : 0.25 * fade * fade;
    v_Color = vec4(Color.rgb, Color.a * strength);
    v_Keep = keep;
    gl_Position = vec4(p.x * Aspect, p.y, 0.0, 1.0);
}
// @fragment
in vec4 v_Color;
in float v_Keep;
out vec4 fragColor;
void main() {
    if (v_Keep < 0.5) discard;
    fragColor = v_Color;
}
