// The size rewrites, one before/after table: each case is a whole shader; its minified
// text (names kept, to show the rewrite) must hold the "after" snippets and lack the
// dropped ones, and with names kept as well as renamed it must compile to the same
// optimised SPIR-V as the original.

#include "GlslCompiler.h"
#include "Support/TestSupport.h"
#include "UGlslMinifier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Source is minified, After and Dropped describe the resulting text, and the two flags choose
// which rewrites run, so that a row can show its own rewrite without another one changing the same
// code first.
struct TRewriteCase {
    // Also becomes part of the test's name, where gtest accepts only letters, digits and
    // underscores and no two rows of the same name.
    const char* Name;
    const char* Source; // after "#version 330\nout vec4 o;\n"
    // Each snippet is looked up on its own, so their order in the output is not checked. They are
    // spelled exactly as the minifier prints: no needless blanks, 2.0 as 2., 0.50 as .5, and a
    // line break after a directive.
    std::vector<const char*> After;
    // Plain substrings, matched with case and anywhere in the output. The entry K therefore
    // forbids a capital K in any name, and the blanks around "in" keep that entry from matching
    // inout or main.
    std::vector<const char*> Dropped;
    bool InlineFunctions = false; // else one-return functions go into their calls, hiding the other rewrites
    // Also the rewrites that are off by default. With these (and where built-ins give
    // way to others) the code's structure changes, so the result must only compile
    // (the pictures show that it draws the same).
    bool OptIn = false;
};

