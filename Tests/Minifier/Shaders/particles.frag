#version 330
// Glowing particles: arrays of structs, out and inout parameters, while and do loops, a
// switch, shadowed names and function prototypes.

uniform float time;
uniform vec2 resolution;
uniform float beat;
out vec4 fragColor;

struct Particle {
    vec2 position;
    vec3 color;
    float size;
};

#define COUNT 12

void orbit(in int index, out vec2 position, inout float size);
vec3 hue(float h);

Particle particles[COUNT];

void orbit(in int index, out vec2 position, inout float size)
{
    float phase = float(index) * 0.5236 + time;
    position = vec2(cos(phase), sin(phase * 1.3)) * (0.4 + 0.1 * float(index % 3));
    size *= 1.0 + 0.5 * beat;
}

vec3 hue(float h)
{
    return clamp(abs(mod(h * 6.0 + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
}

void main()
{
    vec2 uv = (gl_FragCoord.xy - 0.5 * resolution) / resolution.y;
    int i = 0;
    while (i < COUNT) {
        float size = 0.01;
        vec2 position;
        orbit(i, position, size);
        particles[i] = Particle(position, hue(float(i) / float(COUNT)), size);
        i++;
    }
    vec3 sum = vec3(0);
    int index = 0;
    do {
        Particle particle = particles[index];
        float time = length(uv - particle.position);  // shadows the uniform
        sum += particle.color * particle.size / (time * time + 1e-4) * 0.001;
    } while (++index < COUNT);
    switch (int(mod(time, 3.0))) {
    case 0:
        sum *= vec3(1.0, 0.9, 0.8);
        break;
    case 1:
        sum = sum.gbr;
        break;
    default:
        sum = sqrt(sum);
    }
    fragColor = vec4(sum / (1.0 + sum), 1.0);
}
