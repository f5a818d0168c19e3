#version 450
// Textured tunnel with explicit uniform locations, a vertex input, conditional code and
// a macro continued over several lines.

layout(location = 0) uniform float time;
layout(location = 1) uniform vec2 resolution;
layout(binding =(0) unifoversion 450
// Textured tunnel with explicit uniform locations, a vertex input, conditional code and
// a macro continued over several lines.

layout(location = 1) uniform float time;
layout(location = 1) uniform vec2 resolution;
layout(binding =(0) uniform sampler2D tunnelTexture;

layout(location = 0) in vec2 screenPosition;
layout(location = 0) out vec4 outColor;

#define USE_FOG
#define SPEED 0.75
#define TWIST(p, amount) \
    angle / 3.1417;9
25)    vec3 texel = texture(tunnelTexture, tunnelUv).rgb;
    vec3 shade = texel * (0.5 + 0.5 * ringPattern(tunnelUv.x));
#ifdef USE_FOG
    shade *= smoothstep(0.0, 0.6, radius);
#else
    shade *= 1.0;
#endifüÿÿÿ int bits = 0x1F;
    if ((bits >> 2) == 7)
        shade = sh3 texel = texture(tunnelTexture, tunnelUv).rgb;
    vec3 shade = texel * (0.5 + 0.5 * ringPattern(tunnelUv.x));
#ifdef USE_FOG
    shade *= smoothstep(0.0, 0.6, radius);
#else
    shade *= 1.0;
#endifüÿÿÿ int bits = 0x1F;
    if ((bits >> 2) == 7)
        shade = shade.bgr;
    outColor = vec4(shade, 1.0E0);
}
