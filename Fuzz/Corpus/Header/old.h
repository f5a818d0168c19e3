/* File generated with Shader Minifier 1.1.4
 * http://www.ctrl-alt-test.fr
 */
#ifndef SHADER_CODE_H_
# define SHADER_CODE_H_
# define VAR_TIME "f"
# define VAR_MOUSEPOS "m" // not used in release
#define VAR_a b "c" "d"

const char shader_frag[] = ""
	"uniform float f; /* a */"
	"void main(){}"
	;

#endif // SHADER_CODE_H_
