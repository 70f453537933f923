// Screen clear: a quad with corners at +-1 in clip space, so it covers the whole target,
// in "Color" as it is. Blending is off, so the alpha is written too, not blended.
// @blend off
// @vertex
in vec3 a_Position;
uniform mat4 Matrix;
void main() {
    gl_Position = Matrix * vec4(a_Position.xy, 0.0, 1.0);
}
// @fragment
uniform vec4 Color;
out vec4 fragColor;
void main() {
    fragColor = Color;
}
