#version 130
// The 4k intro's picture: a tunnel of glowing rings that twists with the music and flashes
// on every beat, with the timed texts laid over it. Full-screen fragment shader.

uniform float time;              // musical time in beats (120 beats a minute)
uniform vec2 resolution;         // size of the picture in pixels
uniform sampler2D texts_sampler; // the current timed text, white on black

out vec4 fragColor;

vec3 palette(float t)
{
    return 0.55 + 0.45 * cos(6.2832 * (t + vec3(0.0, 0.33, 0.67)));
}

void main()
{
    vec2 uv = (2.0 * gl_FragCoord.xy - resolution) / resolution.y;
    float beat = exp(-5.0 * fract(time));
    float bar = floor(time / 4.0);

    // Tunnel coordinates: depth grows towards the centre, the angle twists with depth.
    float radius = length(uv);
    float depth = 0.5 / max(radius, 0.01) + time * 0.75;
    float angle = atan(uv.y, uv.x) / 3.14159 + 0.15 * sin(depth * 0.5 + time * 0.25);

    float rings = abs(fract(depth) - 0.5);
    float spokes = abs(fract(angle * 4.0 + depth * 0.25 + bar * 0.125) - 0.5);
    float glow = 0.012 / (rings * rings + 0.006) + 0.4 * beat * 0.01 / (spokes * spokes + 0.01);

    vec3 color = palette(depth * 0.08 + bar * 0.17) * glow * 0.35;
    color *= smoothstep(0.0, 0.6, radius);                  // the far end fades into darkness
    color += palette(time * 0.05 + 0.5) * 0.25 * beat * exp(-3.0 * radius);

    // The texts: centred across most of the width (the bitmap is four times as wide as
    // high), with a soft coloured halo around the letters.
    vec2 textUV = vec2(0.5 + uv.x / 3.2, 0.5 + uv.y / 0.8);
    float inside = step(abs(textUV.y - 0.5), 0.5) * step(abs(textUV.x - 0.5), 0.5);
    float text = texture(texts_sampler, textUV).r * inside;
    float halo = 0.0;
    for (int i = 0; i < 12; i++) {
        float turn = float(i) * 0.5236;                  // taps on a small circle around the pixel
        halo += texture(texts_sampler, textUV + vec2(0.006 * cos(turn), 0.024 * sin(turn))).r;
    }
    halo *= inside * 0.15;
    color = mix(color, palette(time * 0.1) * 1.2, clamp(halo * (1.0 + beat), 0.0, 0.7));
    color = mix(color, vec3(1.0), text);

    // Vignette and a touch of gamma.
    color *= 1.0 - 0.3 * dot(uv * 0.5, uv * 0.5);
    fragColor = vec4(pow(clamp(color, 0.0, 1.0), vec3(0.8)), 1.0);
}
