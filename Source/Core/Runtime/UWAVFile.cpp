#include "UWAVFile.h"
