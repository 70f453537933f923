// General-purpose fill: shape-space vertices in their vertex colour, hard-edged.
// "RotationMatrix" is left on this material by the slice fill and never set by the
// rectangle fills, so it is not applied blindly: the vertex normal's z says how much of
// it applies (1 from the slice fill, 0 from the rectangle fills) and its x, y name the
// pivot the matrix turns about (the slice's centre). A rectangle fill therefore always
// lands exactly under its outline, whatever matrix an earlier slice left behind.
// @vertex
in vec3 a_Position;
in vec3 a_Normal;
in vec4 a_Color;
uniform float Aspect;
uniform mat4 RotationMatrix;
out vec4 v_Color;
void main() {
    vec2 p = a_Position.xy;
    if (a_Normal.z != 0.0) {
        vec2 pivot = a_Normal.xy;
        vec2 turned = pivot + (RotationMatrix * vec4(p - pivot, a_Position.z, 1.0)).xy;
        p = mix(p, turned, a_Normal.z);
    }
    v_Color = a_Color;
    gl_Position = vec4(p.x * Aspect, p.y, 0.0, 1.0);
}
// @fragment
in vec4 v_Color;
out vec4 fragColor;
void main() {
    fragColor = v_Color;
}
