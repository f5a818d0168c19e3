#include "UShaderTextProcessing.h"
