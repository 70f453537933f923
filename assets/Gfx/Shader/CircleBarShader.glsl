// Circular band, hard-edged: pairs on the unit circle, texture u = 0 at "SizeStart" and
// u = 1 at "SizeEnd", about "Position", in "Color" at full strength. The draw then
// softens both edges with circle outlines, so "AliasDistance" is accepted but not needed.
// @vertex
in vec3 a_Position;
in vec2 a_TexCoord;
uniform float SizeStart;
uniform float SizeEnd;
uniform vec4 Position;
uniform float AliasDistance;
uniform float Aspect;
void main() {
    float r = mix(SizeStart, SizeEnd, a_TexCoord.x);
    vec2 p = Position.xy + a_Position.xy * r;
    gl_Position = vec4(p.x * Aspect, p.y, 0.0, 1.0);
}
// @fragment
uniform vec4 Color;
out vec4 fragColor;
void main() {
    fragColor = Color;
}