// A snippet shows the text after all enabled rewrites, so a change to one rewrite can alter the
// After of other rows. Several rows also hold code that must stay. In if(t>1.){if(t>2.)x=1.;}else
// x=2.; the else would bind to the inner if without the braces: at t = 1.5 x stays 0, but would
// become 2. x=x-y+t gives 4 for x = 5, y = 2, t = 1, where x-=y+t would give 2. And -0. stays a
// float, since the integer -0 is plain 0.
const TRewriteCase REWRITES[] = {
    {"UnusedFunctionsGoAlsoWhenOnlyUnusedOnesCallThem",
     "float unused(float x) { return x * 3.0; }\n"
     "float helper(float x) { return x + 1.0; }\n"
     "float onlyForHelper2(float x) { return helper(x) * 2.0; }\n"
     "float used(float x) { return x * 2.0; }\n"
     "void main() { o = vec4(used(0.5)); }",
     {"float used(float x){return x*2.;}void main(){"},
     {"unused", "helper", "onlyForHelper2"}},
    {"UnusedPlainGlobalsGoInterfaceGlobalsStay",
     "uniform float kept;\nconst float K = 2.0;\nfloat g = 3.0, h = 4.0;\nfloat single;\n"
     "void main() { o = vec4(g); }",
     {"uniform float kept;", "float g=3.,h=4.;"},
     {"K", "single"}},
    {"FunctionsMacrosMentionStay",
     "float twice(float x) { return 2.0 * x; }\n#define TWICE(v) twice(v)\n"
     "void main() { o = vec4(TWICE(0.25)); }",
     {"float twice(float x){", "#define TWICE(v) twice(v)\n"},
     {}},
    {"NumberMacrosArePutInPlace",
     "#define STEPS 4\n#define SCALE 0.50\n#define LIMIT 2\n#define UNUSED 7\n#if LIMIT > 1\n#endif\n"
     "void main() { float s = 0.0; for (int i = 0; i < STEPS; i++) s += SCALE; o = vec4(s / float(LIMIT)); }",
     {"i<4;", "s+=.5;", "#define LIMIT 2\n", "s/float(LIMIT)"},
     {"STEPS", "SCALE", "UNUSED"}},
    {"ConstantsArePutInPlaceWhereThatIsShorter",
     "const float PI = 3.14159265;\nconst float HALF = 0.5;\nconst int COUNT = 3;\nconst float LONG = 1.23456789;\n"
     "const float SHADOWED = 2.0;\nuniform float t;\n"
     "float f(float SHADOWED) { return SHADOWED * LONG + LONG * LONG + LONG; }\n"
     "void main() { float s = 0.0; for (int i = 0; i < COUNT; i++) s += sin(t * PI) * HALF; o = vec4(s, f(t), 0.0, 1.0); }",
     {"i<3;", "sin(t*3.14159265)*.5", "const float LONG=1.23456789,SHADOWED=2.;", "return SHADOWED*LONG+LONG*LONG+LONG;"},
     {"PI", "HALF", "COUNT"}},
    {"LocalFloatConstantsLoseConstWhereNoConstantExpressionNeedsThem",
     "uniform float t;\nconst vec2 G = vec2(2.0, 1.0);\n"
     "void main() { const vec2 k = vec2(0.3, 0.4); const float n = 3.0; const float m = n * 2.0;\n"
     "const mat2 r = mat2(1.0, 0.0, 0.0, 1.0); const int c = 2; const float w[2] = float[2](1.0, 2.0);\n"
     "float s = 0.0; for (float i = 0.0; i < n; i++) s += i * w[c - 1];\n"
     "vec2 p = r * k * t * m * G; o = vec4(p, s, 1.0); }",
     {"const vec2 G=vec2(2,1);void main(){vec2 k=vec2(.3,.4);const float n=3.;float m=n*2.;mat2 r=mat2(1,0,0,1);"
      "const int c=2;const float w[2]=float[2](1.,2.);"},
     {}},
    {"AFloatZeroAddedFirstGoes",
     "uniform float t;\nuniform vec2 v;\n"
     "void main() { float a = 0.0 + sin(t) + t; vec2 p = 0.0 + v * t; float b = t * 0.0 + t;\n"
     "o = vec4(a, p, b) + (0.0 + t) - -0.0 + t; }",
     {"o=vec4(sin(t)+t,v*t,t*0.+t)+t- -0.+t;"},
     {}},
    {"InOnParametersGoesOtherQualifiersStay",
     "float f(in float x, inout float y, const in float z, out float w) { y += x; w = z; return y; }\n"
     "void main() { float y = 1.0, w; o = vec4(f(1.0, y, 2.0, w), w, 0.0, 1.0); }",
     {"float f(float x,inout float y,const float z,out float w){"},
     {" in "}},
    {"VoidParameterListsBecomeEmpty",
     "float one(void) { return 1.0; }\nvoid main(void) { o = vec4(one()); }",
     {"float one(){", "void main(){"},
     {"void)"}},
    {"PrecisionQualifiersGoInDesktopGlsl",
     "precision highp float;\nprecision mediump int;\nuniform highp float t;\n"
     "void main() { lowp float x = t * 2.0; o = vec4(x); }",
     {"uniform float t;void main(){float x=t*2.;"},
     {"precision", "highp", "mediump", "lowp"}},
    {"WholeFloatArgumentsOfFloatConstructorsBecomeIntegers",
     "uniform float t;\nvoid main() { vec3 a = vec3(0.0, 1.0, -2.0) + vec3(1.0, 1.0, 1.0) * vec3(-0.0, 1.0, 1.0);\n"
     "vec2 b = vec2(0.5, 1000.0) + vec2(t, 3.0f); mat2 m = mat2(1.0); ivec2 k = ivec2(1.0, 2.0);\n"
     "o = vec4(a + float(1.0), b * m * vec2(k)); }",
     {"vec3(0,1,-2)", "vec3(1)*vec3(-0.,1,1)", "vec2(.5,1e3)", "vec2(t,3)", "mat2(1)", "ivec2(1.,2.)",
      "float(1.)"},
     {}},
    {"BracesAroundOneStatementGo",
     "uniform float t;\nvoid main() { float x = 0.0;\n"
     "if (t > 1.0) { x = 1.0; } else { x = 2.0; }\n"
     "for (int i = 0; i < 3; i++) { for (int j = 0; j < 2; j++) { x += float(i * j); } }\n"
     "while (x > 10.0) { x -= 1.0; }\n"
     "o = vec4(x); }",
     {"if(t>1.)x=1.;else x=2.;", "for(int i=0;i<3;i++)for(int j=0;j<2;j++)x+=float(i*j);",
      "while(x>10.)x-=1.;"},
     {}},
    {"BracesThatDecideTheMeaningStay",
     "uniform float t;\nvoid main() { float x = 0.0;\n"
     "if (t > 1.0) { if (t > 2.0) x = 1.0; } else x = 2.0;\n"
     "if (t > 3.0) { x += 1.0; x *= 2.0; }\n"
     "if (t > 4.0) { float y = t; }\n"
     "do { x += 1.0; } while (x < 0.0);\n"
     "o = vec4(x); }",
     {"if(t>1.){if(t>2.)x=1.;}else x=2.;", "if(t>3.){x+=1.;x*=2.;}", "do{x+=1.;}while(x<0.);"},
     {}},
    {"AssignmentsOfAnOperationOnTheTargetBecomeCompound",
     "uniform float t;\nuniform mat2 m;\nvoid main() { float x = t, y = 2.0; vec2 p = vec2(t);\n"
     "x = x + y * t; y = y - -t; x = x * (y + 1.0); p.xy = p.xy * m; y = y / t;\n"
     "x = x - y + t; y = y * t + x; x = x - y * t - 1.0; y = y + t < 1.0 ? 1.0 : 0.0; x = y + x;\n"
     "o = vec4(p, x, y); }",
     {"x+=y*t;y-=-t;x*=y+1.;p*=m;y/=t;", "x=x-y+t;y=y*t+x;x=x-y*t-1.;y=y+t<1.?1.:0.;x=y+x;"},
     {}},
    {"NeighbouringDeclarationsOfOneTypeMerge",
     "uniform float t;\nuniform float u;\nvoid main() { float a = t; float b = a * 2.0; vec3 c; vec3 d = vec3(b);\n"
     "const float k = 1.0; float e = k; c = d; o = vec4(c + d, a + b + e + u); }",
     {"uniform float t,u;", "float a=t,b=a*2.;vec3 c,d=vec3(b);float e=1.;"},
     {}},
    {"LocalsUsedOnceGoIntoTheNextStatement",
     "uniform float t;\nfloat g;\nfloat f(float x) { g += x; return g; }\n"
     "void main() { float a = sin(t); float b = cos(a) * 2.0; vec4 c = vec4(b, 1.0, 0.0, 1.0);\n"
     // not: used twice; a function of the shader may change what it reads; an int the
     // declaration made a float; a loop
     "float twice = t * 3.0; float d = twice * twice;\n"
     "float later = t + 1.0; float e = t * later;\n"
     "float h = g; float k = f(1.0) + h;\n"
     "float n = 3; float q = n / 2.0; float r = float(1) / n;\n"
     "float s = t; for (int i = 0; i < 2; i++) s += t;\n"
     "float u = t; float w = sin(t) * 2.0; u *= w;\n" // also into a compound assignment
     "o = c + vec4(d, e, k, q + r + s + u); }",
     {"vec4 c=vec4(cos(sin(t))*2.,1,0,1);",
      "float twice=t*3.,d=twice*twice,e=t*(t+1.),h=g,k=f(1.)+h,n=3,q=n/2.,r=1./n,s=t;for(", "s+=t;float u=t;u*=sin(t)*2.;o="},
     {"float a", "float b", "later"}},
    {"FunctionsOfOneReturnGoIntoTheirCalls",
     "uniform float t;\nuniform vec2 v;\nfloat g;\n"
     "float wave(float x, vec2 p) { return sin(x * dot(p, p)); }\n"
     "float twice(float x) { return x + x; }\n"             // reads x twice: the argument is computed
     "float touches(float x) { return x + g; }\n"           // its call declares a local named g
     "float called2(float x) { return x * x + 1.0; }\n"    // into both calls
     "float half_(float x) { return x / 2.0; }\n"           // the argument is an int
     "float sets(float x) { g = x; return x; }\n"           // no single return
     "void main() { float g = t; int i = 3;\n"
     "o = vec4(wave(t + 1.0, v), twice(t * 2.0), touches(g), called2(t) + called2(g) + half_(i) + sets(t)); }",
     {"o=vec4(sin((t+1.)*dot(v,v)),twice(t*2.),touches(g),t*t+1.+(g*g+1.)+half_(i)+sets(t));"},
     {"wave", "called2"},
     true},
    {"ReassignmentsMergeIntoTheDeclarationUnlessTheyCallTheShader",
     "uniform float t;\nfloat f(float x) { return x * t; }\n"
     "void main() { vec3 a = vec3(t); a *= sin(t) + 1.0; float b = t; b -= f(2.0); float c = t; c += c * t;\n"
     "o = vec4(a, b + c); }",
     {"vec3 a=vec3(t)*(sin(t)+1.);float b=t;b-=f(2.);float c=t;c+=c*t;"},
     {}},
    {"NeedlessParenthesesGoThoseThatGroupStay",
     "uniform float t;\nuniform vec3 v;\n"
     "void main() { float a = (t * 2.0) + (1.0 / t); float b = (t - (t - 1.0)) * (t + 1.0);\n"
     "float c = -(t) + (v).x + (t > 1.0 ? 2.0 : 3.0) + (a * (b * t)); bool d = (t < 1.0) == (a < 1.0);\n"
     "float e = (d) ? (a) : -(-t); o = vec4(a, b, c, e); }",
     {"float a=t*2.+1./t,b=(t-(t-1.))*(t+1.);o=vec4(a,b,-t+v.x+(t>1.?2.:3.)+a*(b*t),t<1.==a<1.?a:-(-t));"},
     {}},
    {"ConstantsFoldWhereTheResultIsShorterAndTheSameInAnyPrecision",
     "uniform float t;\n#define N 4\n"
     "void main() { float a = t * (2.0 * 3.14159265), b = t - 2.0 * 3.0, c = -2.0 * 3.0 + t;\n"
     // not: grouped with t first; longer; 32 bits and double round apart
     "float d = t * 2.0 * 3.0, e = 1.0 / 7.0 + t, f = 0.1 * 0.1 + t, g = 0.25 * 4.0 * t;\n"
     "int i = N - 1 + int(t), j = 7 / 2 + N * 3;\n"
     "float h = float(12) * t + float(N - 1);\n"
     "o = vec4(a + b + c + d, e + f + g + h, float(i), float(j)); }",
     {"float a=t*6.2831855,b=t-6.,c=-6.+t,d=t*2.*3.,e=1./7.+t,f=.1*.1+t,g=1.*t;int i=3+int(t),j=7/2+12;",
      "12.*t+3."},
     {"float(1"}},
    {"ElseAfterAJumpAndCodeAfterAJumpGo",
     "uniform float t;\n"
     "float f(float x) { if (x > 1.0) { return 1.0; } else { x *= 2.0; x += t; } return x; x = 3.0; }\n"
     "float g(float x) { if (x > 2.0) return 1.0; else { float y = x * x; x += y * y; } return x; }\n"
     "void main() { float s = 0.0;\n"
     "for (int i = 0; i < 4; i++) { if (float(i) > t) break; else s += 1.0; }\n"
     "switch (int(t)) { case 0: s += 1.0; break; s -= 1.0; case 1: s *= 2.0; break; default: s = 0.0; }\n"
     "o = vec4(f(t) + g(t) + s); }",
     {"{if(x>1.)return 1.;x*=2.;x+=t;return x;}", "{if(x>2.)return 1.;{float y=x*x;x+=y*y;}return x;}",
      "{if(float(i)>t)break;s+=1.;}", "case 0:s+=1.;break;case 1:"},
     {"else", "x=3.", "s-=1."}},
    {"IfElseBecomesAConditionalWhileBecomesFor",
     "uniform float t;\n"
     "float f(float x) { if (x > 1.0) return x * 2.0; return x, t; }\n"
     "float g(float x) { if (x > t) { return 1.0; } else { return x > 0.5 ? 2.0 : 3.0; } }\n"
     "void main() { float s = 0.0, u = 1.0; if (t > 1.0 || t < 0.0) s = 1.0; else s = 2.0;\n"
     "if (t > 2.0) s += 1.0; else u += 1.0;\n" // two targets: stays
     "while (s < 10.0) s += t + 1.0;\n"
     "o = vec4(f(t) + g(t) + s + u); }",
     {"return x>1.?x*2.:(x,t);", "return x>t?1.:x>.5?2.:3.;", "s=t>1.||t<0.?1.:2.;", "for(;s<10.;)"},
     {"while"},
     false,
     true},
    {"VectorConstructorsOfWhatIsThereAlreadyGo",
     "uniform float t;\nuniform vec3 v;\nuniform vec4 w;\nuniform int n;\n"
     "vec3 f(float x) { return vec3(x, x, x); }\n"
     "void main() { int i = n + 1; float s = t * 2.0;\n"
     "vec3 a = vec3(v) + vec3(w.x, w.y, w.z) + vec3(v.x, v.y, v.z) + vec3(s, s, s) + vec3(f(t)) + vec3(w.xyz);\n"
     "vec2 b = vec2(float(i), float(n)) + vec2(w.x, w.x) + vec2(float(s), float(2));\n"
     "vec4 c = vec4(w.z, w.y, w.x, w.w) * vec4(b, b) + vec4(v.x, v.y, w.z, w.w);\n"
     "o = vec4(a, b.x) + c; }",
     {"return vec3(x);", "vec3 a=v+vec3(w.x,w.y,w.z)+vec3(v.x,v.y,v.z)+vec3(s)+f(t)+vec3(w.xyz);",
      "b=vec2(i,n)+vec2(w.x)+vec2(float(s),2);", "vec4(w.z,w.y,w.x,w.w)*vec4(b,b)+vec4(v.x,v.y,w.z,w.w)"},
     {}},
    {"SwizzlesNamingEveryComponentInOrderGo",
     "uniform vec2 r;\nuniform vec3 v;\nstruct S { vec2 m; };\nuniform S s;\n"
     "void main() { vec2 p = gl_FragCoord.xy / r.xy + s.m.xy; vec3 c = v.rgb + v.xyz * v.zyx;\n"
     "p.xy *= 2.0; o = vec4(c.stp + p.xyx, p.yx); }",
     {"vec2 p=gl_FragCoord.xy/r+s.m.xy;vec3 c=v+v*v.zyx;p*=2.;o=vec4(c+p.xyx,p.yx);"},
     {}},
    {"SwizzlesForConstructorsOfComponents",
     "uniform vec3 v;\nuniform vec4 w;\n"
     "void main() { vec3 a = vec3(w.x, w.y, w.z) + vec3(v.x, v.y, v.z) + vec3(v.r, v.g, v.b);\n"
     "vec2 b = vec2(w.x, w.x) + vec2(v.x, w.y);\n"
     "o = vec4(w.z, w.y, w.x, w.w) + vec4(a, b.x) + vec4(v.x, v.y, v.z, v.x); }",
     {"o=w.zyxw+vec4(w.xyz+v+v,(w.xx+vec2(v.x,w.y)).x)+v.xyzx;"},
     {},
     false,
     true},
    {"PowerOfOneAndDistanceGo",
     "uniform float t;\nuniform vec2 p;\n"
     "void main() { float a = pow(t * 2.0, 1.0) + pow(t, 1.5) + pow(t + 1.0, 1.0) * 3.0;\n"
     "float b = distance(p, vec2(t)) + distance(p * 2.0, p - 1.0);\n"
     "o = vec4(a, b, 0.0, 1.0); }",
     {"o=vec4(t*2.+pow(t,1.5)+(t+1.)*3.,length(p-vec2(t))+distance(p*2.,p-1.),0,1);"},
     {},
     false,
     true},
    {"CopiesOfLocalsThatNothingUsesAfterwardsGo",
     "uniform float t;\n"
     "void main() { vec3 b = vec3(t); b.x += 1.0; vec3 c = b; c.y = t * 2.0;\n"
     "float s = 0.0; for (int i = 0; i < 3; i++) { float k = s; k = k * k + 1.0; s = k * 0.5; }\n"
     "float u = t; for (int i = 0; i < 3; i++) { float w = float(i) * t; w += w * t; float v = w; v = v * v + 1.0; u += v; }\n"
     "vec3 d = c; d.z = u; o = vec4(d + c, s); }",
     {"vec3 b=vec3(t);b.x+=1.;b.y=t*2.;", "float k=s;", "float w=float(i)*t;w+=w*t;w=w*w+1.;u+=w;", "vec3 d=b;d.z=u;"},
     {"float v"}},
    {"FunctionsCalledOnceGoIntoTheirCallersBlock",
     "uniform float t;\n"
     "float glow(vec2 p, float r) { float d = length(p) - r; d = abs(d) + 0.1; return 0.01 / d; }\n"
     "vec3 tint(float v) { vec3 c = vec3(v, v * v, 0.5); c.z += v; return c; }\n"
     "void main() { vec2 q = gl_FragCoord.xy / 64.0; float v = 0.5;\n"
     "v += glow(q - 0.5, t) * 2.0; o = vec4(tint(v), 1.0); }",
     {"void main(){vec2 q=gl_FragCoord.xy/64.;float v=.5,d=length(q-.5)-t;d=abs(d)+.1;v+=.01/d*2.;"
      "vec3 c=vec3(v,v*v,.5);c.z+=v;o=vec4(c,1);}"},
     {"glow", "tint", "float r"},
     true},
    {"FunctionsCalledOnceStayWhereTheCallMayNotRunOrTheBodyIsNotOneBlock",
     "uniform float t;\nfloat g = 1.0;\n"
     "float a(float x) { float y = x * x; y = sin(y) + y; return y; }\n"
     "float b(float x) { float y = sqrt(x); y = sin(y) + y; return y; }\n"
     "float c(float x) { float y = x - 1.0; if (y > 0.0) return y; return -y; }\n"
     "float d(float x) { g += x; float y = g * 2.0; return y; }\n"
     "float e(float x) { float y = x * 3.0; return y * y; }\n"
     "void main() { float v = t > 0.5 && a(t) > 1.0 ? 1.0 : 0.0; if (b(t) > 1.0) v += 1.0;\n"
     "v += c(t); v += g + d(t); for (int i = 0; i < 2; i++) v += e(v);\n"
     "o = vec4(v); }",
     {"float a(float x){", "float b(float x){", "float c(float x){", "float d(float x){",
      "v+=e(v);"},
     {},
     true},
    {"FunctionsCalledOnceBringTheirNamesAlongUnlessTheCallerHasThem",
     "uniform float t;\n"
     "float f(float x) { float y = x * 3.0; y = sin(y); return y; }\n"
     "float h(float x) { float z = x * 3.0; z = cos(z); return z; }\n"
     "void main() { float y = gl_FragCoord.x * t; float x = f(y + 1.0); x += h(x);\n"
     "o = vec4(x, y, 0.0, 1.0); }",
     {"float f(float x){", "z=x*3.;z=cos(z);x+=z;"},
     {"h("},
     true},
    {"LaterDeclarationsJoinTheFirstOfTheirType",
     "uniform float t;\nfloat y;\n"
     "float f(float x) { float a = x * t; a += sin(a); float b = a * 2.0, c; c = b * b; vec2 p = vec2(a);\n"
     "p *= t; float d = b + c; p.x += d; float e = p.x * p.y; p += e;\n"
     "float y = p.y * 3.0; return y + p.x * y; }\n" // y: the global is named between, it stays
     "void main() { o = vec4(f(t) + y); }",
     {"float a=x*t,b,c,d;a+=sin(a);b=a*2.;c=b*b;vec2 p=vec2(a)*t;d=b+c;p.x+=d;p+=p.x*p.y;float y=p.y*3.;"},
     {},
     false,
     true},
};

