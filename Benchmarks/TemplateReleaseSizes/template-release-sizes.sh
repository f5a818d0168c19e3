#!/bin/bash
# template-release-sizes.sh [BUILD_DIR] - the sizes of the template's compressed release
# (Minified.config) as "smallest" keeps it, with both packers' sizes, run by hand after a build:
#   framework   the template with "Use texts" off, its song, and a one-line shader
#   template    the template as it comes
#   big shader  "Use texts" off, the template's song, and a shader of about 5,000 bytes
#               after minifying (five Shadertoy-style shaders of the minifier corpus in one)
# Each is a fresh project under a temporary folder, minified and built with IntroforgerCli.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
cli="$build/bin/IntroforgerCli"
corpus="$repo/Tests/Minifier/Corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat > "$work/framework.glsl" <<'GLSL'
#version 130
uniform float time;
uniform vec2 resolution;
out vec4 c;
void main(){c=vec4(gl_FragCoord.xy/resolution,fract(time),1);}
GLSL

# The corpus shaders each define mainImage (and two of them hash21, PI, TAU): numbered apart.
{
  printf '#version 130\nuniform float time;\nuniform vec2 resolution;\nout vec4 hostColor;\n'
  printf '#define iTime time\n#define iResolution vec3(resolution,1.)\n'
  n=0
  for name in st_fbm_clouds st_kaleido_tunnel st_raymarch_spheres st_voronoi_cells st_plasma_palette; do
    n=$((n + 1))
    sed -E "s/\bmainImage\b/mainImage$n/g; s/\bhash21\b/hash21_$n/g; s/\bPI\b/PI$n/g; s/\bTAU\b/TAU$n/g" "$corpus/$name.glsl"
    echo
  done
  printf 'void main(){vec4 a,s=vec4(0);'
  for i in $(seq 1 $n); do printf 'mainImage%d(a,gl_FragCoord.xy);s+=a;' "$i"; done
  printf 'hostColor=s/%d.;}\n' "$n"
} > "$work/big.glsl"

# measure NAME SHADER USE_TEXTS
measure() {
  local project="$work/$1"
  cp -r "$build/bin/Templates/4k_intro" "$project"
  printf 'AUTOREBUILD_DLLS=0\nPROJECT_INFO_FILE=info.txt\nACTIVE_CONFIG=Minified.config\n' > "$project/MyProject.introforger"
  [ -z "$2" ] || cp "$2" "$project/shader.glsl"
  (cd "$work" && "$cli" config "$1" --config Main.config "USE_TEXTS=$3" && "$cli" minify "$1" --yes &&
    "$cli" exe "$1") > "$work/$1.log" 2>&1 || { echo "$1: the build failed, see:"; tail -20 "$work/$1.log"; return 1; }
  # "smallest" packs both ways and logs both sizes before it keeps the smaller file.
  local both
  both="$(grep -o 'IntroPack [0-9]* bytes, lzma [0-9]* bytes' "$work/$1.log" | tail -1)"
  printf '%-11s %5d bytes (program %d bytes, shader %d bytes; %s)\n' "$1" "$(stat -c %s "$project/intro_compressed")" \
    "$(stat -c %s "$project/__release_program.trimmed")" "$(wc -c < "$project/__release_shader.glsl")" "${both:-one packer only}"
}

measure framework "$work/framework.glsl" 0
measure template "" 1
measure big-shader "$work/big.glsl" 0
