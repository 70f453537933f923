// Filled disc, hard-edged: a fan over the unit circle placed at "Position" + "Matrix"
// (point * "Size"), in "Color" at full strength. The draw then softens the rim with a
// circle outline of the same size and matrix.
// @vertex
in vec3 a_Position;
uniform float Size;
uniform vec4 Position;
uniform float Aspect;
uniform mat4 Matrix;
void main() {
    vec2 p = Position.xy + (Matrix * vec4(a_Position.xy * Size, 0.0, 1.0)).xy;
    gl_Position = vec4(p.x * Aspect, p.y, 0.0, 1.0);
}
// @fragment
uniform vec4 Color;
out vec4 fragColor;
void main() {
    fragColor = Color;
}