// gtest finds this by argument-dependent lookup when it prints a parameter, so it has to stay in
// the namespace of TRewriteCase. Without it the output would show the raw bytes of the struct,
// pointers included, instead of the row's name.
void PrintTo(const TRewriteCase& ACase, std::ostream* AStream)
{
    *AStream << ACase.Name;
}

// Sets the five switches either way instead of only turning them on, so a row without OptIn gets
// them off whatever the defaults are. A new rewrite that changes the code's structure belongs here
// too: left on in a row without OptIn, it could fail the comparison of the compiled code.
void SwitchOptIn(TGlslMinifyOptions& AOptions, bool AOn)
{
    TGlslRewrites& rewrites = AOptions.Rewrites;
    rewrites.ConditionalExpressions = rewrites.ForLoops = rewrites.Swizzles = rewrites.BuiltInCalls = AOn;
    AOptions.MoveDeclarations = AOn;
}

// Has no state of its own and only hands the test its row through GetParam. A failed ASSERT ends
// one row and the others still run. gtest copies the rows, and the copied pointers stay good
// because they point to string literals, which live as long as the program.
class GlslRewriteTest : public ::testing::TestWithParam<TRewriteCase> {};

} // namespace

// Works in two stages. The text with names kept is searched for the snippets, which needs no
// compiler; then the original, the kept text and a renamed text are compiled. Both stages are
// needed: a rewrite that did nothing would pass the second, and one that broke the meaning could
// pass the first.
TEST_P(GlslRewriteTest, ShrinksAndComputesTheSame)
{
    const TRewriteCase& item = GetParam();
    // Only white space and comments may stand before #version, so the two common lines are put in
    // front here and a Source must not bring its own. 330 is desktop GLSL, where precision
    // qualifiers have no effect; the row that drops highp and lowp rests on that.
    const std::string source = std::string("#version 330\nout vec4 o;\n") + item.Source + "\n";
    TGlslMinifyOptions keepNames;
    // The After snippets spell the names of Source, and Dropped shows that a function or variable
    // is gone by its name; with short names neither check would mean anything.
    keepNames.NoRenaming = true;
    // With inlining on, a function such as one() in the row about empty parameter lists could go
    // into its call, and float one(){ would not be there to find.
    keepNames.Rewrites.InlineFunctions = item.InlineFunctions;
    SwitchOptIn(keepNames, item.OptIn);
    // Minified before the skip below, so the text checks also run on a machine without the
    // compiler. The string is used again for the first compile.
    const std::string kept = MinifyGlsl(source, keepNames).Text();
    for (const char* after : item.After)
        EXPECT_THAT(kept, HasSubstr(after));
    for (const char* dropped : item.Dropped)
        EXPECT_THAT(kept, Not(HasSubstr(dropped)));

    SKIP_WITHOUT_GLSLANG();
    TTempFolder folder;
    // The reference for both variants, compiled once. The folder belongs to this row alone, so the
    // fixed names original, kept and renamed cannot clash with those of another row.
    auto original = SpirvOfFragmentShader(folder.Path(), "original", source);
    // A mistake in the row's Source ends the row here, with the compiler's message and the text,
    // and is not blamed on the minifier.
    ASSERT_TRUE(original.Ok) << original.Log << source;
    // Differs from keepNames in more than the names: InlineFunctions is left at its default as
    // well, so this variant may have another structure. Its text is not searched for snippets,
    // only compiled and compared.
    TGlslMinifyOptions renaming;
    SwitchOptIn(renaming, item.OptIn);
    // Both pairs must have the same type for the braced list to form: a const char* that names the
    // variant and a std::string with its text. The second text is minified from source, not from
    // kept, so neither run builds on the other.
    for (const auto& [variant, text] :
         {std::pair{"kept", kept}, std::pair{"renamed", MinifyGlsl(source, renaming).Text()}}) {
        auto result = SpirvOfFragmentShader(folder.Path(), variant, text);
        // ASSERT, since the Log of a failed compile is an error message and nothing to compare. A
        // failure of kept also leaves renamed untried.
        ASSERT_TRUE(result.Ok) << result.Log << text;
        // Opt-in rewrites may lead to other instructions, as when distance(p,vec2(t)) becomes
        // length(p-vec2(t)) or pow(t*2.,1.) becomes t*2., so for these rows a successful compile
        // is all that is asked.
        if (!item.OptIn) {
            // After a successful compile Log holds the output to compare. Comparing inside
            // EXPECT_TRUE keeps both listings out of the message, where EXPECT_EQ would print
            // them; the variant and its minified text are shown instead.
            EXPECT_TRUE(result.Log == original.Log) << variant << " computes something else:\n" << text;
        }
    }
}

// The last argument names each test after its row, as in
// GlslMinify/GlslRewriteTest.ShrinksAndComputesTheSame/NumberMacrosArePutInPlace. By default gtest
// would number the rows, and a filter for one row would point to another once a row is inserted
// above it.
INSTANTIATE_TEST_SUITE_P(GlslMinify, GlslRewriteTest, ::testing::ValuesIn(REWRITES),
                         [](const ::testing::TestParamInfo<TRewriteCase>& AInfo) { return AInfo.param.Name; });
