#version 120
// Text overlay in the style of an old 4k: a varying from the vertex shader, the text
// bitmap as a sampler, gl_FragColor, and a struct whose member shares a uniform's name.

uniform float time;
uniform sampler2D texts;
varying vec2 texCoord;

struct Fade {
    float time;     // same name as the uniform: must stay a member
    float duration;
};

float fadeAmount(Fade fade)
{
    float t = clamp((time - fade.time) / fade.duration, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

void main()
{
    Fade fade = Fade(2.0, 0.5);
    vec4 letters = texture2D(texts, texCoord);
    float glow = 0.0;
    for (int i = -2; i <= 2; i++)
        glow += texture2D(texts, texCoord + vec2(float(i) * 0.002, 0.0)).a;
    glow /= 5.0;
    vec3 background = vec3(0.05, 0.02, 0.1) * (1.0 + 0.1 * sin(time + texCoord.y * 20.0));
    vec3 textColor = mix(vec3(1.0, 0.8, 0.2) * glow, letters.rgb, letters.a);
    gl_FragColor = vec4(mix(background, textColor, fadeAmount(fade) * max(letters.a, glow)), 1.0);
}
