#version 450
// Textured tunnel with explicit uniform locations, a vertex input, conditional code and
// a macro continued over several lines.

layout(location = 0) uniform float time;
layout(location = 1) uniform vec2 resolution;
layout(binding = 0) uniform sampler2D tunnelTexture;

layout(location = 0) in vec2 screenPosition;
layout(location = 0) out vec4 outColor;

#define USE_FOG
#define SPEED 0.75
#define TWIST(p, amount) \
    vec2(p.x * cos(amount) - p.y * sin(amount), \
         p.x * sin(amount) + p.y * cos(amount))

float ringPattern(float depth)
{
    uint ring = uint(floor(depth * 4.0)) & 7u;
    return float(ring) / 7.0;
}

void main()
{
    vec2 p = (screenPosition * resolution - 0.5 * resolution) / resolution.y;
    p = TWIST(p, 0.3 * sin(time * SPEED));
    float radius = length(p);
    float angle = atan(p.y, p.x);
    vec2 tunnelUv = vec2(0.3 / max(radius, 1.5e-3) + time * SPEED, angle / 3.1415927);
    vec3 texel = texture(tunnelTexture, tunnelUv).rgb;
    vec3 shade = texel * (0.5 + 0.5 * ringPattern(tunnelUv.x));
#ifdef USE_FOG
    shade *= smoothstep(0.0, 0.6, radius);
#else
    shade *= 1.0;
#endif
    int bits = 0x1F;
    if ((bits >> 2) == 7)
        shade = shade.bgr;
    outColor = vec4(shade, 1.0E0);
}
