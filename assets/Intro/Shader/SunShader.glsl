// Sun rays: a fan of white triangles within radius 1.5 of the origin. The rays are
// placed about "Center" in clip space (the screen's height spans -1 to 1, like the
// shape renderer's space without the aspect correction, so the sun fills the screen
// whatever its shape) and fade from the centre outwards in "Color" times the vertex
// colour.
// @vertex
in vec3 a_Position;
in vec4 a_Color;
uniform vec4 Center;
uniform vec4 Color;
out vec4 v_Color;
out float v_Reach;
void main() {
    v_Color = Color * a_Color;
    v_Reach = length(a_Position.xy) / 1.5;
    gl_Position = vec4(Center.xy + a_Position.xy, 0.0, 1.0);
}
// @fragment
in vec4 v_Color;
in float v_Reach;
out vec4 fragColor;
void main() {
    float fade = 1.0 - clamp(v_Reach, 0.0, 1.0);
    fragColor = vec4(v_Color.rgb, v_Color.a * 0.35 * fade);
}
