// Masked texture: the source texture's colour, its alpha multiplied by the mask's
// coverage. The mask's coverage is its alpha times its brightness, so both a white shape
// on a transparent ground and a white shape on black work as masks.
// The quad arrives in -1..1 worked out from pixels with the origin at the top-left, y
// growing downwards; clip space has y upwards, so y is turned over here.
// @vertex
in vec3 a_Position;
in vec2 a_TexCoord;
uniform mat4 Matrix;
out vec2 v_TexCoord;
void main() {
    v_TexCoord = a_TexCoord;
    gl_Position = Matrix * vec4(a_Position.x, -a_Position.y, a_Position.z, 1.0);
}
// @fragment
in vec2 v_TexCoord;
uniform sampler2D SourceTexture;
uniform sampler2D MaskTexture;
out vec4 fragColor;
void main() {
    vec4 source = texture(SourceTexture, v_TexCoord);
    vec4 mask = texture(MaskTexture, v_TexCoord);
    float coverage = mask.a * dot(mask.rgb, vec3(0.299, 0.587, 0.114));
    fragColor = vec4(source.rgb, source.a * coverage);
}
