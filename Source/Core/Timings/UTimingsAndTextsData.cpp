#include "UTimingsAndTextsData.h"
