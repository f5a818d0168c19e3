#version 330

// Ray-marched scene: a twisting torus over a checkered floor, soft shadows and fog.

uniform float time;        // seconds since the start
uniform vec2 resolution;   // output size in pixels

layout(location = 0) out vec4 fragColor;

#define MAX_STEPS 100
#define MAX_DISTANCE 40.0
#define EPSILON 1.0e-3
#define ROTATE(angle) mat2(cos(angle), -sin(angle), sin(angle), cos(angle))

struct Ray {
    vec3 origin;
    vec3 direction;
};

struct Hit {
    float distance;   // along the ray
    int material;     // 0 floor, 1 torus
};

const vec3 lightDirection = vec3(0.577, 0.577, -0.577);

float torus(vec3 position, vec2 radii)
{
    vec2 q = vec2(length(position.xz) - radii.x, position.y);
    return length(q) - radii.y;
}

Hit scene(vec3 position)
{
    vec3 p = position - vec3(0.0, 1.0, 0.0);
    p.xy *= ROTATE(time * 0.50);
    p.yz *= ROTATE(time * 0.25);
    float d = torus(p, vec2(1.0, 0.35));
    float floorDistance = position.y + 0.5;
    if (floorDistance < d)
        return Hit(floorDistance, 0);
    return Hit(d, 1);
}

vec3 normalAt(vec3 position)
{
    vec2 e = vec2(EPSILON, 0.0);
    return normalize(vec3(scene(position + e.xyy).distance - scene(position - e.xyy).distance,
                          scene(position + e.yxy).distance - scene(position - e.yxy).distance,
                          scene(position + e.yyx).distance - scene(position - e.yyx).distance));
}

Hit march(Ray ray)
{
    float travelled = 0.0;
    for (int i = 0; i < MAX_STEPS; i++) {
        Hit h = scene(ray.origin + ray.direction * travelled);
        if (h.distance < EPSILON)
            return Hit(travelled, h.material);
        travelled += h.distance;
        if (travelled > MAX_DISTANCE)
            break;
    }
    return Hit(MAX_DISTANCE, -1);
}

float softShadow(vec3 origin, vec3 direction)
{
    float result = 1.0;
    float t = 0.02;
    for (int i = 0; i < 48; ++i) {
        float d = scene(origin + direction * t).distance;
        result = min(result, 8.0 * d / t);
        t += clamp(d, 0.02, 0.10);
        if (result < 0.001 || t > 10.0) break;
    }
    return clamp(result, 0.0, 1.0);
}

void main()
{
    vec2 uv = (2.0 * gl_FragCoord.xy - resolution.xy) / resolution.y;
    Ray ray = Ray(vec3(0.0, 1.5, -5.0), normalize(vec3(uv, 1.8)));
    Hit hit = march(ray);
    vec3 color = vec3(0.6, 0.7, 0.9) - 0.3 * uv.y;
    if (hit.material >= 0) {
        vec3 position = ray.origin + ray.direction * hit.distance;
        vec3 normal = normalAt(position);
        float diffuse = max(dot(normal, lightDirection), 0.0) * softShadow(position + normal * 0.01, lightDirection);
        vec3 albedo = hit.material == 0
            ? vec3(0.4 + 0.3 * mod(floor(position.x) + floor(position.z), 2.0))
            : vec3(1.0, 0.45, 0.15);
        color = albedo * (0.15 + 0.85 * diffuse);
        color = mix(color, vec3(0.6, 0.7, 0.9), 1.0 - exp(-0.002 * hit.distance * hit.distance));
    }
    fragColor = vec4(pow(color, vec3(1.0 / 2.2)), 1.0);
}
