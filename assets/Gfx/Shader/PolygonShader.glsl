// A caller's mesh in shape space, in one colour: "RotationMatrix" places the mesh, then
// x is scaled by "Aspect" so that shape-space units are square on the screen.
// @vertex
in vec3 a_Position;
uniform float Aspect;
uniform mat4 RotationMatrix;
void main() {
    vec2 p = (RotationMatrix * vec4(a_Position, 1.0)).xy;
    gl_Position = vec4(p.x * Aspect, p.y, 0.0, 1.0);
}
// @fragment
uniform vec4 Color;
out vec4 fragColor;
void main() {
    fragColor = Color;
}
