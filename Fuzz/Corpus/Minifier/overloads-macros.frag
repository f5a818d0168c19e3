#version 330
#define SCALE(x) (x*2.0)
uniform float time;
uniform vec2 resolution;
out vec4 color;
struct Ray { vec3 o; vec3 d; };
float f(float a) { return a * 1.0e3 + .50; }
float f(vec2 a) { return a.x; }
void main() {
  // comment
  vec2 uv = gl_FragCoord.xy / resolution; /* block */
  Ray r = Ray(vec3(0.), vec3(uv, 1.));
  float t = f(time) + f(uv) + SCALE(r.d.z);
  for (int i = 0; i < 4; i++) { float t = float(i); uv += t; }
  color = vec4(uv, t, 1.0);
}
