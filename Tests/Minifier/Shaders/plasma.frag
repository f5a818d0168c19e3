#version 330 core
/* Old-school plasma with a palette, overloaded hash functions and a bit of integer math.
   The names a, b and c are taken by the shader itself on purpose. */
precision highp float;

uniform float time;
uniform vec2 resolution;
uniform int frame;

out vec4 color;

const float PI = 3.14159265;
const int COLORS = 4;
const vec3 palette[COLORS] = vec3[COLORS](vec3(0.0, 0.0, 0.2), vec3(0.5, 0.0, 0.5),
                                          vec3(1.0, 0.5, 0.0), vec3(1.0, 1.0, 0.8));

float hash(float n) { return fract(sin(n) * 43758.5453); }
float hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }
vec2 hash(vec2 p, float seed) { return vec2(hash(p + seed), hash(p - seed)); }

vec3 lookup(float t)
{
    float x = fract(t) * float(COLORS - 1);
    int a = int(x);
    int b = min(a + 1, COLORS - 1);
    return mix(palette[a], palette[b], fract(x));
}

void main()
{
    vec2 p = gl_FragCoord.xy / resolution.xy * 2.0 - 1.0;
    p.x *= resolution.x / resolution.y;
    float c = 0.0;
    c += sin(p.x * 10.0 + time);
    c += sin((p.y * 10.0 + time) / 2.0);
    c += sin((p.x * 10.0 + p.y * 10.0 + time) / 2.0);
    vec2 q = p + 0.5 * vec2(sin(time / 3.0), cos(time / 2.0));
    c += sin(sqrt(100.0 * dot(q, q) + 1.0) + time);
    c = c / 2.0;
    float grain = (hash(gl_FragCoord.xy + float(frame % 64)) - .5) * 0.0625;
    vec2 jitter = hash(p, time) * 1e-2;
    int band = (frame / 8) & 0x3;
    float stripes = band == 0 ? 1.0 : 1.0 - 0.05 * float(band);
    color = vec4(lookup(0.5 + 0.5 * sin(PI * c) + jitter.x) * stripes + grain, 1.00);
}
